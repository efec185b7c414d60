#pragma once
// Tarvo's own controls: the title row across the top (title, page switch,
// pitch source, bypass) and the controls card (note value, harmonic, knobs,
// semitone snap).

#include <tarvo/ui/editor_ui_state.hpp>

#include <tarvo/core/settings.hpp>
#include <tarvo/model/tarvo_param_table.hpp>

#include <common/ui/knob.hpp>
#include <common/ui/widgets.hpp>

#include <span>
#include <string_view>

namespace tarvo {

// A knob over a float parameter. Its name, range, reset value and unit are the
// parameter's own; the rest is how the editor presents it.
struct KnobControl {
    ParamField field;
    std::string_view help;
    bool advanced_only;
    common::ui::NumberFormat format = common::ui::one_decimal_format(param_info(field).unit);

    constexpr const ParamInfo& param() const noexcept { return param_info(field); }
    constexpr std::string_view name() const noexcept { return param().name; }
    constexpr common::ui::KnobRange range() const noexcept { return {param().min, param().max, param().def}; }
};

// Every knob in column order.
std::span<const KnobControl> knob_controls() noexcept;
bool knob_shown(const KnobControl& knob, Page page) noexcept;
std::size_t knob_columns(Page page) noexcept;

inline constexpr float KNOB_SIZE = 72.0f;  // logical
inline constexpr std::string_view RATE_HELP =
    "One beat cycle of the chosen harmonic lasts this note value, on every note.";
inline constexpr std::string_view HARMONIC_HELP =
    "This harmonic beats at Rate. Harmonic n beats n/this times as fast. Pick the harmonic you hear the movement on.";
inline constexpr std::string_view HOST_TIMING_HELP =
    "Where the host's song position belongs. AUTO takes the output's in Ardour, Mixbus and Qtractor and the input's "
    "elsewhere. If the beat sits one latency late, pick OUTPUT.";
inline constexpr std::string_view SNAP_HELP =
    "Round the detected pitch. Off keeps the copy's jumps on the real period, which is seamless on detuned patches.";

// One line at the cursor, `width` wide; changes `page`, `source`, `pitch` and `bypass`.
void title_row(EditorUiState& ui_state, Settings& edited, float width);

// The controls card, `width` wide at the cursor; changes the controls and `help_text`.
void controls_card(EditorUiState& ui_state, Settings& edited, float width, ImDrawListSplitter& splitter);

}  // namespace tarvo
