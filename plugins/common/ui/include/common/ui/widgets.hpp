#pragma once
// The family's building blocks on top of ImGui: text in a given face, size and
// colour, headings, read-out pairs, cards, rows with vertically centred items,
// selectable labels, buttons, a checkbox, a numeric field and tooltips.
//
// Lengths are in the window's pixels and text sizes nominal (scale.hpp).
//
// Every Push has its Pop in the same function or in a scope object's
// destructor, so no path through a widget can leave ImGui's stacks unbalanced
// (an unbalanced stack is an assertion, and an assertion takes the host down).

#include <common/ui/fonts.hpp>
#include <common/ui/palette.hpp>
#include <common/ui/scale.hpp>
#include <common/ui/theme.hpp>

#include <imgui.h>

#include <array>
#include <cstddef>
#include <string_view>

namespace common::ui {

class FontScope {
public:
    explicit FontScope(ImFont* font) { ImGui::PushFont(font); }
    FontScope(Family family, float size) : FontScope(font(family, size)) {}
    ~FontScope() { ImGui::PopFont(); }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;
};

class ColourScope {
public:
    ColourScope(ImGuiCol slot, Rgba colour) { ImGui::PushStyleColor(slot, colour.u32()); }
    ~ColourScope() { ImGui::PopStyleColor(); }
    ColourScope(const ColourScope&) = delete;
    ColourScope& operator=(const ColourScope&) = delete;
};

class StyleVarScope {
public:
    StyleVarScope(ImGuiStyleVar var, float value) { ImGui::PushStyleVar(var, value); }
    StyleVarScope(ImGuiStyleVar var, ImVec2 value) { ImGui::PushStyleVar(var, value); }
    ~StyleVarScope() { ImGui::PopStyleVar(); }
    StyleVarScope(const StyleVarScope&) = delete;
    StyleVarScope& operator=(const StyleVarScope&) = delete;
};

class IdScope {
public:
    explicit IdScope(std::string_view id) { ImGui::PushID(id.data(), id.data() + id.size()); }
    explicit IdScope(int id) { ImGui::PushID(id); }
    ~IdScope() { ImGui::PopID(); }
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;
};

ImVec2 text_size(std::string_view text, Family family, float size);

// Moves the layout down by exactly `pixels` on top of ImGui's item spacing.
void vspace(float pixels);

void text(std::string_view text, Family family, float size, Rgba colour);
// Wraps at `wrap_width` pixels from the cursor.
void wrapped_text(std::string_view text, Family family, float size, Rgba colour, float wrap_width);

// A heading over a group of controls or a read-out: 11 px, dim.
void section_heading(std::string_view heading);
// A heading, under it a monospace value in `colour`, then 10 px (logical) of space.
void readout_pair(std::string_view heading, std::string_view value, Rgba colour);

// An item `width` wide and `spacing` high with a one-pixel (logical) EDGE line across its middle.
void horizontal_separator(float spacing, float width);
// An item `spacing` wide and `height` high with a one-pixel (logical) EDGE line down its middle.
void vertical_separator(float spacing, float height);

// Text plus the button margin on every side.
ImVec2 selectable_size(std::string_view label, float size);
ImVec2 button_size(std::string_view label, float size);

// A label that is selected or not; true when pressed (click or keyboard
// activation). With `exact_size` the label takes exactly that size and centres
// its text.
bool selectable_label(std::string_view label, bool selected, float size, ImVec2 exact_size = ImVec2(0, 0));
bool button(std::string_view label, float size, Rgba text_colour = TEXT_BRIGHT);
bool checkbox(std::string_view label, bool& value);

// The numeric field's printf format for a parameter's unit: the number to one
// decimal, then the unit as the parameter writes it (" %", " Hz", "\u00b0"),
// so the field and the host show the same unit. A percent sign is doubled for
// printf. Meant for constexpr tables: a unit too long for the buffer does not
// compile there.
struct NumberFormat {
    std::array<char, 24> text{};
    constexpr const char* c_str() const noexcept { return text.data(); }
};

constexpr NumberFormat one_decimal_format(std::string_view unit) noexcept {
    NumberFormat format;
    std::size_t n = 0;
    for (const char c : std::string_view("%.1f")) format.text[n++] = c;
    for (const char c : unit) {
        if (c == '%') format.text[n++] = '%';
        format.text[n++] = c;
    }
    format.text[n] = '\0';
    return format;
}

// ImGui's numeric drag field in the family's looks. A drag changes the value by
// `speed` per logical pixel, the same hand movement at every scale; a click without a drag lets the user type, and a
// typed value reaches `value` once, when typing ends, not at every keystroke.
bool numeric_field(const char* id, float& value, float min, float max, const char* format, float speed, float width);

// The last item is under the pointer, or has keyboard focus shown by navigation.
bool last_item_hovered_or_focused();
// Shows `text` next to the last item once the pointer has rested on it.
void tooltip_for_last_item(std::string_view text);

// A frame with a 14 px margin, a 1 px EDGE border (logical) and a CARD_TOP to
// CARD_BOTTOM gradient behind its content. The content is laid out by the
// caller between construction and destruction; the gradient goes into a
// draw-list channel reserved before the content, so it lies behind it though
// it is painted once the content's size is known.
class Card {
public:
    static constexpr float MARGIN = 14.0f;  // logical

    // `content_width` is exact; the content is at least `min_content_height` high.
    Card(ImDrawListSplitter& splitter, float content_width, float min_content_height = 0.0f);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    ImVec2 content_min() const noexcept { return content_min_; }
    float content_width() const noexcept { return content_width_; }

    // Width of a card's content when the whole card is `outer_width` wide.
    static float content_width_for(float outer_width);

private:
    ImDrawListSplitter& splitter_;
    ImDrawList* draw_;
    ImVec2 outer_min_;
    ImVec2 content_min_;
    float content_width_;
    float min_content_height_;
};

// Items on one horizontal line, each centred vertically in the row's height
// and separated by ImGui's item spacing. A right-to-left row starts at its
// right edge and places each item left of the previous one.
class Row {
public:
    enum class Direction : std::uint8_t { LeftToRight, RightToLeft };

    // `anchor`: the row's top-left corner, or its top-right for RightToLeft.
    Row(ImVec2 anchor, float height, Direction direction = Direction::LeftToRight) noexcept;

    // Moves ImGui's cursor to where the next item of `size` goes.
    ImVec2 place(ImVec2 size);
    // Extra space before the next item.
    void space(float pixels) noexcept { gap_ += pixels; }
    float height() const noexcept { return height_; }
    Direction direction() const noexcept { return direction_; }
    // The x the row has reached: the right end of the last item (left end for RightToLeft).
    float reached() const noexcept { return x_; }

private:
    ImVec2 anchor_;
    float height_;
    Direction direction_;
    float x_;
    float gap_ = 0.0f;
    bool first_ = true;
};

}  // namespace common::ui
