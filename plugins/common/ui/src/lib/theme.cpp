/*
 * Builds the family's ImGui style from scratch. It starts from ImGui's dark palette and scales
 * every ImGui size by the UI scale. It then writes the family's colours and widget looks into
 * ImGui's colour slots, and sets the family's own spacing, padding, rounding and border sizes.
 */
#include <common/ui/theme.hpp>

#include <common/ui/scale.hpp>

namespace common::ui {

void apply_style(ImGuiStyle& style) {
    // Starting from a fresh style makes repeated calls give the same result: ScaleAllSizes
    // multiplies whatever sizes are present, so reusing a scaled style would compound the scale.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    // ImGui's own sizes (popup margins, tooltip offsets, scrollbars); the family's follow.
    style.ScaleAllSizes(scale());
    style.MouseCursorScale = scale();

    // The three looks supply the idle, hover and press colours for ImGui's frame, button, header
    // and grip slots, so plain ImGui controls take the same fills as the family's own widgets.
    const WidgetLook idle = widget_look(WidgetState::Idle);
    const WidgetLook hovered = widget_look(WidgetState::Hovered);
    const WidgetLook pressed = widget_look(WidgetState::Pressed);

    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = TEXT_BRIGHT.vec4();
    c[ImGuiCol_TextDisabled] = TEXT_OFF.vec4();
    c[ImGuiCol_WindowBg] = PAGE_BOTTOM.vec4();
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = WINDOW_FILL.vec4();
    c[ImGuiCol_Border] = EDGE.vec4();
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = idle.fill.vec4();
    c[ImGuiCol_FrameBgHovered] = hovered.fill.vec4();
    c[ImGuiCol_FrameBgActive] = pressed.fill.vec4();
    c[ImGuiCol_Button] = idle.fill.vec4();
    c[ImGuiCol_ButtonHovered] = hovered.fill.vec4();
    c[ImGuiCol_ButtonActive] = pressed.fill.vec4();
    // A plain Header takes the selection fill, as selectable_label does for a selected label.
    c[ImGuiCol_Header] = SELECTION_FILL.vec4();
    c[ImGuiCol_HeaderHovered] = hovered.fill.vec4();
    c[ImGuiCol_HeaderActive] = pressed.fill.vec4();
    c[ImGuiCol_CheckMark] = idle.foreground.colour.vec4();
    c[ImGuiCol_SliderGrab] = idle.foreground.colour.vec4();
    c[ImGuiCol_SliderGrabActive] = pressed.foreground.colour.vec4();
    c[ImGuiCol_Separator] = EDGE.vec4();
    c[ImGuiCol_SeparatorHovered] = hovered.border.colour.vec4();
    c[ImGuiCol_SeparatorActive] = ACCENT.vec4();
    c[ImGuiCol_ResizeGrip] = idle.foreground.colour.vec4();
    c[ImGuiCol_ResizeGripHovered] = hovered.foreground.colour.vec4();
    c[ImGuiCol_ResizeGripActive] = pressed.foreground.colour.vec4();
    c[ImGuiCol_TextSelectedBg] = SELECTION_FILL.vec4();
    c[ImGuiCol_TableRowBgAlt] = FAINT_FILL.vec4();
    c[ImGuiCol_NavHighlight] = ACCENT.vec4();
    c[ImGuiCol_DragDropTarget] = ACCENT.vec4();

    // These are set after ScaleAllSizes so that call does not multiply them a second time.
    style.ItemSpacing = px(ITEM_SPACING);
    style.FramePadding = px(BUTTON_PADDING);
    style.FrameRounding = px(CORNER_RADIUS);
    style.GrabRounding = px(CORNER_RADIUS);
    style.FrameBorderSize = px(idle.border.width);
    style.PopupBorderSize = px(1.0f);
    style.WindowBorderSize = px(1.0f);
}

}  // namespace common::ui
