/*
 * Hosts a plug-in's VST3 editor view. create asks the edit controller for an editor view, picks up
 * optional content-scale support and installs this object as the view's frame. The destructor
 * detaches the view and undoes those steps in reverse. The frame and run-loop interfaces are
 * served from static vtables that reach this object through the pointer the constructor stores
 * beside each one. Resize and timer callbacks from the plug-in are recorded under mutex_, together
 * with any made from a thread other than the one that built the view. Timers run only when idle or
 * idle_for is called; on Windows these also pump the thread's messages.
 */
#include <host/vst3_view.hpp>

#include <algorithm>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace host {

using namespace vst3_abi;

namespace {

#if defined(_WIN32)
// The window type handed to attached(), so the parent given to attach must be a window of this
// kind.
constexpr const char* platform_type = kPlatformTypeHWND;
#else
constexpr const char* platform_type = kPlatformTypeX11EmbedWindowID;
#endif

// Sizes come from the rect's edges, clamped at zero: left 10 and right 5 give width 0.
GuiSize size_of(const ViewRect& rect) {
    return {static_cast<std::uint32_t>(std::max(0, rect.right - rect.left)),
            static_cast<std::uint32_t>(std::max(0, rect.bottom - rect.top))};
}

std::string failed(const char* call, tresult result) {
    return std::string(call) + " failed (" + std::to_string(result) + ")";
}

}  // namespace

// Each static vtable finds its Vst3View through the this pointer the constructor stores beside it
// in frame_ or run_loop_.
const IPlugFrame::Vtbl Vst3View::frame_vtbl{
    {
        [](void* self, const TUID iid, void** object) { return query(owner_of<IPlugFrame>(self), iid, object); },
        [](void* self) -> uint32 { return static_cast<uint32>(++owner_of<IPlugFrame>(self).held_references_ + 1); },
        [](void* self) -> uint32 { return static_cast<uint32>(--owner_of<IPlugFrame>(self).held_references_ + 1); },
    },
    [](void* self, IPlugView* view, ViewRect* rect) { return owner_of<IPlugFrame>(self).resize_view(view, rect); },
};

const IRunLoop::Vtbl Vst3View::run_loop_vtbl{
    {
        [](void* self, const TUID iid, void** object) { return query(owner_of<IRunLoop>(self), iid, object); },
        [](void* self) -> uint32 { return static_cast<uint32>(++owner_of<IRunLoop>(self).held_references_ + 1); },
        [](void* self) -> uint32 { return static_cast<uint32>(--owner_of<IRunLoop>(self).held_references_ + 1); },
    },
    // The editor here draws on its own thread; no host file descriptors are watched.
    [](void*, IEventHandler*, FileDescriptor) { return kNotImplemented; },
    [](void*, IEventHandler*) { return kNotImplemented; },
    [](void* self, ITimerHandler* handler, TimerInterval ms) {
        return owner_of<IRunLoop>(self).register_timer(handler, ms);
    },
    [](void* self, ITimerHandler* handler) { return owner_of<IRunLoop>(self).unregister_timer(handler); },
};

tresult Vst3View::query(Vst3View& view, const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    *object = nullptr;
    // FUnknown queries are answered with the frame interface.
    if (FUnknown::iid.matches(iid) || IPlugFrame::iid.matches(iid)) {
        *object = &view.frame_;
    } else if (IRunLoop::iid.matches(iid) && view.profile_.offers_run_loop) {
#if !defined(_WIN32)
        *object = &view.run_loop_;
#endif
    }
    // IRunLoop is handed out only off Windows, and only when the profile offers it. Otherwise the
    // caller gets kNoInterface with a null object.
    if (*object == nullptr) return kNoInterface;
    // Each successful query counts one reference.
    ++view.held_references_;
    return kResultOk;
}

// The constructing thread is taken as the UI thread. Callbacks arriving on any other thread are
// noted in rule_breaks_.
Vst3View::Vst3View(Vst3Instance& instance, Vst3ViewProfile profile)
    : instance_(instance),
      profile_(profile),
      frame_{{&frame_vtbl}, this},
      run_loop_{{&run_loop_vtbl}, this},
      ui_thread_(std::this_thread::get_id()) {}

Expected<std::unique_ptr<Vst3View>> Vst3View::create(Vst3Instance& instance, Vst3ViewProfile profile) {
    IEditController* controller = instance.edit_controller();
    if (controller == nullptr) return std::unexpected("the plug-in has no edit controller");
    // The view is owned before createView, so each early return below runs the destructor, which
    // releases whatever was obtained.
    std::unique_ptr<Vst3View> view(new Vst3View(instance, profile));
    view->view_ = controller->vtbl->createView(controller, kEditor);
    if (view->view_ == nullptr) return std::unexpected("createView(\"editor\") gave no view");
    void* scale = nullptr;
    // Scaling is optional. scale_support_ stays null unless the query succeeds with a pointer, and
    // set_content_scale then reports an error.
    if (view->view_->vtbl->unknown.queryInterface(view->view_, IPlugViewContentScaleSupport::iid.bytes, &scale) ==
            kResultOk &&
        scale != nullptr)
        view->scale_support_ = static_cast<IPlugViewContentScaleSupport*>(scale);
    // A failed setFrame still leaves view_ set, so the destructor releases it.
    const tresult framed = view->view_->vtbl->setFrame(view->view_, &view->frame_.iface);
    if (framed != kResultOk) return std::unexpected(failed("setFrame", framed));
    return view;
}

Vst3View::~Vst3View() {
    // create can fail before view_ is set, and then there is nothing to undo.
    if (view_ == nullptr) return;
    // The view is detached if it was attached and loses its frame while still referenced, and only
    // then are the references from create dropped.
    if (attached_) view_->vtbl->removed(view_);
    view_->vtbl->setFrame(view_, nullptr);
    if (scale_support_ != nullptr) scale_support_->vtbl->unknown.release(scale_support_);
    view_->vtbl->unknown.release(view_);
    // A plug-in that kept a timer past its view's end still gets it taken away.
    for (const Timer& timer : timers_) timer.handler->vtbl->unknown.release(timer.handler);
}

bool Vst3View::supports_platform_type(std::string_view type) const {
    // The type is copied into a std::string because the plug-in call needs a NUL-terminated
    // string, and a string_view need not be one.
    const std::string name(type);
    return view_->vtbl->isPlatformTypeSupported(view_, name.c_str()) == kResultTrue;
}

Expected<void> Vst3View::set_content_scale(float factor) {
    if (scale_support_ == nullptr) return std::unexpected("the view has no IPlugViewContentScaleSupport");
    const tresult result = scale_support_->vtbl->setContentScaleFactor(scale_support_, factor);
    if (result != kResultOk) return std::unexpected(failed("setContentScaleFactor", result));
    return {};
}

Expected<void> Vst3View::attach(void* parent) {
    const tresult result = view_->vtbl->attached(view_, parent, platform_type);
    if (result != kResultOk) return std::unexpected(failed("attached", result));
    // attached_ is set only on success, so the destructor calls removed() only for a view that
    // actually attached.
    attached_ = true;
    return {};
}

Expected<void> Vst3View::remove() {
    const tresult result = view_->vtbl->removed(view_);
    // attached_ is cleared even when removed() fails, so the destructor does not call it a second
    // time.
    attached_ = false;
    if (result != kResultOk) return std::unexpected(failed("removed", result));
    return {};
}

Expected<GuiSize> Vst3View::size() const {
    ViewRect rect{};
    const tresult result = view_->vtbl->getSize(view_, &rect);
    if (result != kResultOk) return std::unexpected(failed("getSize", result));
    return size_of(rect);
}

Expected<void> Vst3View::set_size(GuiSize size) {
    // The rect is placed at the origin; only its width and height carry the request.
    ViewRect rect{0, 0, static_cast<int32>(size.width), static_cast<int32>(size.height)};
    const tresult result = view_->vtbl->onSize(view_, &rect);
    if (result != kResultOk) return std::unexpected(failed("onSize", result));
    return {};
}

bool Vst3View::can_resize() const { return view_->vtbl->canResize(view_) == kResultTrue; }

bool Vst3View::offer_key(char16_t character, std::int16_t key_code, std::int16_t modifiers, bool down) const {
    const auto offer = down ? view_->vtbl->onKeyDown : view_->vtbl->onKeyUp;
    return offer(view_, character, key_code, modifiers) == kResultTrue;
}

Expected<GuiSize> Vst3View::constrain(GuiSize proposed) const {
    ViewRect rect{0, 0, static_cast<int32>(proposed.width), static_cast<int32>(proposed.height)};
    const tresult result = view_->vtbl->checkSizeConstraint(view_, &rect);
    // Only kResultTrue counts. The plug-in may move the rect's edges, and the adjusted size is
    // what is returned.
    if (result != kResultTrue) return std::unexpected(failed("checkSizeConstraint", result));
    return size_of(rect);
}

std::vector<GuiSize> Vst3View::resize_requests() const {
    // Returns a copy taken under the lock, because plug-in callbacks may append from any thread.
    std::lock_guard lock(mutex_);
    return resize_requests_;
}

std::size_t Vst3View::timers() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

std::vector<std::string> Vst3View::rule_breaks() const {
    std::lock_guard lock(mutex_);
    return rule_breaks_;
}

tresult Vst3View::resize_view(IPlugView* view, ViewRect* rect) {
    // A request for another view, or one without a rect, is refused before anything is recorded.
    if (view != view_ || rect == nullptr) return kInvalidArgument;
    {
        std::lock_guard lock(mutex_);
        // Every valid request is recorded, even one the profile then refuses.
        resize_requests_.push_back(size_of(*rect));
        if (std::this_thread::get_id() != ui_thread_) rule_breaks_.push_back("resizeView off the UI thread");
    }
    // The lock is already dropped here, since onSize runs plug-in code that may call back into
    // this view.
    if (!profile_.accepts_resizes) return kResultFalse;
    // The host's window takes the size; the view follows before the call returns.
    ViewRect agreed = *rect;
    return view_->vtbl->onSize(view_, &agreed) == kResultOk ? kResultTrue : kResultFalse;
}

tresult Vst3View::register_timer(ITimerHandler* handler, TimerInterval milliseconds) {
    // Null handlers and zero intervals are rejected. A handler registered twice gets two entries,
    // and each unregister_timer call removes one.
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    std::lock_guard lock(mutex_);
    if (std::this_thread::get_id() != ui_thread_) rule_breaks_.push_back("registerTimer off the UI thread");
    // The reference taken here is dropped by unregister_timer or by the destructor.
    handler->vtbl->unknown.addRef(handler);
    const std::chrono::milliseconds period(milliseconds);
    // The first tick is due one period after registration.
    timers_.push_back({handler, period, std::chrono::steady_clock::now() + period});
    return kResultOk;
}

tresult Vst3View::unregister_timer(ITimerHandler* handler) {
    ITimerHandler* released = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() != ui_thread_) rule_breaks_.push_back("unregisterTimer off the UI thread");
        const auto it =
            std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.handler == handler; });
        // An unknown handler returns without any release, but the thread check above is still
        // recorded.
        if (it == timers_.end()) return kInvalidArgument;
        released = it->handler;
        timers_.erase(it);
    }
    // The handler is released outside the lock because the release may run plug-in code.
    released->vtbl->unknown.release(released);
    return kResultOk;
}

void Vst3View::run_due_timers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<ITimerHandler*> due;
    {
        std::lock_guard lock(mutex_);
        for (Timer& timer : timers_) {
            if (timer.due > now) continue;
            // The next tick counts from now, not from the missed due time, so a late pass runs
            // each timer only once. For example, with a 10 ms period due at 100 and run at 135,
            // the next tick is due at 145.
            timer.due = now + timer.period;
            // The extra reference keeps a handler alive through its tick even if an earlier tick
            // in this same pass unregistered it.
            timer.handler->vtbl->unknown.addRef(timer.handler);
            due.push_back(timer.handler);
        }
    }
    // Outside the lock: a tick may unregister its own or another timer.
    for (ITimerHandler* handler : due) {
        handler->vtbl->onTimer(handler);
        handler->vtbl->unknown.release(handler);
    }
}

void Vst3View::idle() {
#if defined(_WIN32)
    MSG message;
    // Drains every message queued for this thread, for all of its windows, before timers run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
#endif
    run_due_timers();
}

void Vst3View::idle_for(std::chrono::milliseconds duration) {
    const auto end = std::chrono::steady_clock::now() + duration;
    // The loop always runs at least once, so a zero duration still gives one idle pass. The 2 ms
    // sleep sets how often timers are checked.
    do {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

}  // namespace host
