#include "embedded_gui_host.hpp"

#include <cmath>
#include <cstring>

namespace plugfw::gui {

EmbeddedGuiHost::EmbeddedGuiHost(const GuiHostContext& context, std::unique_ptr<WindowSystem> system)
    : system_(std::move(system)), core_(context) {}

EmbeddedGuiHost::~EmbeddedGuiHost() { destroy(); }

bool EmbeddedGuiHost::is_api_supported(const char* api, bool is_floating) {
    return api != nullptr && !is_floating && std::strcmp(api, system_->api()) == 0;
}

bool EmbeddedGuiHost::get_preferred_api(const char** api, bool* is_floating) {
    if (!api || !is_floating) return false;
    *api = system_->api();
    *is_floating = false;
    return true;
}

bool EmbeddedGuiHost::create(const char* api, bool is_floating) {
    if (window_ || !is_api_supported(api, is_floating)) return false;
    window_ = system_->connect(core_);
    if (!window_) return false;
    choose_scale();
    return true;
}

void EmbeddedGuiHost::destroy() { window_.reset(); }

bool EmbeddedGuiHost::set_scale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) return false;
    // The editor builds its fonts once per opening: a new scale waits for the next one.
    if (window_ && window_->attached()) return false;
    host_scale_ = scale;
    choose_scale();
    return true;
}

void EmbeddedGuiHost::choose_scale() {
    // A host that sets a scale knows which screen the window goes to; the
    // window system's density is the user's setting for the display as a whole.
    const std::optional<double> system = window_ ? window_->display_scale() : std::nullopt;
    core_.set_scale(host_scale_.value_or(system.value_or(1.0)));
    core_.follow_screen(!host_scale_);
}

bool EmbeddedGuiHost::get_size(std::uint32_t* width, std::uint32_t* height) {
    if (!window_ || !width || !height) return false;
    const WindowSize size = core_.reported_size();
    *width = size.width;
    *height = size.height;
    return true;
}

bool EmbeddedGuiHost::can_resize() { return true; }

bool EmbeddedGuiHost::get_resize_hints(clap_abi::clap_gui_resize_hints_t* hints) {
    if (!hints) return false;
    *hints = {};
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = false;
    return true;
}

bool EmbeddedGuiHost::adjust_size(std::uint32_t* width, std::uint32_t* height) {
    if (!width || !height) return false;
    const WindowSize size = core_.adjust({*width, *height});
    *width = size.width;
    *height = size.height;
    return true;
}

bool EmbeddedGuiHost::set_size(std::uint32_t width, std::uint32_t height) {
    if (!window_) return false;
    const WindowSize size = core_.adjust({width, height});
    if (window_->attached()) {
        core_.expect_size(size);
        window_->resize(size);
    } else {
        core_.set_size_now(size);
    }
    return true;
}

bool EmbeddedGuiHost::set_parent(const clap_abi::clap_window_t* window) {
    if (!window_ || !window || !window->api || std::strcmp(window->api, system_->api()) != 0) return false;
    if (window_->attached()) return window_->attach(*window);

    // Without a scale from the host, the host's window knows its screen better than the
    // display as a whole does (a Windows host on its second monitor, or one that leaves
    // scaling to the system by being unaware of DPI). The host sized its window for what
    // get_size said before, so it is asked for the new size.
    const double before = core_.scale();
    bool rescaled = false;
    if (!host_scale_) {
        if (const std::optional<double> parent = window_->parent_scale(*window);
            parent && core_.changes_scale(*parent)) {
            core_.set_scale(*parent);
            rescaled = true;
        }
    }
    if (!window_->attach(*window)) {
        core_.set_scale(before);
        return false;
    }
    if (rescaled) core_.ask_host_for_size();
    // Shown as soon as it is in the host's window: some hosts embed the window and never
    // call show() (Bitwig on Linux, by reports), and a window they show anyway is
    // shown already. hide() and show() still hide and show it after.
    window_->set_visible(true);
    return true;
}

bool EmbeddedGuiHost::set_transient(const clap_abi::clap_window_t*) { return false; }

void EmbeddedGuiHost::suggest_title(const char*) {}

bool EmbeddedGuiHost::show() {
    if (!window_ || !window_->attached()) return false;
    window_->set_visible(true);
    return true;
}

bool EmbeddedGuiHost::hide() {
    if (!window_ || !window_->attached()) return false;
    window_->set_visible(false);
    return true;
}

}  // namespace plugfw::gui
