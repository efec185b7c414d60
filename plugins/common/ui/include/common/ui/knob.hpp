#pragma once
// The rotary knob every continuous control uses: a drag sweeps the range, a
// double-click resets, arrow keys step while it has keyboard focus.

#include <common/ui/palette.hpp>

#include <imgui.h>

#include <array>

namespace common::ui {

struct KnobRange {
    float min = 0.0f;
    float max = 1.0f;
    float reset = 0.0f;  // the double-click value
};

// What happened to a knob in one frame. A drag's value follows from where it
// started and where the pointer is, never from a sum of per-frame steps: it
// cannot drift by rounding, and a value the host changes under a held knob
// cannot shift the rest of the drag.
struct KnobInput {
    bool dragging = false;
    float drag_from = 0.0f;  // the value at the drag's start (or where Shift last changed)
    float drag_dy = 0.0f;    // pointer travel since then in logical pixels, downwards positive
    bool double_clicked = false;
    bool focused = false;
    bool step_up = false;    // Arrow Up or Arrow Right pressed this frame
    bool step_down = false;  // Arrow Down or Arrow Left pressed this frame
    bool fine = false;       // Shift held
};

// Logical pixels of vertical drag that sweep the whole range (ten times as many when fine).
inline constexpr float KNOB_DRAG_PIXELS = 180.0f;

// The value `dy` logical pixels of drag make of `from`, clamped to the range.
float knob_drag_value(float from, float dy, const KnobRange& range, bool fine) noexcept;

// The value after one frame's input: the drag (which replaces `value`), then the
// double-click, then the arrow keys, each clamped to the range.
float knob_update(float value, const KnobRange& range, const KnobInput& input) noexcept;

// Where the value lies in the range, 0..1.
float knob_fraction(float value, const KnobRange& range) noexcept;

// The radii of a knob `size` pixels wide drawn at `scale`: its fixed insets are logical.
struct KnobGeometry {
    float radius;        // R
    float body_radius;   // G = R - 7
    float cap_radius;    // H = 0.74 G
    float track_radius;  // R - 1.5
};
KnobGeometry knob_geometry(float size, float scale) noexcept;

inline constexpr int KNOB_ARC_POINTS = 65;
// Points of the arc from 135 degrees over the top, covering `fraction` of the
// 270 degree sweep (angles clockwise on screen).
std::array<ImVec2, KNOB_ARC_POINTS> knob_arc(ImVec2 centre, float radius, float fraction) noexcept;

// Paints a knob of side `size` (pixels) centred on `centre` showing `fraction`.
void draw_knob(ImDrawList& draw, ImVec2 centre, float size, float fraction, Rgba arc_colour, bool focused);

struct KnobResponse {
    bool hovered = false;
    bool focused = false;
    bool active = false;  // being dragged
    bool changed = false;
};

// A knob on a square of `size` pixels at the cursor, changing `value` in place; `id` is
// unique within the current ID scope. The knob is ImGui's last item afterwards.
KnobResponse knob(const char* id, float& value, const KnobRange& range, float size, Rgba arc_colour);

}  // namespace common::ui
