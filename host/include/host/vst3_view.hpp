#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <host/records.hpp>
#include <host/vst3_instance.hpp>
#include <vst3_abi/vst3.hpp>

namespace host {

// How the host around a VST3 editor behaves.
struct Vst3ViewProfile {
    // Answers the plug-in's resizeView by resizing its window and calling the view's onSize
    // before returning, as hosts do; otherwise it refuses every request.
    bool accepts_resizes = true;
    // Linux: the frame offers an IRunLoop (every Linux host is to; without one a plug-in has no
    // way onto the host's UI thread).
    bool offers_run_loop = true;
};

// The host's side of a VST3 plug-in's editor: the IPlugView its edit controller makes, the
// IPlugFrame given to it and, on Linux, the IRunLoop that frame offers. The constructing
// thread is the host's UI thread; idle() turns its loop: on Linux it runs the run loop's due
// timers, on Windows it dispatches the thread's window messages (a plug-in's own timers there
// are window timers of this thread).
class Vst3View {
public:
    // createView("editor") on the instance's controller, with the frame set.
    static Expected<std::unique_ptr<Vst3View>> create(Vst3Instance& instance, Vst3ViewProfile profile = {});

    Vst3View(const Vst3View&) = delete;
    Vst3View& operator=(const Vst3View&) = delete;
    // Removes an attached view, takes the frame back and releases the view.
    ~Vst3View();

    [[nodiscard]] bool supports_platform_type(std::string_view type) const;
    [[nodiscard]] bool offers_content_scale() const { return scale_support_ != nullptr; }
    Expected<void> set_content_scale(float factor);

    // The platform type of this OS: an X11 window id on Linux, an HWND on Windows.
    Expected<void> attach(void* parent);
    Expected<void> remove();
    [[nodiscard]] bool attached() const { return attached_; }

    [[nodiscard]] Expected<GuiSize> size() const;
    // onSize: the host has made its window this size.
    Expected<void> set_size(GuiSize size);
    [[nodiscard]] bool can_resize() const;
    // A key the host's window received, offered to the view before the host acts on it (its
    // shortcuts): true if the view answered onKeyDown / onKeyUp that it used the key.
    [[nodiscard]] bool offer_key(char16_t character, std::int16_t key_code, std::int16_t modifiers, bool down) const;
    // checkSizeConstraint: the size the view would take instead of `proposed`.
    [[nodiscard]] Expected<GuiSize> constrain(GuiSize proposed) const;

    // The sizes the plug-in asked for through resizeView, in order.
    [[nodiscard]] std::vector<GuiSize> resize_requests() const;
    // Run-loop timers the plug-in holds now (Linux).
    [[nodiscard]] std::size_t timers() const;
    // References the plug-in holds on the frame and run loop beyond their own: 0 once it let go.
    [[nodiscard]] int held_references() const { return held_references_.load(); }
    // resizeView calls that came off the UI thread (one line each).
    [[nodiscard]] std::vector<std::string> rule_breaks() const;

    void idle();
    void idle_for(std::chrono::milliseconds duration);

private:
    Vst3View(Vst3Instance& instance, Vst3ViewProfile profile);

    struct Timer {
        vst3_abi::ITimerHandler* handler = nullptr;  // counted
        std::chrono::milliseconds period{};
        std::chrono::steady_clock::time_point due{};
    };
    template <class I>
    struct Face {
        I iface;
        Vst3View* owner;
    };
    template <class I>
    static Vst3View& owner_of(void* self) {
        return *static_cast<Face<I>*>(self)->owner;
    }
    static vst3_abi::tresult query(Vst3View& view, const vst3_abi::TUID iid, void** object);
    vst3_abi::tresult resize_view(vst3_abi::IPlugView* view, vst3_abi::ViewRect* rect);
    vst3_abi::tresult register_timer(vst3_abi::ITimerHandler* handler, vst3_abi::TimerInterval milliseconds);
    vst3_abi::tresult unregister_timer(vst3_abi::ITimerHandler* handler);
    void run_due_timers();

    static const vst3_abi::IPlugFrame::Vtbl frame_vtbl;
    static const vst3_abi::IRunLoop::Vtbl run_loop_vtbl;

    Vst3Instance& instance_;
    Vst3ViewProfile profile_;
    Face<vst3_abi::IPlugFrame> frame_;
    Face<vst3_abi::IRunLoop> run_loop_;
    std::atomic<int> held_references_{0};
    std::thread::id ui_thread_;

    vst3_abi::IPlugView* view_ = nullptr;
    vst3_abi::IPlugViewContentScaleSupport* scale_support_ = nullptr;
    bool attached_ = false;

    mutable std::mutex mutex_;
    std::vector<GuiSize> resize_requests_;
    std::vector<std::string> rule_breaks_;
    std::vector<Timer> timers_;
};

}  // namespace host
