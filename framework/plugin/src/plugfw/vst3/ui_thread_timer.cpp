#include "ui_thread_timer.hpp"

#include "vst3_face.hpp"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace plugfw {

using namespace vst3_abi;

namespace {

#if defined(_WIN32)

// A window that exists only to receive WM_TIMER on the thread that made it.
class WindowTimer final : public UiThreadTimer {
public:
    WindowTimer(Tick tick, void* context) : tick_(tick), context_(context) {}

    bool start(std::chrono::milliseconds period) {
        HMODULE module = nullptr;
        // The class belongs to this module, so another plug-in's copy of this code keeps its own.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCWSTR>(&window_procedure), &module))
            return false;
        module_ = module;
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = &window_procedure;
        window_class.hInstance = module_;
        window_class.lpszClassName = class_name;
        // Another timer of this module may have registered the class already.
        if (!RegisterClassW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        window_ = CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_, nullptr);
        if (!window_) return false;
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return SetTimer(window_, timer_id, static_cast<UINT>(period.count()), nullptr) != 0;
    }

    ~WindowTimer() override {
        if (!window_) return;
        KillTimer(window_, timer_id);
        DestroyWindow(window_);
        // Windows keeps a DLL's classes after the DLL unloads, with a procedure that is gone by
        // then; the last timer takes the class away (it fails while another window uses it).
        UnregisterClassW(class_name, module_);
    }

private:
    static constexpr UINT_PTR timer_id = 1;
    static constexpr const wchar_t* class_name = L"plugfw-ui-thread-timer";

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_TIMER && wparam == timer_id) {
            auto* self = reinterpret_cast<WindowTimer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self) self->tick_(self->context_);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    Tick tick_;
    void* context_;
    HMODULE module_ = nullptr;
    HWND window_ = nullptr;
};

#else

// The ITimerHandler a run loop holds. The host counts its references and may hold one past
// unregisterTimer, so it lives until the last is released; the timer only cuts its tick.
class RunLoopHandler {
public:
    RunLoopHandler(UiThreadTimer::Tick tick, void* context) : tick_(tick), context_(context) {}

    ITimerHandler* handler() noexcept { return &face_.iface; }
    void stop() noexcept { tick_ = nullptr; }

    tresult query_interface(const TUID iid, void** object) noexcept {
        if (!object) return kInvalidArgument;
        const bool known = FUnknown::iid.matches(iid) || ITimerHandler::iid.matches(iid);
        *object = known ? &face_ : nullptr;
        if (!known) return kNoInterface;
        add_ref();
        return kResultOk;
    }
    uint32 add_ref() noexcept { return references_.fetch_add(1) + 1; }
    uint32 release() noexcept {
        const uint32 left = references_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

private:
    using Face = Vst3Face<ITimerHandler, RunLoopHandler>;
    static const ITimerHandler::Vtbl vtbl;

    Face face_{{&vtbl}, this};
    std::atomic<uint32> references_{1};
    UiThreadTimer::Tick tick_;  // UI thread only, as the run loop calls on it
    void* context_;
};

const ITimerHandler::Vtbl RunLoopHandler::vtbl{
    vst3_unknown_of<ITimerHandler, RunLoopHandler>(),
    [](void* self) noexcept {
        RunLoopHandler& handler = Face::owner_of(self);
        if (handler.tick_) handler.tick_(handler.context_);
    },
};

class RunLoopTimer final : public UiThreadTimer {
public:
    RunLoopTimer(IRunLoop* run_loop, RunLoopHandler* handler) : run_loop_(run_loop), handler_(handler) {}

    ~RunLoopTimer() override {
        handler_->stop();
        run_loop_->vtbl->unregisterTimer(run_loop_, handler_->handler());
        run_loop_->vtbl->unknown.release(run_loop_);
        handler_->release();
    }

private:
    IRunLoop* run_loop_;       // counted
    RunLoopHandler* handler_;  // our reference
};

std::unique_ptr<UiThreadTimer> start_run_loop_timer(IPlugFrame* frame, std::chrono::milliseconds period,
                                                    UiThreadTimer::Tick tick, void* context) {
    if (!frame) return nullptr;
    void* found = nullptr;
    if (frame->vtbl->unknown.queryInterface(frame, IRunLoop::iid.bytes, &found) != kResultOk || !found) return nullptr;
    auto* run_loop = static_cast<IRunLoop*>(found);
    auto* handler = new (std::nothrow) RunLoopHandler(tick, context);
    if (!handler || run_loop->vtbl->registerTimer(run_loop, handler->handler(),
                                                  static_cast<TimerInterval>(period.count())) != kResultOk) {
        if (handler) handler->release();
        run_loop->vtbl->unknown.release(run_loop);
        return nullptr;
    }
    return std::make_unique<RunLoopTimer>(run_loop, handler);
}

#endif

}  // namespace

std::unique_ptr<UiThreadTimer> UiThreadTimer::start(IPlugFrame* frame, std::chrono::milliseconds period, Tick tick,
                                                    void* context) {
#if defined(_WIN32)
    (void)frame;
    auto timer = std::make_unique<WindowTimer>(tick, context);
    if (!timer->start(period)) return nullptr;
    return timer;
#else
    return start_run_loop_timer(frame, period, tick, context);
#endif
}

}  // namespace plugfw
