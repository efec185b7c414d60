#include "vst3_view.hpp"

#include <plugfw/contained.hpp>
#include "vst3_instance.hpp"

#include <cmath>
#include <cstring>

namespace plugfw {

using namespace vst3_abi;

namespace {

// How soon an edit or a size the editor asked for reaches the host: below what a user notices
// in the host's own display of the value, and a few frames of the editor's drawing.
constexpr std::chrono::milliseconds ui_timer_period{20};

// The window layer's name for the kind of window a VST3 host hands over, on this platform.
const char* window_api_for(FIDString type) noexcept {
    if (!type) return nullptr;
#if defined(_WIN32)
    if (std::strcmp(type, kPlatformTypeHWND) == 0) return clap_abi::window_api_win32;
#else
    if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0) return clap_abi::window_api_x11;
#endif
    return nullptr;
}

template <class Interface>
Vst3View& self_of(void* self) noexcept {
    return Vst3Face<Interface, Vst3View>::owner_of(self);
}

template <class Interface>
constexpr FUnknown::Vtbl unknown_of() noexcept {
    return vst3_unknown_of<Interface, Vst3View>();
}

// Every call that may allocate or reach the window system ends in `failure` if it throws.
template <class Call>
tresult guarded(void* self, Call&& call) noexcept {
    return contained(kInternalError, [&] { return call(self_of<IPlugView>(self)); });
}

const IPlugView::Vtbl view_vtbl{
    unknown_of<IPlugView>(),
    [](void* self, FIDString type) noexcept {
        return guarded(self, [&](Vst3View& v) { return v.platform_type_supported(type); });
    },
    [](void* self, void* parent, FIDString type) noexcept {
        return guarded(self, [&](Vst3View& v) { return v.attached(parent, type); });
    },
    [](void* self) noexcept { return guarded(self, [](Vst3View& v) { return v.removed(); }); },
    // The window takes its keys and wheel from the window system, not through the host. A key
    // a host offers here came to the host's own window, never the editor's: it stays the
    // host's to act on (its shortcuts), even while the editor is being typed into.
    [](void*, float) noexcept { return kResultFalse; },
    [](void*, char16, int16, int16) noexcept { return kResultFalse; },
    [](void*, char16, int16, int16) noexcept { return kResultFalse; },
    [](void* self, ViewRect* size) noexcept { return guarded(self, [&](Vst3View& v) { return v.get_size(size); }); },
    [](void* self, ViewRect* size) noexcept { return guarded(self, [&](Vst3View& v) { return v.on_size(size); }); },
    [](void*, TBool) noexcept { return kResultOk; },
    [](void* self, IPlugFrame* frame) noexcept { return self_of<IPlugView>(self).set_frame(frame); },
    [](void* self) noexcept { return guarded(self, [](Vst3View& v) { return v.can_resize(); }); },
    [](void* self, ViewRect* rect) noexcept {
        return guarded(self, [&](Vst3View& v) { return v.check_size_constraint(rect); });
    },
};

const IPlugViewContentScaleSupport::Vtbl scale_vtbl{
    unknown_of<IPlugViewContentScaleSupport>(),
    [](void* self, IPlugViewContentScaleSupport::ScaleFactor factor) noexcept {
        return contained(kInternalError,
                         [&] { return self_of<IPlugViewContentScaleSupport>(self).set_content_scale(factor); });
    },
};

const clap_abi::clap_host_gui_t window_host_gui{
    [](const clap_abi::clap_host_t*) noexcept {},
    [](const clap_abi::clap_host_t* host, std::uint32_t width, std::uint32_t height) noexcept {
        return host && Vst3View::request_resize(host, width, height);
    },
    [](const clap_abi::clap_host_t*) noexcept { return false; },
    [](const clap_abi::clap_host_t*) noexcept { return false; },
    [](const clap_abi::clap_host_t*, bool) noexcept {},
};

std::int32_t side(std::int32_t from, std::int32_t to) noexcept { return to > from ? to - from : 0; }

}  // namespace

Vst3View::Vst3View(Vst3Instance& instance, GuiHostFactory create_gui_host, Editor& editor, ParamSetter& setter)
    : instance_(instance),
      view_{{&view_vtbl}, this},
      scale_{{&scale_vtbl}, this},
      window_host_{clap_abi::version,
                   this,
                   "VST3 host",
                   "",
                   "",
                   "",
                   [](const clap_abi::clap_host_t*, const char* id) noexcept -> const void* {
                       return id && std::strcmp(id, clap_abi::ext_gui) == 0 ? &window_host_gui : nullptr;
                   },
                   [](const clap_abi::clap_host_t*) noexcept {},
                   [](const clap_abi::clap_host_t*) noexcept {},
                   [](const clap_abi::clap_host_t*) noexcept {}} {
    instance_.add_ref();
    gui_ = create_gui_host(GuiHostContext{&window_host_, &window_host_gui, &editor, &setter});
}

Vst3View::~Vst3View() {
    // A host that releases the view without removing it first.
    if (parent_) take_window_down();
    close_window();
    gui_.reset();
    if (frame_) frame_->vtbl->unknown.release(frame_);
    instance_.view_closed(this);
    instance_.release();
}

tresult Vst3View::query_interface(const TUID iid, void** object) noexcept {
    if (!object) return kInvalidArgument;
    void* face = nullptr;
    if (FUnknown::iid.matches(iid) || IPlugView::iid.matches(iid)) face = &view_;
    else if (IPlugViewContentScaleSupport::iid.matches(iid)) face = &scale_;
    *object = face;
    if (!face) return kNoInterface;
    add_ref();
    return kResultOk;
}

uint32 Vst3View::add_ref() noexcept { return references_.fetch_add(1) + 1; }

uint32 Vst3View::release() noexcept {
    const uint32 left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

tresult Vst3View::platform_type_supported(FIDString type) {
    const char* api = window_api_for(type);
    return api && gui_->is_api_supported(api, false) ? kResultTrue : kResultFalse;
}

bool Vst3View::ensure_window() {
    if (window_open_) return true;
    const char* api = nullptr;
    bool floating = false;
    if (!gui_->get_preferred_api(&api, &floating) || !gui_->create(api, false)) return false;
    if (host_scale_) gui_->set_scale(*host_scale_);
    window_open_ = true;
    return true;
}

bool Vst3View::place_window(void* parent, const char* api) {
    if (!ensure_window()) return false;
    clap_abi::clap_window_t window{};
    window.api = api;
#if defined(_WIN32)
    window.win32 = parent;
#else
    window.x11 = static_cast<clap_abi::clap_xwnd>(reinterpret_cast<std::uintptr_t>(parent));
#endif
    if (!gui_->set_parent(&window) || !gui_->show()) {
        close_window();
        return false;
    }
    parent_ = parent;
    api_ = api;
    timer_ = UiThreadTimer::start(frame_, ui_timer_period, &Vst3View::on_ui_timer, this);
    return true;
}

void Vst3View::take_window_down() {
    timer_.reset();
    // The editor's thread stops with the window; only then has its last frame queued every
    // edit, and the gestures that ended in it still reach the host.
    close_window();
    instance_.send_editor_edits();
    parent_ = nullptr;
}

void Vst3View::close_window() {
    if (!window_open_) return;
    gui_->hide();
    gui_->destroy();
    window_open_ = false;
}

tresult Vst3View::attached(void* parent, FIDString type) {
    const char* api = window_api_for(type);
    if (parent_ || !parent || !api || !gui_->is_api_supported(api, false)) return kResultFalse;
    return place_window(parent, api) ? kResultOk : kResultFalse;
}

tresult Vst3View::removed() {
    if (!parent_) return kResultFalse;
    take_window_down();
    wanted_size_.store(0);
    return kResultOk;
}

tresult Vst3View::get_size(ViewRect* size) {
    if (!size) return kInvalidArgument;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!ensure_window() || !gui_->get_size(&width, &height)) return kResultFalse;
    *size = ViewRect{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
    return kResultOk;
}

tresult Vst3View::on_size(const ViewRect* size) {
    if (!size) return kInvalidArgument;
    resized_by_host_ = true;
    if (!ensure_window()) return kResultFalse;
    return gui_->set_size(static_cast<std::uint32_t>(side(size->left, size->right)),
                          static_cast<std::uint32_t>(side(size->top, size->bottom)))
               ? kResultOk
               : kResultFalse;
}

tresult Vst3View::set_frame(IPlugFrame* frame) noexcept {
    if (frame == frame_) return kResultOk;
    if (frame) frame->vtbl->unknown.addRef(frame);
    if (frame_) frame_->vtbl->unknown.release(frame_);
    frame_ = frame;
    return kResultOk;
}

tresult Vst3View::can_resize() { return gui_->can_resize() ? kResultTrue : kResultFalse; }

tresult Vst3View::check_size_constraint(ViewRect* rect) {
    if (!rect) return kInvalidArgument;
    auto width = static_cast<std::uint32_t>(side(rect->left, rect->right));
    auto height = static_cast<std::uint32_t>(side(rect->top, rect->bottom));
    if (!ensure_window() || !gui_->adjust_size(&width, &height)) return kResultFalse;
    rect->right = rect->left + static_cast<int32>(width);
    rect->bottom = rect->top + static_cast<int32>(height);
    return kResultTrue;
}

tresult Vst3View::set_content_scale(float factor) {
    if (!std::isfinite(factor) || factor <= 0.0f) return kInvalidArgument;
    if (host_scale_ == factor) return kResultOk;
    host_scale_ = factor;
    if (!window_open_) return kResultOk;
    if (!parent_) return gui_->set_scale(factor) ? kResultOk : kResultFalse;
    // Attached: reopen in place at the new scale, and ask the host for the window's new size.
    void* const parent = parent_;
    take_window_down();
    if (!place_window(parent, api_)) return kResultFalse;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (gui_->get_size(&width, &height)) ask_frame_for(width, height);
    return kResultOk;
}

bool Vst3View::request_resize(const clap_abi::clap_host_t* host, std::uint32_t width, std::uint32_t height) {
    auto& view = *static_cast<Vst3View*>(host->host_data);
    if (width == 0 || height == 0) return false;
    view.wanted_size_.store(static_cast<std::uint64_t>(width) << 32 | height);
    // Not taken yet: the host answers from its UI thread, with onSize.
    return false;
}

void Vst3View::on_ui_timer(void* self) noexcept {
    auto& view = *static_cast<Vst3View*>(self);
    view.instance_.send_editor_edits();
    if (const std::uint64_t wanted = view.wanted_size_.exchange(0)) {
        contained([&] {
            view.ask_frame_for(static_cast<std::uint32_t>(wanted >> 32),
                               static_cast<std::uint32_t>(wanted & 0xFFFFFFFFu));
        });
    }
}

void Vst3View::ask_frame_for(std::uint32_t width, std::uint32_t height) {
    if (!frame_) return;
    ViewRect rect{0, 0, static_cast<int32>(width), static_cast<int32>(height)};
    resized_by_host_ = false;
    const tresult result = frame_->vtbl->resizeView(frame_, &view_.iface, &rect);
    // A host that agrees is to call onSize before it returns; one that agrees without doing
    // so still gets its window at the size it agreed to.
    if (result == kResultTrue && !resized_by_host_) on_size(&rect);
}

}  // namespace plugfw
