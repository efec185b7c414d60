#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// The `type` a host passes to IPlugView::attached, naming what `parent` is: an HWND on Windows,
// an X11 Window id (the XEmbed parent) cast to a pointer on Linux, an NSView on macOS.
inline constexpr char8 kPlatformTypeHWND[] = "HWND";
inline constexpr char8 kPlatformTypeX11EmbedWindowID[] = "X11EmbedWindowID";
inline constexpr char8 kPlatformTypeNSView[] = "NSView";

// The name IEditController::createView is asked for.
inline constexpr char8 kEditor[] = "editor";

// In the parent window's pixels: physical pixels on Windows and Linux.
struct ViewRect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;
};

struct IPlugFrame;

// The editor, created by IEditController::createView and owned, counted, by the host.
struct IPlugView {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* isPlatformTypeSupported)(void* self, FIDString type);
        tresult(VST3_ABI_CALL* attached)(void* self, void* parent, FIDString type);
        tresult(VST3_ABI_CALL* removed)(void* self);
        tresult(VST3_ABI_CALL* onWheel)(void* self, float distance);
        tresult(VST3_ABI_CALL* onKeyDown)(void* self, char16 key, int16 key_code, int16 modifiers);
        tresult(VST3_ABI_CALL* onKeyUp)(void* self, char16 key, int16 key_code, int16 modifiers);
        tresult(VST3_ABI_CALL* getSize)(void* self, ViewRect* size);
        // The host has resized the parent; the view follows.
        tresult(VST3_ABI_CALL* onSize)(void* self, ViewRect* new_size);
        tresult(VST3_ABI_CALL* onFocus)(void* self, TBool state);
        // Set before attached; the frame is how the view asks for a new size and, on Linux,
        // reaches the host's IRunLoop.
        tresult(VST3_ABI_CALL* setFrame)(void* self, IPlugFrame* frame);
        tresult(VST3_ABI_CALL* canResize)(void* self);
        // Adjusts a size the user drags to the nearest the view accepts.
        tresult(VST3_ABI_CALL* checkSizeConstraint)(void* self, ViewRect* rect);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
};

// The host's side of an editor window.
struct IPlugFrame {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        // Asks the host to resize; the host answers by calling the view's onSize, perhaps
        // before this returns.
        tresult(VST3_ABI_CALL* resizeView)(void* self, IPlugView* view, ViewRect* new_size);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
};

// Implemented by a view that draws at the host's UI scale (Windows and Linux; macOS scales
// itself).
struct IPlugViewContentScaleSupport {
    using ScaleFactor = float;

    struct Vtbl {
        FUnknown::Vtbl unknown;
        tresult(VST3_ABI_CALL* setContentScaleFactor)(void* self, ScaleFactor factor);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
};

}  // namespace vst3_abi
