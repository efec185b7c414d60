// PluginInstance's clap.gui calls: thin, so that a test sees the plug-in's own answers.

#include <string>

#include <host/plugin_instance.hpp>

namespace host {

namespace {

// Error text shared by every gui call that returns Expected when extensions_.gui is null; it names
// the extension id the plug-in failed to offer.
std::string no_gui() { return std::string("the plug-in has no '") + clap_abi::ext_gui + "' extension"; }

// Plug-ins may compare the api pointer with their own copy of the constant rather than the
// text, as they must for the answer of get_preferred_api(); hosts therefore pass the ABI's
// constants. Names the ABI does not know are passed as text.
const char* api_argument(std::string_view api, std::string& storage) {
    // Matches by content, since string_view compares with the text, and returns the ABI's own
    // pointer so that a plug-in comparing pointers recognises the api.
    for (const char* known : {clap_abi::window_api_x11, clap_abi::window_api_win32, clap_abi::window_api_cocoa,
                              clap_abi::window_api_wayland}) {
        if (api == known) return known;
    }
    // The text lives in the caller's string, so the returned pointer stays valid only while that
    // local is in scope; both callers keep it alive across the plug-in call.
    storage = api;
    return storage.c_str();
}

std::string size_text(GuiSize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

}  // namespace

// A missing gui extension is reported as plain false, the same answer as an unsupported api.
bool PluginInstance::gui_is_api_supported(std::string_view api, bool is_floating) const {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return false;
    std::string storage;
    return ext->is_api_supported(plugin_, api_argument(api, storage), is_floating);
}

Expected<GuiApi> PluginInstance::gui_preferred_api() const {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    const char* api = nullptr;
    bool is_floating = false;
    // Both outputs start initialised, so a plug-in that returns true without setting api leaves it
    // null, which the next check reports instead of reading garbage.
    if (!ext->get_preferred_api(plugin_, &api, &is_floating)) {
        return fail("get_preferred_api() returned false");
    }
    if (api == nullptr) return fail("get_preferred_api() succeeded without naming an api");
    return GuiApi{api, is_floating};
}

Expected<void> PluginInstance::gui_create(std::string_view api, bool is_floating) {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    std::string storage;
    if (!ext->create(plugin_, api_argument(api, storage), is_floating)) {
        return fail("gui create('" + std::string(api) + "', " + (is_floating ? "floating" : "embedded") +
                    ") returned false");
    }
    // Recording the creation lets the destructor destroy the editor before it deactivates the
    // plug-in.
    gui_created_ = true;
    return {};
}

void PluginInstance::gui_destroy() {
    const auto* ext = extensions_.gui;
    // gui_create fails without the extension, so gui_created_ cannot be set here and there is
    // nothing to clear.
    if (ext == nullptr) return;
    ext->destroy(plugin_);
    gui_created_ = false;
}

Expected<void> PluginInstance::gui_set_scale(double scale) {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    if (!ext->set_scale(plugin_, scale)) {
        return fail("gui set_scale(" + std::to_string(scale) + ") returned false");
    }
    return {};
}

Expected<GuiSize> PluginInstance::gui_get_size() const {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    GuiSize size;
    if (!ext->get_size(plugin_, &size.width, &size.height)) return fail("gui get_size() returned false");
    return size;
}

bool PluginInstance::gui_can_resize() const {
    const auto* ext = extensions_.gui;
    return ext != nullptr && ext->can_resize(plugin_);
}

Expected<clap_abi::clap_gui_resize_hints_t> PluginInstance::gui_resize_hints() const {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    // Zero-initialised, so any field the plug-in leaves unset reads as zero or false.
    clap_abi::clap_gui_resize_hints_t hints{};
    if (!ext->get_resize_hints(plugin_, &hints)) return fail("gui get_resize_hints() returned false");
    return hints;
}

Expected<GuiSize> PluginInstance::gui_adjust_size(GuiSize proposed) const {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    // adjust_size rewrites width and height in place; working on a copy keeps proposed intact for
    // the error text, e.g. a proposed 1000 x 700 is still reported as such if the call fails.
    GuiSize size = proposed;
    if (!ext->adjust_size(plugin_, &size.width, &size.height)) {
        return fail("gui adjust_size(" + size_text(proposed) + ") returned false");
    }
    return size;
}

Expected<void> PluginInstance::gui_set_size(GuiSize size) {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    if (!ext->set_size(plugin_, size.width, size.height)) {
        return fail("gui set_size(" + size_text(size) + ") returned false");
    }
    return {};
}

Expected<void> PluginInstance::gui_set_parent(const clap_abi::clap_window_t& window) {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    if (!ext->set_parent(plugin_, &window)) return fail("gui set_parent() returned false");
    return {};
}

Expected<void> PluginInstance::gui_set_parent_x11(clap_abi::clap_xwnd window) {
    // The window record is zero-initialised, then tagged with the ABI's x11 constant so the
    // plug-in reads the x11 member of the union.
    clap_abi::clap_window_t parent{};
    parent.api = clap_abi::window_api_x11;
    parent.x11 = window;
    return gui_set_parent(parent);
}

Expected<void> PluginInstance::gui_show() {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    if (!ext->show(plugin_)) return fail("gui show() returned false");
    return {};
}

Expected<void> PluginInstance::gui_hide() {
    const auto* ext = extensions_.gui;
    if (ext == nullptr) return fail(no_gui());
    if (!ext->hide(plugin_)) return fail("gui hide() returned false");
    return {};
}

Expected<void> PluginInstance::gui_embed(const clap_abi::clap_window_t& parent) {
    // Checked first, because gui_create would otherwise build a string_view from a null pointer.
    if (parent.api == nullptr) return fail("gui_embed: the parent names no window api");
    // The order is create, query the size, set the parent, then optionally show; a failure at any
    // step returns that step's error at once.
    if (auto created = gui_create(parent.api, false); !created) return created;
    // A host sizes its window for the editor before embedding it.
    if (auto size = gui_get_size(); !size) return fail(size.error());
    // If parenting fails, the editor stays created with gui_created_ still true, so the destructor
    // destroys it later.
    if (auto parented = gui_set_parent(parent); !parented) return parented;
    // The host profile decides whether an embedded editor is shown; when it is not, the embed ends
    // with the editor created and parented but no show() call.
    if (!services_->profile().shows_embedded_editor) return {};
    return gui_show();
}

}  // namespace host
