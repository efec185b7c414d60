#pragma once
// Picks a root note: twelve note buttons for the pitch class and, optionally,
// an octave row. The root always stays within C0..C5 (12..72).

#include <common/dsp/notes.hpp>

#include <cstdint>

namespace common::ui {

inline constexpr float NOTE_BUTTON_WIDTH = 30.0f;  // logical
inline constexpr float NOTE_BUTTON_HEIGHT = 22.0f;

// The root after pressing the note button of pitch class `index` (0 = C):
// same octave, raised to at least C0 and lowered to at most C5.
std::uint8_t press_note(std::uint8_t root, int index) noexcept;
// One octave down when the root is above B0, else unchanged.
std::uint8_t press_octave_down(std::uint8_t root) noexcept;
// One octave up when that stays at or below C5, else unchanged.
std::uint8_t press_octave_up(std::uint8_t root) noexcept;
// root div 12 - 1: the octave number in the note's name.
int octave_of(std::uint8_t root) noexcept;

// Draws the picker for `pitch.root`; true when a press changed it.
bool note_picker(common::dsp::Pitch& pitch, bool with_octave_row);

}  // namespace common::ui
