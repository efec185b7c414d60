#pragma once
// The editor as a VST3 host sees it: an IPlugView (with IPlugViewContentScaleSupport) over
// the framework's editor window, which both fronts drive through the same GuiHost calls.
//
// Threads: the host calls the view on its UI thread; the editor draws on a GUI thread of its
// own. What the view must do on the UI thread for the GUI thread (ask the host's frame for a
// new size) and what the instance must do there for the editor (tell the host's component
// handler of edits) runs from a UiThreadTimer while the view is attached.
//
// The window opens (GuiHost::create) when the host first needs its size or scale, is placed
// in the host's window by attached() and shown, and closes with removed(); a view attached
// again opens a fresh window. A host's content scale applies from the next opening, as in
// CLAP: the fonts are baked for the scale a window opened at, so a scale that changes while
// the view is attached reopens the window in place at the new scale and asks for its size.

#include <plugfw/gui_host.hpp>
#include "ui_thread_timer.hpp"
#include "vst3_face.hpp"

#include <clap_abi/clap.hpp>
#include <vst3_abi/vst3.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace plugfw {

class Vst3Instance;

class Vst3View final {
public:
    // UI thread. The view holds a reference on `instance` for as long as the host holds the
    // view; its creator's reference is the one returned by view().
    Vst3View(Vst3Instance& instance, GuiHostFactory create_gui_host, Editor& editor, ParamSetter& setter);
    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;

    // Null when the window layer could not be made (the instance then offers no view).
    vst3_abi::IPlugView* view() noexcept { return gui_ ? &view_.iface : nullptr; }

    vst3_abi::tresult query_interface(const vst3_abi::TUID iid, void** object) noexcept;
    vst3_abi::uint32 add_ref() noexcept;
    vst3_abi::uint32 release() noexcept;

    vst3_abi::tresult platform_type_supported(vst3_abi::FIDString type);
    vst3_abi::tresult attached(void* parent, vst3_abi::FIDString type);
    vst3_abi::tresult removed();
    vst3_abi::tresult get_size(vst3_abi::ViewRect* size);
    vst3_abi::tresult on_size(const vst3_abi::ViewRect* size);
    vst3_abi::tresult set_frame(vst3_abi::IPlugFrame* frame) noexcept;
    vst3_abi::tresult can_resize();
    vst3_abi::tresult check_size_constraint(vst3_abi::ViewRect* rect);
    vst3_abi::tresult set_content_scale(float factor);

    // GUI thread, through the window layer: the editor wants this size; the UI thread asks the
    // host's frame for it.
    static bool request_resize(const clap_abi::clap_host_t* host, std::uint32_t width, std::uint32_t height);

private:
    ~Vst3View();

    // The window, opened (not yet placed) if it is not open.
    bool ensure_window();
    // Opens the window if need be, places it in `parent` and shows it, and starts the UI timer.
    bool place_window(void* parent, const char* api);
    // Stops the timer, hands over the last edits and closes the window: the view is detached.
    void take_window_down();
    void close_window();
    static void on_ui_timer(void* self) noexcept;
    void ask_frame_for(std::uint32_t width, std::uint32_t height);

    Vst3Instance& instance_;
    std::atomic<vst3_abi::uint32> references_{1};
    Vst3Face<vst3_abi::IPlugView, Vst3View> view_;
    Vst3Face<vst3_abi::IPlugViewContentScaleSupport, Vst3View> scale_;

    // What the window layer reaches of its host: resize requests; its messages go to stderr.
    clap_abi::clap_host_t window_host_;
    std::unique_ptr<GuiHost> gui_;

    // UI thread.
    vst3_abi::IPlugFrame* frame_ = nullptr;  // counted
    bool window_open_ = false;
    void* parent_ = nullptr;  // while attached
    const char* api_ = nullptr;
    std::optional<float> host_scale_;
    bool resized_by_host_ = false;  // onSize came while a resizeView was in progress
    std::unique_ptr<UiThreadTimer> timer_;

    // The size the editor asked for (width << 32 | height), 0 when none: GUI thread to UI thread.
    std::atomic<std::uint64_t> wanted_size_{0};
};

}  // namespace plugfw
