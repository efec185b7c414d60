/*
 * Draws the plugin's own controls with ImGui: a title row and a controls card. Most rows are
 * placed by hand with `common::ui::Row`, then closed with a dummy item so that ImGui's layout
 * continues below them. Widgets write straight into the `Settings` being edited, while page, host
 * timing and help text go to `EditorUiState`. The knob table and the harmonic labels are built at
 * compile time. Every interactive item is reported to the layout probe by a name prefix plus its
 * label. Help text is assigned from hover or focus as items are drawn, so the last writer in a
 * frame wins.
 */
#include "main_panel.hpp"

#include <common/ui/fonts.hpp>
#include <common/ui/layout_probe.hpp>
#include <common/ui/pitch_source.hpp>
#include <common/ui/widgets.hpp>

#include <plugfw/gui/editor_keys.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

namespace tarvo {
namespace {

using common::ui::Family;

// Knobs in column order. The bool marks advanced-only knobs: phase and gate show only on the
// Advanced page.
constexpr auto KNOBS = std::to_array<KnobControl>({
    {ParamField::Depth, "Level of the detuned copy. 100 % beats down to full nulls; 0 % is the dry bass.", false},
    {ParamField::LowCut,
     "No copy below this frequency: the sub does not beat and keeps its level. Under 20 Hz the cut is off.", false},
    {ParamField::Width,
     "Moves the right channel's beat against the left. 100 %: one side peaks while the other nulls. Check the mono "
     "sum.",
     false},
    {ParamField::Phase, "Where the beat peaks. 0\u00b0 puts the peak of the chosen harmonic on the beat.", true},
    {ParamField::Gate, "Input level that counts as a note. Raise it if tails retrigger.", true},
    {ParamField::Output, "Output trim.", false},
});
// Checked at compile time, so a knob can't be pointed at a stepped parameter by mistake.
static_assert(std::ranges::all_of(KNOBS,
                                  [](const KnobControl& k) { return k.param().kind == plugfw::ParamKind::Float; }),
              "a knob turns a float parameter");

// One entry of the page switch in the title row: its label, the page it selects and its tooltip.
struct PageChoice {
    std::string_view label;
    Page page;
    std::string_view tooltip;
};
constexpr std::array<PageChoice, 2> PAGES = {{
    {"MAIN", Page::Main, "The controls that matter for a first result."},
    {"ADVANCED", Page::Advanced, "Every control, for fine tuning."},
}};

constexpr std::string_view TITLE = "TARVO";
constexpr std::string_view SUBTITLE = "TEMPO-LOCKED BEATING";
constexpr std::string_view BYPASS_TOOLTIP = "Crossfade to the delayed dry signal.";
// Text sizes are nominal and passed to the font helpers; lengths go through px() when used.
constexpr float TITLE_SIZE = 26.0f;
constexpr float SUBTITLE_SIZE = 12.0f;
constexpr float PAGE_LABEL_SIZE = 12.0f;
constexpr float CONTROL_LABEL_SIZE = 13.0f;
// Lengths are logical (px() them); text sizes nominal.
const ImVec2 ACCENT_BAR{4.0f, 26.0f};
constexpr float HEADING_GAP = 6.0f;  // between a heading and its first choice
constexpr float GROUP_GAP = 18.0f;   // between the rate choices and the harmonic heading

// The rate row offers the parameter's choices, the harmonic row every value of its range.
constexpr const ParamInfo& RATE = param_info(ParamField::Rate);
constexpr const ParamInfo& HARMONIC = param_info(ParamField::Harmonic);

// A harmonic's label: its number as text.
struct NumberLabel {
    // Up to four characters, not null-terminated; `size` tells how many are valid.
    std::array<char, 4> digits{};
    std::size_t size = 0;
    constexpr std::string_view text() const noexcept { return {digits.data(), size}; }
};

// Writes digits least significant first, then copies them back reversed. For 12, `reversed` gets
// '2','1', size becomes 2 and `digits` reads "12". The do-while makes 0 produce "0" rather than an
// empty label.
constexpr NumberLabel number_label(std::uint32_t n) noexcept {
    std::array<char, 4> reversed{};
    NumberLabel label;
    do {
        reversed[label.size++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (std::size_t i = 0; i < label.size; ++i) label.digits[i] = reversed[label.size - 1 - i];
    return label;
}

// Built once at compile time: one label per integer from HARMONIC.min to HARMONIC.max inclusive,
// so index i is harmonic min + i.
constexpr auto HARMONIC_LABELS = [] {
    std::array<NumberLabel, static_cast<std::size_t>(HARMONIC.max - HARMONIC.min) + 1> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i)
        labels[i] = number_label(static_cast<std::uint32_t>(HARMONIC.min) + static_cast<std::uint32_t>(i));
    return labels;
}();

// Horizontal padding of the rate and harmonic choices: the usual padding wherever the row fits
// the card, narrower when the window is near its minimum width, so that the last harmonic
// stays on screen and clickable.
float choice_padding(float content_width) {
    // Sums every width in the row that doesn't depend on padding: both headings, their gaps, the
    // group gap and every rate and harmonic label.
    float fixed = common::ui::text_size("RATE", Family::Proportional, common::ui::HEADING_SIZE).x +
                  common::ui::text_size("ON HARMONIC", Family::Proportional, common::ui::HEADING_SIZE).x +
                  2.0f * common::ui::px(HEADING_GAP) + common::ui::px(GROUP_GAP);
    // Counts the labels of both groups; each label takes padding on both sides.
    std::size_t labels = 0;
    for (const plugfw::ChoiceVariant& choice : RATE.variants) {
        fixed += common::ui::text_size(choice.name, Family::Proportional, CONTROL_LABEL_SIZE).x;
        ++labels;
    }
    for (const NumberLabel& label : HARMONIC_LABELS) {
        fixed += common::ui::text_size(label.text(), Family::Proportional, CONTROL_LABEL_SIZE).x;
        ++labels;
    }
    fixed += static_cast<float>(labels + 1) * ImGui::GetStyle().ItemSpacing.x;  // two headings, labels - 1 + 2 gaps
    // The leftover width is shared between both sides of each label. For example, 600 px of
    // content, 500 px fixed and 17 labels give 100 / 34, about 2.9 px each side. A negative
    // result, when the row overflows, clamps to zero, and the result never exceeds the usual
    // button padding.
    const float room = (content_width - fixed) / (2.0f * static_cast<float>(labels));
    return std::clamp(room, 0.0f, common::ui::px(common::ui::BUTTON_PADDING.x));
}

// The label's text plus the given horizontal padding on each side; vertical padding is always the
// usual button padding.
ImVec2 choice_size(std::string_view label, float padding_x) {
    return common::ui::text_size(label, Family::Proportional, CONTROL_LABEL_SIZE) +
           ImVec2(2.0f * padding_x, 2.0f * common::ui::px(common::ui::BUTTON_PADDING.y));
}

// Ends a hand-placed row: one item of the row's size moves the layout below it.
void close_row(ImVec2 origin, float width, float height) {
    // Items in a hand-placed row were positioned with SetCursorScreenPos, which doesn't extend the
    // layout. Going back to the origin and adding one Dummy of the row's size does that, so the
    // next item starts below the row. A negative width is raised to zero.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(std::max(width, 0.0f), height));
}

// One knob column, centred in `width`: the knob, its name under it, and a numeric field under
// that. The knob and the field both edit the local `value`, which is stored back into `edited`
// only at the end. That way a drag on the knob shows in the field in the same frame, and the
// field's edit is not overwritten by the knob's.
void knob_column(EditorUiState& ui_state, Settings& edited, const KnobControl& control, ImVec2 top_left, float width) {
    // Scopes the ids by the parameter's name, so "knob" and "##field" are unique in every column.
    const common::ui::IdScope scope(control.name());
    const common::ui::KnobRange range = control.range();
    float value = control.param().load(edited);
    const float centre_x = top_left.x + width * 0.5f;

    const float knob_size = common::ui::px(KNOB_SIZE);
    ImGui::SetCursorScreenPos(ImVec2(IM_FLOOR(centre_x - knob_size * 0.5f), top_left.y));
    const common::ui::KnobResponse knob = common::ui::knob("knob", value, range, knob_size, common::ui::ACCENT);
    common::ui::probe_last_item("knob:", control.name());
    // Hover or focus shows this knob's help; anything drawn later in the frame can still replace
    // it.
    if (knob.hovered || knob.focused) ui_state.help_text = control.help;
    // The keys a focused knob reads are the editor's; every other key stays the host's (Space
    // plays even with a knob focused). Shift needs no claim: its state comes with each key.
    if (knob.focused) {
        for (const ImGuiKey key :
             {ImGuiKey_UpArrow, ImGuiKey_DownArrow, ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_Escape})
            plugfw::gui::claim_key(key);
    }

    // KNOB_SIZE is 72, so the name is drawn at 12; the larger size applies only to knobs over 100.
    const float name_size = KNOB_SIZE > 100.0f ? 14.0f : 12.0f;
    const ImVec2 name_extent = common::ui::text_size(control.name(), Family::Proportional, name_size);
    // Centres the name horizontally while keeping the y the cursor reached after the knob.
    ImGui::SetCursorScreenPos(ImVec2(IM_FLOOR(centre_x - name_extent.x * 0.5f), ImGui::GetCursorScreenPos().y));
    common::ui::text(control.name(), Family::Proportional, name_size, common::ui::TEXT_DIM);
    common::ui::probe_last_item("name:", control.name());

    // The field is as wide as the number it shows, like a button around its text.
    char shown[32];
    // The current value formatted as the field will show it, cut at 31 characters, used only to
    // measure width.
    std::snprintf(shown, sizeof(shown), control.format.c_str(), static_cast<double>(value));
    const float min_field_width = common::ui::px(40.0f);
    // Text width plus button padding, kept between 40 logical px and the column width; a column
    // narrower than 40 px still gets a 40 px field.
    const float field_width = std::clamp(common::ui::text_size(shown, Family::Proportional, common::ui::BODY_SIZE).x +
                                             2.0f * common::ui::px(common::ui::BUTTON_PADDING.x),
                                         min_field_width, std::max(width, min_field_width));
    ImGui::SetCursorScreenPos(ImVec2(IM_FLOOR(centre_x - field_width * 0.5f), ImGui::GetCursorScreenPos().y));
    common::ui::numeric_field("##field", value, range.min, range.max, control.format.c_str(), 0.1f, field_width);
    common::ui::probe_last_item("field:", control.name());
    // Writes back whatever the knob or the field changed this frame.
    control.param().store(edited, value);
}

}  // namespace

// Exposes the knob table to other code, in column order.
std::span<const KnobControl> knob_controls() noexcept { return KNOBS; }

// The Advanced page shows every knob; the Main page hides those marked advanced-only.
bool knob_shown(const KnobControl& knob, Page page) noexcept { return page == Page::Advanced || !knob.advanced_only; }

// With the current table, Main gives 4 columns (depth, low cut, width, output) and Advanced gives
// 6.
std::size_t knob_columns(Page page) noexcept {
    return static_cast<std::size_t>(
        std::count_if(KNOBS.begin(), KNOBS.end(), [page](const KnobControl& k) { return knob_shown(k, page); }));
}

// The left side flows left to right: accent bar, title, subtitle and page switch. The right side
// flows right to left from the far edge: bypass, a separator and the pitch source panel. Both
// sides share one height, the tallest of their parts, so everything lines up on one line.
void title_row(EditorUiState& ui_state, Settings& edited, float width) {
    const common::ui::IdScope scope("title");
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 accent_bar = common::ui::px(ACCENT_BAR);
    const float height =
        std::max({accent_bar.y, common::ui::text_size(TITLE, Family::Medium, TITLE_SIZE).y,
                  common::ui::selectable_size("BYPASS", CONTROL_LABEL_SIZE).y, common::ui::pitch_source_height()});

    common::ui::Row left(origin, height);
    const ImVec2 bar = left.place(accent_bar);
    // The Dummy reserves the bar's space as an item; the bar itself is drawn as a filled rectangle
    // at the placed position.
    ImGui::Dummy(accent_bar);
    ImGui::GetWindowDrawList()->AddRectFilled(bar, bar + accent_bar, common::ui::ACCENT.u32(), common::ui::px(1.0f));

    left.place(common::ui::text_size(TITLE, Family::Medium, TITLE_SIZE));
    common::ui::text(TITLE, Family::Medium, TITLE_SIZE, common::ui::TEXT_BRIGHT);
    left.place(common::ui::text_size(SUBTITLE, Family::Proportional, SUBTITLE_SIZE));
    common::ui::text(SUBTITLE, Family::Proportional, SUBTITLE_SIZE, common::ui::TEXT_DIM);

    left.space(common::ui::px(14.0f));
    for (const PageChoice& choice : PAGES) {
        left.place(common::ui::selectable_size(choice.label, PAGE_LABEL_SIZE));
        // The button shows selected for the current page; a click switches `ui_state.page` and
        // leaves `edited` unchanged.
        if (common::ui::selectable_label(choice.label, ui_state.page == choice.page, PAGE_LABEL_SIZE))
            ui_state.page = choice.page;
        common::ui::probe_last_item("page:", choice.label);
        common::ui::tooltip_for_last_item(choice.tooltip);
    }

    common::ui::Row right(ImVec2(origin.x + width, origin.y), height, common::ui::Row::Direction::RightToLeft);
    right.place(common::ui::selectable_size("BYPASS", CONTROL_LABEL_SIZE));
    // A click flips bypass; its edit is found later by comparing settings, not sent from here.
    if (common::ui::selectable_label("BYPASS", edited.bypass, CONTROL_LABEL_SIZE)) edited.bypass = !edited.bypass;
    common::ui::probe_last_item("bypass");
    common::ui::tooltip_for_last_item(BYPASS_TOOLTIP);
    right.place(ImVec2(common::ui::px(6.0f), height));
    common::ui::vertical_separator(common::ui::px(6.0f), height);
    common::ui::pitch_source_panel(right, edited.source, edited.pitch);

    // Sized to the full width, so the layout continues under the whole title row.
    close_row(origin, width, height);
}

// The card wraps the rate and harmonic row, a separator, the knob row and, on the Advanced page
// only, a snap and host timing row. Widths inside use the card's content width, not `width`.
void controls_card(EditorUiState& ui_state, Settings& edited, float width, ImDrawListSplitter& splitter) {
    const common::ui::IdScope scope("controls");
    const common::ui::Card card(splitter, common::ui::Card::content_width_for(width));
    const float content_width = card.content_width();

    // Note value and harmonic.
    {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        // Measured from a sample label; choice_size gives every choice this same vertical padding,
        // so they all fit the height.
        const float height = common::ui::selectable_size("1/4", CONTROL_LABEL_SIZE).y;
        // Computed once per frame and shared by all rate and harmonic choices.
        const float padding = choice_padding(content_width);
        common::ui::Row row(origin, height);
        row.place(common::ui::text_size("RATE", Family::Proportional, common::ui::HEADING_SIZE));
        common::ui::section_heading("RATE");
        row.space(common::ui::px(HEADING_GAP));
        bool rate_help = false;
        for (std::size_t i = 0; i < RATE.variants.size(); ++i) {
            const std::string_view name = RATE.variants[i].name;
            const auto index = static_cast<float>(i);
            const ImVec2 size = choice_size(name, padding);
            row.place(size);
            // The rate loads as a float choice index; the exact comparison holds because both
            // sides are small whole numbers. A click stores the index as a float.
            if (common::ui::selectable_label(name, RATE.load(edited) == index, CONTROL_LABEL_SIZE, size))
                RATE.store(edited, index);
            common::ui::probe_last_item("rate:", name);
            // Accumulated over all rate choices, so the help shows while any one of them is
            // hovered or focused.
            rate_help = rate_help || common::ui::last_item_hovered_or_focused();
        }
        row.space(common::ui::px(GROUP_GAP));
        row.place(common::ui::text_size("ON HARMONIC", Family::Proportional, common::ui::HEADING_SIZE));
        common::ui::section_heading("ON HARMONIC");
        row.space(common::ui::px(HEADING_GAP));
        bool harmonic_help = false;
        // Keeps harmonic ids apart from rate ids, in case a harmonic's number matches a rate
        // label's text.
        const common::ui::IdScope harmonics("harmonic");
        for (std::size_t i = 0; i < HARMONIC_LABELS.size(); ++i) {
            const std::string_view label = HARMONIC_LABELS[i].text();
            // Matches HARMONIC_LABELS: index i is harmonic min + i, and that is the value stored
            // on click.
            const float harmonic = HARMONIC.min + static_cast<float>(i);
            const ImVec2 size = choice_size(label, padding);
            row.place(size);
            if (common::ui::selectable_label(label, HARMONIC.load(edited) == harmonic, CONTROL_LABEL_SIZE, size))
                HARMONIC.store(edited, harmonic);
            common::ui::probe_last_item("harmonic:", label);
            harmonic_help = harmonic_help || common::ui::last_item_hovered_or_focused();
        }
        // Set after both loops; if both groups report, the harmonic help wins because it is
        // assigned last.
        if (rate_help) ui_state.help_text = RATE_HELP;
        if (harmonic_help) ui_state.help_text = HARMONIC_HELP;
        // Width up to the last choice placed, which may be less than the card when padding left
        // room over.
        close_row(origin, row.reached() - origin.x, height);
    }

    common::ui::vspace(common::ui::px(8.0f));
    common::ui::horizontal_separator(common::ui::px(6.0f), content_width);

    // The knob row: equal columns with the style's spacing between them.
    {
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const auto columns = static_cast<float>(knob_columns(ui_state.page));
        // Equal columns after the gaps: 600 px of content, 8 px spacing and 4 columns give (600 -
        // 24) / 4 = 144 px. The width never drops below 1 px.
        const float column_width = std::max((content_width - spacing * (columns - 1.0f)) / columns, 1.0f);
        float x = origin.x;
        float bottom = origin.y;
        for (const KnobControl& control : KNOBS) {
            if (!knob_shown(control, ui_state.page)) continue;
            knob_column(ui_state, edited, control, ImVec2(x, origin.y), column_width);
            // The last item of a column is its numeric field, so this tracks the lowest field
            // across the row.
            bottom = std::max(bottom, ImGui::GetItemRectMax().y);
            x += column_width + spacing;
        }
        // Gives the row its tallest column's height, so the next item starts below every field.
        close_row(origin, content_width, bottom - origin.y);
    }

    // Snap is a parameter in `edited`. Host timing is kept in `ui_state`, so choosing it sends no
    // parameter edit.
    if (ui_state.page == Page::Advanced) {
        common::ui::vspace(common::ui::px(4.0f));
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float height = common::ui::selectable_size("SNAP TO SEMITONE", CONTROL_LABEL_SIZE).y;
        common::ui::Row row(origin, height);
        row.place(common::ui::selectable_size("SNAP TO SEMITONE", CONTROL_LABEL_SIZE));
        if (common::ui::selectable_label("SNAP TO SEMITONE", edited.snap, CONTROL_LABEL_SIZE))
            edited.snap = !edited.snap;
        common::ui::probe_last_item("snap");
        if (common::ui::last_item_hovered_or_focused()) ui_state.help_text = SNAP_HELP;

        row.space(common::ui::px(GROUP_GAP));
        row.place(common::ui::text_size("HOST TIMING", Family::Proportional, common::ui::HEADING_SIZE));
        common::ui::section_heading("HOST TIMING");
        row.space(common::ui::px(HEADING_GAP));
        bool timing_help = false;
        // Offered in this fixed order; the label text comes from host_timing_label.
        for (const HostTiming timing : {HostTiming::Auto, HostTiming::Input, HostTiming::Output}) {
            const std::string_view label = host_timing_label(timing);
            row.place(common::ui::selectable_size(label, CONTROL_LABEL_SIZE));
            if (common::ui::selectable_label(label, ui_state.host_timing == timing, CONTROL_LABEL_SIZE))
                ui_state.host_timing = timing;
            common::ui::probe_last_item("host timing:", label);
            timing_help = timing_help || common::ui::last_item_hovered_or_focused();
        }
        if (timing_help) ui_state.help_text = HOST_TIMING_HELP;
        close_row(origin, row.reached() - origin.x, height);
    }
}

}  // namespace tarvo
