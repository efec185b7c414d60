/*
 * Builds the GUI host for the window system this build targets: with an editor, an EmbeddedGuiHost
 * over a WindowSystem that wraps each connected PlatformWindow in a GuiThreadWindow, and without
 * one, none.
 */
#include <plugfw/gui/platform_gui_host.hpp>

#include "embedded_gui_host.hpp"
#include "gui_thread_window.hpp"
#include "platform_window.hpp"

namespace plugfw::gui {

namespace {

class PlatformWindowSystem final : public WindowSystem {
public:
    const char* api() const override { return platform_window_api(); }
    std::unique_ptr<NativeWindow> connect(EditorWindowCore& core) override {
        std::unique_ptr<PlatformWindow> platform = connect_platform_window(core);
        // No platform connection means no NativeWindow, which native_window.hpp describes as
        // running without a window.
        if (!platform) return nullptr;
        return std::make_unique<GuiThreadWindow>(core, std::move(platform));
    }
};

}  // namespace

std::unique_ptr<GuiHost> create_platform_gui_host(const GuiHostContext& context) {
    if (!context.editor) return nullptr;
    return std::make_unique<EmbeddedGuiHost>(context, std::make_unique<PlatformWindowSystem>());
}

}  // namespace plugfw::gui
