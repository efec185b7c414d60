#pragma once
// The platform side of the editor window: one embedded editor window per
// plug-in instance, driven by the calls of CLAP's "clap.gui" extension. The
// CLAP front passes the host's calls straight through; the VST3 front's view
// (src/plugfw/vst3/vst3_view.hpp) makes the same calls from IPlugView's and
// stands in for the CLAP host the window asks for a new size. Each platform
// (X11 + GLX, Win32 + WGL) implements it.

#include <plugfw/editor.hpp>

#include <clap_abi/clap.hpp>

#include <memory>

namespace plugfw {

struct GuiHostContext {
    const clap_abi::clap_host_t* host = nullptr;
    const clap_abi::clap_host_gui_t* host_gui = nullptr;  // may be null
    Editor* editor = nullptr;
    ParamSetter* setter = nullptr;  // thread-safe from the GUI thread
};

// Host calls, all on the host's main thread, in the order CLAP allows.
class GuiHost {
public:
    virtual ~GuiHost() = default;
    virtual bool is_api_supported(const char* api, bool is_floating) = 0;
    virtual bool get_preferred_api(const char** api, bool* is_floating) = 0;
    virtual bool create(const char* api, bool is_floating) = 0;
    virtual void destroy() = 0;
    virtual bool set_scale(double scale) = 0;
    virtual bool get_size(std::uint32_t* width, std::uint32_t* height) = 0;
    virtual bool can_resize() = 0;
    virtual bool get_resize_hints(clap_abi::clap_gui_resize_hints_t* hints) = 0;
    virtual bool adjust_size(std::uint32_t* width, std::uint32_t* height) = 0;
    virtual bool set_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool set_parent(const clap_abi::clap_window_t* window) = 0;
    virtual bool set_transient(const clap_abi::clap_window_t* window) = 0;
    virtual void suggest_title(const char* title) = 0;
    virtual bool show() = 0;
    virtual bool hide() = 0;
};

using GuiHostFactory = std::unique_ptr<GuiHost> (*)(const GuiHostContext& context);

}  // namespace plugfw
