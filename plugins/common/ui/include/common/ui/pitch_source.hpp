#pragma once
// Where the note comes from: the AUDIO / MIDI / NOTE choice, the detail button
// and its popup with the key lock, the root picker and bend following, and the
// one-line summary the read-outs print.

#include <common/ui/widgets.hpp>

#include <common/dsp/notes.hpp>
#include <common/dsp/tracker/tracker_types.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace common::ui {

// "detecting pitch", "detecting pitch, key A minor", "following MIDI", "fixed on F1".
std::string pitch_status_text(common::dsp::Source source, const common::dsp::Pitch& pitch);

// The detail button's caption; none for MIDI, which has no details.
std::optional<std::string> detail_caption(common::dsp::Source source, const common::dsp::Pitch& pitch);
std::string_view detail_tooltip(common::dsp::Source source) noexcept;

inline constexpr float DETAIL_POPUP_MIN_WIDTH = 220.0f;  // logical
inline constexpr float SOURCE_LABEL_SIZE = 13.0f;

// Height the panel's items need in a row, in pixels.
float pitch_source_height();

// Draws the panel into a right-to-left row: detail button, NOTE, MIDI, AUDIO,
// heading, so they read left to right as heading, AUDIO, MIDI, NOTE, button.
// Changes `source` and `pitch` in place; the detail popup opens below the button.
void pitch_source_panel(Row& row, common::dsp::Source& source, common::dsp::Pitch& pitch);

}  // namespace common::ui
