#include <common/ui/knob.hpp>

#include <common/ui/paint.hpp>
#include <common/ui/scale.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::ui {
namespace {

constexpr float START_DEGREES = 135.0f;
constexpr float SWEEP_DEGREES = 270.0f;

ImVec2 polar(ImVec2 centre, float radius, double degrees) noexcept {
    const double a = degrees * std::numbers::pi / 180.0;
    return ImVec2(centre.x + radius * static_cast<float>(std::cos(a)),
                  centre.y + radius * static_cast<float>(std::sin(a)));
}

// Keyboard focus of the window's knobs: one id, kept in the window's storage.
ImGuiID focus_key() { return ImHashStr("ui.knob-focus"); }

// Where the held knob's drag is measured from, kept in the window's storage
// under the knob's id: the value, the pointer's height and whether Shift was held.
struct DragAnchor {
    ImGuiID value_key, y_key, fine_key;
    explicit DragAnchor(ImGuiID item)
        : value_key(ImHashStr("drag-from", 0, item)),
          y_key(ImHashStr("drag-y", 0, item)),
          fine_key(ImHashStr("drag-fine", 0, item)) {}
    void set(ImGuiStorage& storage, float value, float y, bool fine) const {
        storage.SetFloat(value_key, value);
        storage.SetFloat(y_key, y);
        storage.SetBool(fine_key, fine);
    }
};

}  // namespace

float knob_drag_value(float from, float dy, const KnobRange& range, bool fine) noexcept {
    // One rounding, at the end: a drag of a whole number of pixels that should
    // land on a round value (the end of the range) lands on it exactly.
    const double pixels = fine ? 10.0 * KNOB_DRAG_PIXELS : KNOB_DRAG_PIXELS;
    const double span = static_cast<double>(range.max) - static_cast<double>(range.min);
    const double v = static_cast<double>(from) - static_cast<double>(dy) * span / pixels;
    return std::clamp(static_cast<float>(v), range.min, range.max);
}

float knob_update(float value, const KnobRange& range, const KnobInput& input) noexcept {
    float v = value;
    if (input.dragging) v = knob_drag_value(input.drag_from, input.drag_dy, range, input.fine);
    if (input.double_clicked) v = range.reset;
    if (input.focused) {
        const float step = input.fine ? 0.1f : 1.0f;
        if (input.step_up) v = std::min(v + step, range.max);
        if (input.step_down) v = std::max(v - step, range.min);
    }
    return v;
}

float knob_fraction(float value, const KnobRange& range) noexcept {
    const float span = range.max - range.min;
    if (!(span > 0.0f)) return 0.0f;
    const float f = (value - range.min) / span;
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

KnobGeometry knob_geometry(float size, float scale) noexcept {
    const float r = 0.46f * size;
    const float g = r - 7.0f * scale;
    return {r, g, 0.74f * g, r - 1.5f * scale};
}

std::array<ImVec2, KNOB_ARC_POINTS> knob_arc(ImVec2 centre, float radius, float fraction) noexcept {
    std::array<ImVec2, KNOB_ARC_POINTS> points{};
    for (int i = 0; i < KNOB_ARC_POINTS; ++i)
        points[static_cast<std::size_t>(i)] =
            polar(centre, radius, START_DEGREES + SWEEP_DEGREES * fraction * i / (KNOB_ARC_POINTS - 1));
    return points;
}

void draw_knob(ImDrawList& draw, ImVec2 centre, float size, float fraction, Rgba arc_colour, bool focused) {
    const KnobGeometry k = knob_geometry(size, scale());
    const auto track = knob_arc(centre, k.track_radius, 1.0f);
    draw.AddPolyline(track.data(), KNOB_ARC_POINTS, TEXT_OFF.u32(), ImDrawFlags_None, px(2.5f));
    if (fraction >= 0.001f) {
        const auto arc = knob_arc(centre, k.track_radius, fraction);
        draw.AddPolyline(arc.data(), KNOB_ARC_POINTS, arc_colour.u32(), ImDrawFlags_None, px(2.5f));
    }
    draw.AddCircleFilled(ImVec2(centre.x, centre.y + px(2.0f)), k.body_radius + px(1.0f), black_alpha(140).u32());
    gradient_disc(draw, centre, k.body_radius, {78, 82, 90}, {28, 30, 34});
    draw.AddCircle(centre, k.body_radius, Rgba{10, 11, 12}.u32(), 0, px(1.0f));
    gradient_disc(draw, centre, k.cap_radius, {44, 47, 52}, {33, 35, 40});
    draw.AddCircle(centre, k.cap_radius, white_alpha(22).u32(), 0, px(1.0f));
    const double pointer = START_DEGREES + SWEEP_DEGREES * fraction;
    draw.AddLine(polar(centre, 0.35f * k.cap_radius, pointer), polar(centre, k.cap_radius - px(2.0f), pointer),
                 TEXT_BRIGHT.u32(), px(2.0f));
    if (focused) draw.AddCircle(centre, k.radius + px(2.0f), arc_colour.u32(), 0, px(1.0f));
}

KnobResponse knob(const char* id, float& value, const KnobRange& range, float size, Rgba arc_colour) {
    KnobResponse response;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return response;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiIO& io = g.IO;

    const ImGuiID item = window->GetID(id);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + ImVec2(size, size));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, item)) return response;

    bool hovered = false;
    bool held = false;
    // Pressed on the mouse going down: that is where a drag starts.
    const bool drag_started = ImGui::ButtonBehavior(bb, item, &hovered, &held, ImGuiButtonFlags_PressedOnClick);

    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID key = focus_key();
    if (drag_started) storage.SetInt(key, static_cast<int>(item));
    bool focused = static_cast<ImGuiID>(storage.GetInt(key)) == item;
    if (focused && !hovered) {
        // A click anywhere else, or Escape, takes the keyboard focus away.
        const bool clicked_elsewhere = ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                                       ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                                       ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
        if (clicked_elsewhere) focused = false;
    }
    if (focused && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) focused = false;
    if (!focused && static_cast<ImGuiID>(storage.GetInt(key)) == item) storage.SetInt(key, 0);

    const auto pressed = [](ImGuiKey key_name) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key_name), true); };
    KnobInput input;
    input.fine = io.KeyShift;
    input.dragging = held;
    if (held) {
        // The drag starts where the press was: the press frame's movement only
        // brought the pointer onto the knob (a move and a press often share a frame).
        const DragAnchor anchor(item);
        if (drag_started) anchor.set(storage, value, io.MousePos.y, input.fine);
        // Shift changes the rate from where the pointer was when it changed: the
        // travel before it keeps the old rate (the window layer gives the
        // change a frame of its own after any movement).
        const bool was_fine = storage.GetBool(anchor.fine_key);
        if (was_fine != input.fine) {
            const float y = io.MousePos.y - io.MouseDelta.y;
            const float from = storage.GetFloat(anchor.value_key, value);
            const float dy = (y - storage.GetFloat(anchor.y_key, y)) / scale();
            anchor.set(storage, knob_drag_value(from, dy, range, was_fine), y, input.fine);
        }
        input.drag_from = storage.GetFloat(anchor.value_key, value);
        // The range sweeps in the same hand movement at every scale.
        input.drag_dy = (io.MousePos.y - storage.GetFloat(anchor.y_key, io.MousePos.y)) / scale();
    }
    // ImGui flags a double-click on the press; acting on its release keeps the
    // reset out of a held pointer, so it reaches the host as one gesture.
    input.double_clicked = hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && io.MouseClickedLastCount[0] == 2;
    input.focused = focused;
    input.step_up = pressed(ImGuiKey_UpArrow) || pressed(ImGuiKey_RightArrow);
    input.step_down = pressed(ImGuiKey_DownArrow) || pressed(ImGuiKey_LeftArrow);

    const float updated = knob_update(value, range, input);
    // A step taken while the knob is held carries on into the rest of the drag.
    if (held && (input.step_up || input.step_down) && input.focused)
        DragAnchor(item).set(storage, updated, io.MousePos.y, input.fine);
    response.changed = updated != value;
    value = updated;

    draw_knob(*window->DrawList, bb.GetCenter(), size, knob_fraction(value, range), arc_colour, focused);
    response.hovered = hovered;
    response.focused = focused;
    response.active = held;
    return response;
}

}  // namespace common::ui
