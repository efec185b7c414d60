/*
 * Converts between MIDI note numbers and note names; numbers outside 0 to 127 are clamped before
 * naming.
 */
#include <tarvo/model/tarvo_param_table.hpp>

#include <algorithm>

namespace tarvo {

std::string note_to_text(std::int32_t note) {
    return common::dsp::note_name(static_cast<std::uint8_t>(std::clamp(note, 0, 127)));
}

std::optional<std::int32_t> note_from_text(std::string_view text) {
    const auto note = common::dsp::parse_note_name(text);
    if (!note) return std::nullopt;
    return *note;
}

}  // namespace tarvo
