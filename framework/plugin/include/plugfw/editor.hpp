#pragma once
// The seam between the framework's window hosting and a plug-in's editor.
//
// The framework owns the window, the GUI thread and the immediate-mode GUI
// context; the plug-in's Editor only draws. All Editor calls come on the GUI
// thread with the window's GUI context current.

#include <plugfw/param.hpp>

#include <cstdint>
#include <optional>

namespace plugfw {

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// How an editor edit reaches the host: one gesture per user action, with any
// number of values in between. Values take effect at once; the host hears of
// them in the next process call or parameter flush.
class ParamSetter {
public:
    virtual ~ParamSetter() = default;
    virtual void begin_gesture(const Param& param) = 0;
    virtual void set_normalized(Param& param, float normalized) = 0;
    virtual void end_gesture(const Param& param) = 0;
};

class Editor {
public:
    virtual ~Editor() = default;

    // Each time the window opens: fonts and style into the fresh GUI context.
    virtual void build() = 0;
    // One frame, between the GUI toolkit's new-frame and render calls.
    virtual void update(ParamSetter& setter) = 0;

    // The persisted logical size; thread-safe, also read on the host's main thread.
    virtual WindowSize size() const = 0;
    virtual void set_size(WindowSize size) = 0;
    virtual WindowSize min_size() const = 0;
    // A size the user asked for by dragging the resize handle, taken once.
    virtual std::optional<WindowSize> take_requested_size() = 0;
    virtual void set_open(bool open) = 0;
};

}  // namespace plugfw
