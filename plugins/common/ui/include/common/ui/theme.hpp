#pragma once
// The family's ImGui style and the looks of its hand-drawn widgets.
//
// ImGui's own widgets colour only their fill by interaction state; the
// family's buttons, selectable labels, checkbox and knob are drawn here so that
// border, mark stroke and a 1 px growth follow the state as well.

#include <common/ui/palette.hpp>

#include <imgui.h>

namespace common::ui {

enum class WidgetState : std::uint8_t { Inactive, Idle, Hovered, Pressed, Open };

// Widths, growths and the lengths below are logical (scale.hpp): px() them to draw.
struct Stroke {
    float width = 1.0f;
    Rgba colour{};
    friend constexpr bool operator==(const Stroke&, const Stroke&) = default;
};

struct WidgetLook {
    Rgba fill{};
    Stroke border{};
    Stroke foreground{};  // the marks of a widget: the tick, the resize grip
    float expansion = 0.0f;
    friend constexpr bool operator==(const WidgetLook&, const WidgetLook&) = default;
};

constexpr WidgetLook widget_look(WidgetState state) noexcept {
    switch (state) {
        case WidgetState::Inactive: return {WINDOW_FILL, {1.0f, EDGE}, {1.0f, TEXT_BRIGHT}, 0.0f};
        case WidgetState::Idle: return {{35, 38, 43}, {1.0f, EDGE}, {1.0f, TEXT_BRIGHT}, 0.0f};
        case WidgetState::Hovered: return {{45, 48, 54}, {1.0f, {78, 82, 90}}, {1.5f, {240, 240, 240}}, 1.0f};
        case WidgetState::Pressed: return {{58, 18, 34}, {1.0f, ACCENT}, {2.0f, {255, 255, 255}}, 1.0f};
        case WidgetState::Open: return {{35, 38, 43}, {1.0f, EDGE}, {1.0f, {210, 210, 210}}, 0.0f};
    }
    return {};
}

constexpr WidgetState widget_state(bool hovered, bool held) noexcept {
    return held ? WidgetState::Pressed : hovered ? WidgetState::Hovered : WidgetState::Idle;
}

inline constexpr float CORNER_RADIUS = 3.0f;
inline const ImVec2 ITEM_SPACING{10.0f, 8.0f};
inline const ImVec2 BUTTON_PADDING{12.0f, 6.0f};
inline constexpr float RESIZE_CORNER_SIZE = 12.0f;
// How long the pointer rests on a control before its tooltip shows.
inline constexpr float TOOLTIP_DELAY_S = 0.5f;
// Tooltip text wraps at this width, so long explanations stay readable.
inline constexpr float TOOLTIP_WRAP_WIDTH = 600.0f;

// Starts from ImGui's dark style and applies the family's colours and spacing,
// every size at the current context's scale.
void apply_style(ImGuiStyle& style);

}  // namespace common::ui
