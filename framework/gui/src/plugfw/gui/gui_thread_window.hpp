#pragma once
// One editor window with a GUI thread of its own, over a PlatformWindow that
// does what only its window system can.
//
// Threads. The first attach() starts the GUI thread. It creates the window and
// its OpenGL context (current on that thread for its whole life, so the host's
// own current context on its threads is never touched), opens the editor, runs
// the event loop and draws the frames; when it ends it frees them again. The
// host's later main-thread calls (attach again, set_visible, resize) reach it
// through a Mailbox, woken through the platform window. A GUI thread that
// faults (fault_containment.hpp) is given up: the host's calls return, and what
// the parked thread holds stays where it is. One that is only slow (to open, to
// stop) is waited for, answering the host's messages meanwhile, since it still
// uses this object.

#include "editor_window_core.hpp"
#include "fault_containment.hpp"
#include "mailbox.hpp"
#include "native_window.hpp"
#include "platform_window.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace plugfw::gui {

class GuiThreadWindow final : public NativeWindow, private NativeSurface, private WindowEvents {
public:
    GuiThreadWindow(EditorWindowCore& core, std::unique_ptr<PlatformWindow> platform);
    ~GuiThreadWindow() override;

    bool attach(const clap_abi::clap_window_t& parent) override;
    bool attached() const override { return attached_; }
    std::optional<double> display_scale() const override { return platform_->display_scale(); }
    std::optional<double> parent_scale(const clap_abi::clap_window_t& parent) const override {
        return platform_->parent_scale(parent);
    }
    void set_visible(bool visible) override;
    void resize(WindowSize size) override;

private:
    using Clock = std::chrono::steady_clock;

    bool wait_ready(std::future<bool>& ready);
    void stop_thread();

    // GUI thread.
    void thread_main(clap_abi::clap_window_t parent, std::promise<bool> ready, std::shared_ptr<GuiThreadStatus> status);
    bool setup(const clap_abi::clap_window_t& parent);
    bool create_gl_context();
    const char* glsl_version() const;
    void teardown();
    void run_loop();
    void draw_frame(Clock::time_point now);
    void follow_frame(const FrameResult& result);
    void show(bool visible);
    void resize_surface(WindowSize size) override;
    void input(const InputEvent& event) override;
    void modifiers(Modifiers mods) override;
    void resized(WindowSize size) override;
    void exposed() override;
    void density_changed(double scale) override;
    void follow_density();

    EditorWindowCore& core_;
    std::unique_ptr<PlatformWindow> platform_;

    // Main thread.
    std::unique_ptr<Mailbox> mailbox_;
    std::shared_ptr<GuiThreadStatus> status_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    bool attached_ = false;
    bool abandoned_ = false;  // the GUI thread faulted: its resources stay where they are

    // GUI thread.
    bool core_profile_ = false;
    std::optional<double> new_density_;  // the screen's, not yet followed
    WindowSize size_{};
    Clock::time_point last_frame_{};
    bool redraw_ = true;
    Modifiers mods_{};
    int cursor_;
    bool text_focus_ = false;
    KeyClaim keys_{};
};

}  // namespace plugfw::gui
