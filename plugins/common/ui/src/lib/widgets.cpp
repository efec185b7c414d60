/*
 * Draws the family's own ImGui widgets and layout helpers: text and separators, selectable labels,
 * buttons, checkboxes and a numeric drag field. Each widget registers an item with ImGui, takes
 * input from ButtonBehavior or DragFloat, and paints itself with the shared widget looks.
 * numeric_field keeps its typing and drag state in ImGui's per-window storage under keys hashed
 * from its item ID, so it carries state across frames with no object of its own. Card is a scope
 * that paints a framed background behind whatever is drawn during its lifetime. Row moves the
 * cursor along a horizontal line in either direction.
 */
#include <common/ui/widgets.hpp>

#include <common/ui/layout_probe.hpp>
#include <common/ui/paint.hpp>
#include <common/ui/scale.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

namespace common::ui {
namespace {

// An empty string_view may hold a null pointer; returning a literal keeps ImGui's begin/end text
// calls on a valid, empty range.
const char* begin_of(std::string_view s) noexcept { return s.empty() ? "" : s.data(); }
const char* end_of(std::string_view s) noexcept { return begin_of(s) + s.size(); }

struct ItemFrame {
    ImRect bb;
    ImGuiID id = 0;
    bool visible = false;
};

// Lays out an item of `size` at the cursor and registers it with ImGui.
ItemFrame add_item(std::string_view id_text, ImVec2 size) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ItemFrame frame;
    // The ID is hashed from the label text, so two items with the same label in one ID scope share
    // an ID and their interaction.
    frame.id = window->GetID(begin_of(id_text), end_of(id_text));
    frame.bb = ImRect(window->DC.CursorPos, window->DC.CursorPos + size);
    // ItemSize advances the cursor even when ItemAdd reports the item clipped, so the layout stays
    // the same whether or not it is drawn.
    ImGui::ItemSize(size);
    frame.visible = ImGui::ItemAdd(frame.bb, frame.id);
    return frame;
}

// ImGui's own modifiers of a mouse drag's speed: Alt slower, Shift faster.
float drag_rate(const ImGuiIO& io) noexcept {
    float rate = 1.0f;
    if (io.KeyAlt) rate *= 0.01f;
    // With both keys held, the rate is 0.01 times 10, or 0.1.
    if (io.KeyShift) rate *= 10.0f;
    return rate;
}

// `from` moved by `travel` value units, at the precision the format shows (as
// ImGui rounds a drag), then clamped; one rounding, so no drift.
float field_drag_value(float from, double travel, float min, float max, const char* format) {
    // With "%.2f", decimals is 2 and unit is 100: from 1.234 with travel 0.5 gives 173.4, rounded
    // to 173, so 1.73 before clamping. A format with no precision counts as 3 decimals.
    const int decimals = std::clamp(ImParseFormatPrecision(format, 3), 0, 9);
    const double unit = std::pow(10.0, decimals);
    const double v = std::round((static_cast<double>(from) + travel) * unit) / unit;
    return std::clamp(static_cast<float>(v), min, max);
}

bool nav_focused() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // A mouse click also focuses an item, but ImGui then disables the nav highlight, so only
    // keyboard or gamepad focus lights the frame.
    return ImGui::IsItemFocused() && !g.NavDisableHighlight;
}

void draw_frame(ImDrawList& draw, const ImRect& bb, const WidgetLook& look, Rgba fill) {
    // The frame grows by the look's expansion on every side; an expansion of 1 paints one scaled
    // pixel beyond the item's box all round.
    const ImVec2 grow(px(look.expansion), px(look.expansion));
    const ImVec2 min = bb.Min - grow;
    const ImVec2 max = bb.Max + grow;
    draw.AddRectFilled(min, max, fill.u32(), px(CORNER_RADIUS));
    stroke_rect(draw, min, max, look.border.colour, px(CORNER_RADIUS), px(look.border.width));
}

void draw_centred_text(ImDrawList& draw, const ImRect& bb, std::string_view label, ImFont* f, float size, Rgba colour) {
    const float pixels = px(size);
    const ImVec2 extent = f->CalcTextSizeA(pixels, FLT_MAX, 0.0f, begin_of(label), end_of(label));
    // Adding 0.5 before flooring rounds to the nearest whole pixel: a 100-wide box with 41-wide
    // text gives an offset of 29.5, placed at 30.
    const ImVec2 pos(IM_FLOOR(bb.Min.x + (bb.GetWidth() - extent.x) * 0.5f + 0.5f),
                     IM_FLOOR(bb.Min.y + (bb.GetHeight() - extent.y) * 0.5f + 0.5f));
    draw.AddText(f, pixels, pos, colour.u32(), begin_of(label), end_of(label));
}

}  // namespace

ImVec2 text_size(std::string_view text, Family family, float size) {
    ImFont* f = font(family, size);
    // Measured at the scaled pixel size with no wrapping, so the result is the single-line extent.
    return f->CalcTextSizeA(px(size), FLT_MAX, 0.0f, begin_of(text), end_of(text));
}

void vspace(float pixels) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pixels); }

void text(std::string_view text, Family family, float size, Rgba colour) {
    const FontScope face(family, size);
    const ColourScope ink(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(begin_of(text), end_of(text));
}

void wrapped_text(std::string_view text, Family family, float size, Rgba colour, float wrap_width) {
    const FontScope face(family, size);
    const ColourScope ink(ImGuiCol_Text, colour);
    // The wrap position is absolute, so the width is added to the cursor; the floor of 1 keeps it
    // at least a pixel right of the cursor for zero or negative widths.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(wrap_width, 1.0f));
    ImGui::TextUnformatted(begin_of(text), end_of(text));
    ImGui::PopTextWrapPos();
}

void section_heading(std::string_view heading) { text(heading, Family::Proportional, HEADING_SIZE, TEXT_DIM); }

void readout_pair(std::string_view heading, std::string_view value, Rgba colour) {
    section_heading(heading);
    text(value, Family::Monospace, MONOSPACE_SIZE, colour);
    // The gap after each pair is scaled with px.
    vspace(px(10.0f));
}

void horizontal_separator(float spacing, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // SkipItems is set when the window is collapsed or clipped away; nothing is laid out then.
    if (window->SkipItems) return;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(std::max(width, 0.0f), spacing));
    ImGui::ItemSize(bb.GetSize());
    // ID 0 makes the separator a layout-only item with no interaction; a clipped one still takes
    // its space.
    if (!ImGui::ItemAdd(bb, 0)) return;
    // The line is drawn one whole pixel thick, floored to the middle of the spacing.
    const float y = IM_FLOOR(pos.y + spacing * 0.5f);
    window->DrawList->AddRectFilled(ImVec2(bb.Min.x, y), ImVec2(bb.Max.x, y + whole_px(1.0f)), EDGE.u32());
}

void vertical_separator(float spacing, float height) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect bb(pos, pos + ImVec2(spacing, std::max(height, 0.0f)));
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, 0)) return;
    const float x = IM_FLOOR(pos.x + spacing * 0.5f);
    window->DrawList->AddRectFilled(ImVec2(x, bb.Min.y), ImVec2(x + whole_px(1.0f), bb.Max.y), EDGE.u32());
}

ImVec2 selectable_size(std::string_view label, float size) {
    return text_size(label, Family::Proportional, size) + px(BUTTON_PADDING) * 2.0f;
}

ImVec2 button_size(std::string_view label, float size) { return selectable_size(label, size); }

bool selectable_label(std::string_view label, bool selected, float size, ImVec2 exact_size) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    ImFont* f = font(Family::Proportional, size);
    // exact_size is used only when both sides are positive; otherwise the label's own padded size
    // is taken.
    const ImVec2 extent = exact_size.x > 0.0f && exact_size.y > 0.0f ? exact_size : selectable_size(label, size);
    const ItemFrame item = add_item(label, extent);
    // A clipped label reports no press, even though ItemSize has already taken its space.
    if (!item.visible) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(item.bb, item.id, &hovered, &held);
    const WidgetLook look = widget_look(widget_state(hovered, held));
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // An idle, unselected label is plain text; the frame shows selection and interaction.
    if (selected || hovered || held || nav_focused())
        draw_frame(draw, item.bb, look, selected ? SELECTION_FILL : look.fill);
    // The text stays bright in every state; only the frame changes.
    draw_centred_text(draw, item.bb, label, f, size, TEXT_BRIGHT);
    return pressed;
}

bool button(std::string_view label, float size, Rgba text_colour) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    ImFont* f = font(Family::Proportional, size);
    const ItemFrame item = add_item(label, button_size(label, size));
    if (!item.visible) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(item.bb, item.id, &hovered, &held);
    const WidgetLook look = widget_look(widget_state(hovered, held));
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // Unlike a selectable label, a button always draws its frame, even when idle.
    draw_frame(draw, item.bb, look, look.fill);
    draw_centred_text(draw, item.bb, label, f, size, text_colour);
    return pressed;
}

bool checkbox(std::string_view label, bool& value) {
    if (ImGui::GetCurrentWindow()->SkipItems) return false;
    const float box = px(BODY_SIZE);
    const float gap = px(6.0f);
    ImFont* f = font(Family::Proportional, BODY_SIZE);
    const ImVec2 label_extent = text_size(label, Family::Proportional, BODY_SIZE);
    // The item covers the box, a gap and the label, and is as tall as the taller of box and text,
    // so the whole span is clickable.
    const ItemFrame item = add_item(label, ImVec2(box + gap + label_extent.x, std::max(box, label_extent.y)));
    if (!item.visible) return false;

    bool hovered = false;
    bool held = false;
    const bool pressed = ImGui::ButtonBehavior(item.bb, item.id, &hovered, &held);
    // The value flips before drawing, so the tick shows the new state in the frame of the click.
    if (pressed) value = !value;

    const WidgetLook look = widget_look(widget_state(hovered, held));
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    // The box is centred vertically in the item when the label is taller.
    const float top = item.bb.Min.y + (item.bb.GetHeight() - box) * 0.5f;
    const ImRect square(ImVec2(item.bb.Min.x, top), ImVec2(item.bb.Min.x + box, top + box));
    draw_frame(draw, square, look, look.fill);
    if (value) {
        // The tick's three points are fractions of the box, so it scales with the body size.
        const ImVec2 tick[] = {square.Min + ImVec2(box * 0.22f, box * 0.52f),
                               square.Min + ImVec2(box * 0.42f, box * 0.72f),
                               square.Min + ImVec2(box * 0.78f, box * 0.28f)};
        draw.AddPolyline(tick, 3, look.foreground.colour.u32(), ImDrawFlags_None, px(look.foreground.width));
    }
    draw.AddText(f, px(BODY_SIZE),
                 ImVec2(square.Max.x + gap, item.bb.Min.y + (item.bb.GetHeight() - label_extent.y) * 0.5f),
                 TEXT_BRIGHT.u32(), begin_of(label), end_of(label));
    return pressed;
}

// Wraps DragFloat so that a mouse drag's value depends only on where it started and where the
// pointer is, a click without a drag opens typing, and typed text reaches value only when typing
// ends. It returns true only on a frame where value was written.
bool numeric_field(const char* id, float& value, float min, float max, const char* format, float speed, float width) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID item = window->GetID(id);
    // Each state slot is hashed with the item's ID as seed, so several fields in one window keep
    // separate state.
    const ImGuiID typing_key = ImHashStr("typing", 0, item);
    const ImGuiID typed_key = ImHashStr("typed", 0, item);
    const ImGuiID start_key = ImHashStr("start-typing", 0, item);

    // was_typing is the typing state saved at the end of the previous frame.
    const bool was_typing = storage.GetBool(typing_key);
    if (storage.GetBool(start_key)) {
        // ImGui opens a drag field's text input for an item that asks for keyboard focus.
        storage.SetBool(start_key, false);
        // The request was stored on the frame the click ended; focusing here makes DragFloat open
        // its text input this frame.
        ImGui::SetKeyboardFocusHere(0);
    }

    bool changed = false;
    float v = value;
    {
        // The field looks recessed through the whole of typing, including the frame the input
        // closes.
        const bool recessed = was_typing || ImGui::TempInputIsActive(item);
        std::optional<ColourScope> fill;
        std::optional<ColourScope> fill_hovered;
        std::optional<ColourScope> fill_active;
        if (recessed) {
            fill.emplace(ImGuiCol_FrameBg, RECESSED_FILL);
            fill_hovered.emplace(ImGuiCol_FrameBgHovered, RECESSED_FILL);
            fill_active.emplace(ImGuiCol_FrameBgActive, RECESSED_FILL);
        }
        const FontScope face(Family::Proportional, BODY_SIZE);
        ImGui::SetNextItemWidth(std::max(width, 1.0f));
        // ImGui counts the drag in the window's pixels.
        changed = ImGui::DragFloat(id, &v, speed / scale(), min, max, format, ImGuiSliderFlags_AlwaysClamp);
    }
    const bool typing = ImGui::TempInputIsActive(item);
    // Only a mouse drag on this field is recomputed; keyboard or gamepad adjustment and typing
    // keep DragFloat's own result.
    if (!typing && g.ActiveId == item && g.ActiveIdSource == ImGuiInputSource_Mouse) {
        // ImGui adds each frame's movement to the value as it finds it: rounding piles
        // up, and a value the host changes under the held field shifts the rest of the
        // drag. The value follows from where the drag started and where the pointer is.
        const ImGuiID from_key = ImHashStr("drag-from", 0, item);
        const ImGuiID x_key = ImHashStr("drag-x", 0, item);
        const ImGuiID rate_key = ImHashStr("drag-rate", 0, item);
        const double per_pixel = static_cast<double>(speed) / static_cast<double>(scale());
        const float x = g.IO.MousePos.x;
        const float rate = drag_rate(g.IO);
        // Matching ImGui's own start of movement at half the drag threshold keeps a plain click
        // from changing the value.
        const bool dragging = ImGui::IsMouseDragPastThreshold(ImGuiMouseButton_Left, g.IO.MouseDragThreshold * 0.5f);
        const auto at = [&](float pointer_x, float at_rate) {
            // from and x are read from storage and fall back to the current value and pointer,
            // which gives zero travel.
            const float from = storage.GetFloat(from_key, value);
            const double travel = (static_cast<double>(pointer_x) - storage.GetFloat(x_key, pointer_x)) * per_pixel;
            return field_drag_value(from, travel * static_cast<double>(at_rate), min, max, format);
        };
        // Activation records the starting value, pointer and rate, on which every later frame of
        // the drag is based.
        if (ImGui::IsItemActivated()) {
            storage.SetFloat(from_key, value);
            storage.SetFloat(x_key, x);
            storage.SetFloat(rate_key, rate);
        } else if (const float was = storage.GetFloat(rate_key, rate); was != rate) {
            // The travel before the change keeps the rate it was made at.
            if (dragging) {
                // The base moves to where the pointer was last frame, with the travel so far
                // worked out at the old rate. Later travel then uses only the new rate.
                const float before = x - g.IO.MouseDelta.x;
                storage.SetFloat(from_key, at(before, was));
                storage.SetFloat(x_key, before);
            }
            storage.SetFloat(rate_key, rate);
        }
        if (dragging) {
            // With speed 0.01 at scale 2, per_pixel is 0.005; 40 pixels of travel with Shift held
            // gives 40 × 0.005 × 10 = 2.0 added to the start.
            v = at(x, rate);
            // DragFloat's own change is replaced, so a host edit during the drag does not shift
            // where the drag ends.
            changed = v != value;
        }
    }

    bool committed = false;
    if (typing) {
        // Hold typed numbers back: the host hears the value once, when the user is done.
        if (changed) storage.SetFloat(typed_key, v);
        else if (!was_typing) storage.SetFloat(typed_key, value);
    } else if (was_typing) {
        // Escape on the frame the input closes cancels; the stored typed value is dropped.
        const bool cancelled = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        // An edit made in the closing frame itself wins over the stored one.
        const float typed = changed ? v : storage.GetFloat(typed_key, value);
        if (!cancelled && typed != value) {
            // Typed text can lie outside the range, so it is clamped on commit.
            value = std::clamp(typed, min, max);
            committed = true;
        }
    } else if (changed) {
        value = v;
        committed = true;
    }
    // Saving the state last lets the next frame tell the closing frame of typing from the rest.
    storage.SetBool(typing_key, typing);

    // A press and release that did not drag asks for typing, like a text field. ImGui's
    // drag fields start moving the value at half the drag threshold.
    const float still = 0.5f * g.IO.MouseDragThreshold;
    // MouseDragMaxDistanceSqr is squared, so it is compared with still squared: a threshold of 6
    // gives still 3, and any press that never moved 3 pixels requests typing.
    if (!typing && !was_typing && ImGui::IsItemDeactivated() && g.IO.MouseDragMaxDistanceSqr[0] < still * still)
        storage.SetBool(start_key, true);

    // Typing counts as pressed, so the border stays lit while the text input has focus.
    const WidgetState state = typing || ImGui::IsItemActive() ? WidgetState::Pressed
                              : ImGui::IsItemHovered()        ? WidgetState::Hovered
                                                              : WidgetState::Idle;
    if (state != WidgetState::Idle) {
        const Stroke border = widget_look(state).border;
        // The border is drawn over DragFloat's own frame, at the item's rectangle.
        stroke_rect(*window->DrawList, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), border.colour,
                    px(CORNER_RADIUS), px(border.width));
    }
    // Drag frames that only moved the value still return true through committed; typing frames
    // return false until typing ends.
    return committed;
}

bool last_item_hovered_or_focused() { return ImGui::IsItemHovered() || nav_focused(); }

void tooltip_for_last_item(std::string_view text) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // The tooltip needs this exact item under the mouse for at least TOOLTIP_DELAY_S, not just any
    // hovered item.
    if (!ImGui::IsItemHovered() || g.HoveredId != ImGui::GetItemID() || g.HoveredIdTimer < TOOLTIP_DELAY_S) return;
    ImGui::BeginTooltip();
    {
        const FontScope face(Family::Proportional, BODY_SIZE);
        // The wrap position is inside the tooltip window, so text wraps at the scaled tooltip
        // width.
        ImGui::PushTextWrapPos(px(TOOLTIP_WRAP_WIDTH));
        ImGui::TextUnformatted(begin_of(text), end_of(text));
        ImGui::PopTextWrapPos();
    }
    ImGui::EndTooltip();
}

Card::Card(ImDrawListSplitter& splitter, float content_width, float min_content_height)
    : splitter_(splitter),
      draw_(ImGui::GetWindowDrawList()),
      outer_min_(ImGui::GetCursorScreenPos()),
      content_min_(outer_min_ + px(ImVec2(MARGIN, MARGIN))),
      content_width_(std::max(content_width, 0.0f)),
      min_content_height_(std::max(min_content_height, 0.0f)) {
    // The outer group makes the whole card one item of the surrounding layout;
    // the inner group measures the content.
    ImGui::BeginGroup();
    // Content draws into channel 1 and the background, painted later in the destructor, goes into
    // channel 0. After the merge, channel 0 lies underneath, so the background sits behind the
    // content though drawn after it.
    splitter_.Split(draw_, 2);
    splitter_.SetCurrentChannel(draw_, 1);
    ImGui::SetCursorScreenPos(content_min_);
    ImGui::BeginGroup();
}

Card::~Card() {
    ImGui::EndGroup();
    // The card is at least min_content_height tall even when its content is shorter.
    const float content_bottom = std::max(ImGui::GetItemRectMax().y, content_min_.y + min_content_height_);
    const float margin = px(MARGIN);
    // The outer box adds one margin on the right and bottom, matching the inset of content_min_ on
    // the left and top.
    const ImVec2 outer_max(content_min_.x + content_width_ + margin, content_bottom + margin);

    splitter_.SetCurrentChannel(draw_, 0);
    gradient_rect(*draw_, outer_min_, outer_max, CARD_TOP, CARD_BOTTOM);
    const float edge = whole_px(1.0f);
    stroke_rect(*draw_, outer_min_, outer_max, EDGE, 0.0f, edge);
    // The highlight runs just inside the border, as wide as it. ImGui centres a
    // line half a pixel in; a wider one moves in by half its extra width.
    const float y = outer_min_.y + edge + (edge - 1.0f) * 0.5f;
    // With edge 1, y is outer_min_.y + 1; with edge 2, it is outer_min_.y + 2.5.
    draw_->AddLine(ImVec2(outer_min_.x + edge, y), ImVec2(outer_max.x - edge, y), white_alpha(16).u32(), edge);
    // The merge must come before the groups close so the card's drawing lands in the window's list
    // in channel order.
    splitter_.Merge(draw_);

    ImGui::SetCursorScreenPos(outer_min_);
    // Rewinding the cursor and adding a dummy of the full card size makes the outer group span the
    // margins as well as the content.
    ImGui::Dummy(outer_max - outer_min_);
    ImGui::EndGroup();
}

// An outer width narrower than two margins gives 0, not a negative width.
float Card::content_width_for(float outer_width) { return std::max(outer_width - 2.0f * px(MARGIN), 0.0f); }

// x_ starts at the anchor and moves away from it as items are placed.
Row::Row(ImVec2 anchor, float height, Direction direction) noexcept
    : anchor_(anchor), height_(height), direction_(direction), x_(anchor.x) {}

ImVec2 Row::place(ImVec2 size) {
    // The first item sits on the anchor; later ones leave ItemSpacing.x, plus any extra gap_ that
    // applies only to this one placement.
    const float gap = (first_ ? 0.0f : ImGui::GetStyle().ItemSpacing.x) + gap_;
    gap_ = 0.0f;
    first_ = false;
    // Items are centred in the row height and rounded to whole pixels: height 30 with a 20-tall
    // item puts it anchor.y + 5.
    const float y = IM_FLOOR(anchor_.y + (height_ - size.y) * 0.5f + 0.5f);
    ImVec2 pos;
    if (direction_ == Direction::LeftToRight) {
        pos = ImVec2(x_ + gap, y);
        x_ = pos.x + size.x;
    } else {
        // Right to left, the item ends gap short of x_, and x_ becomes its left edge; from an
        // anchor at 760, a first item 50 wide spans 710 to 760.
        pos = ImVec2(x_ - gap - size.x, y);
        x_ = pos.x;
    }
    // The cursor is moved so the next ImGui item draws at the placed position.
    ImGui::SetCursorScreenPos(pos);
    return pos;
}

}  // namespace common::ui
