#pragma once
// The answers to the host's clap.gui calls for an embedded editor window, the
// same on every OS; the window itself comes from a WindowSystem.
//
// All calls come on the host's main thread. Calls out of the order CLAP
// prescribes (show before set_parent, set_parent or set_size before create,
// a second create, destroy twice) fail or do nothing.
//
// Sizes are in the window system's pixels (X11 and Win32 have no others): the
// editor's logical size times the scale (editor_window_core.hpp). A scale the
// host sets applies from the next opening: refused while a window is open,
// since the editor's fonts are baked for the scale it opened at. Without one,
// the window opens at the density of the host's window where the window system
// knows it (else of the screen), and follows the screen's while it is open.
//
// The window shows itself once set_parent placed it in the host's window;
// hide() and show() hide and show it after that.

#include "editor_window_core.hpp"
#include "native_window.hpp"

#include <plugfw/gui_host.hpp>

#include <memory>
#include <optional>

namespace plugfw::gui {

class EmbeddedGuiHost final : public GuiHost {
public:
    EmbeddedGuiHost(const GuiHostContext& context, std::unique_ptr<WindowSystem> system);
    ~EmbeddedGuiHost() override;

    bool is_api_supported(const char* api, bool is_floating) override;
    bool get_preferred_api(const char** api, bool* is_floating) override;
    bool create(const char* api, bool is_floating) override;
    void destroy() override;
    bool set_scale(double scale) override;
    bool get_size(std::uint32_t* width, std::uint32_t* height) override;
    bool can_resize() override;
    bool get_resize_hints(clap_abi::clap_gui_resize_hints_t* hints) override;
    bool adjust_size(std::uint32_t* width, std::uint32_t* height) override;
    bool set_size(std::uint32_t width, std::uint32_t height) override;
    bool set_parent(const clap_abi::clap_window_t* window) override;
    bool set_transient(const clap_abi::clap_window_t* window) override;
    void suggest_title(const char* title) override;
    bool show() override;
    bool hide() override;

    // The scale of the open window, or of the next one: the host's if it set
    // one, else the density of the host's window at set_parent or of the screen
    // at create(), else 1; always within EditorWindowCore::min_scale ... max_scale.
    double scale() const { return core_.scale(); }

private:
    void choose_scale();

    std::unique_ptr<WindowSystem> system_;
    EditorWindowCore core_;
    std::unique_ptr<NativeWindow> window_;  // set between create and destroy
    std::optional<double> host_scale_;      // the last scale the host set, kept for later openings
};

}  // namespace plugfw::gui
