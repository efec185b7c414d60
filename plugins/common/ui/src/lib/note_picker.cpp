/*
 * Draws a root-note picker: twelve selectable note buttons in two rows of six for the pitch class,
 * and, when asked, a hand-placed row with octave down and up buttons, the octave number and the
 * full note name. Each press goes through the press_ helpers, which keep the root between ROOT_MIN
 * and ROOT_MAX. Each item's rectangle goes to the layout probe under a "note:" or "octave:" key.
 */
#include "note_picker.hpp"

#include <common/ui/layout_probe.hpp>
#include <common/ui/widgets.hpp>

#include <algorithm>
#include <string>

namespace common::ui {

// `base` is the C of the root's octave. From A2 (45), pressing C gives 36 + 0 = 36; from C5 (72),
// pressing D gives 74, which is clamped to 72.
std::uint8_t press_note(std::uint8_t root, int index) noexcept {
    const int base = root - root % 12;
    return static_cast<std::uint8_t>(std::clamp(base + index, int{common::dsp::ROOT_MIN}, int{common::dsp::ROOT_MAX}));
}

// Above ROOT_MIN + 11 means at least ROOT_MIN + 12, so the result never drops below ROOT_MIN.
std::uint8_t press_octave_down(std::uint8_t root) noexcept {
    return root > common::dsp::ROOT_MIN + 11 ? static_cast<std::uint8_t>(root - 12) : root;
}

std::uint8_t press_octave_up(std::uint8_t root) noexcept {
    return root + 12 <= common::dsp::ROOT_MAX ? static_cast<std::uint8_t>(root + 12) : root;
}

// For 29: 29 / 12 = 2, minus one gives octave 1.
int octave_of(std::uint8_t root) noexcept { return root / 12 - 1; }

bool note_picker(common::dsp::Pitch& pitch, bool with_octave_row) {
    const IdScope scope("note-picker");
    const std::uint8_t before = pitch.root;

    // The button for the current pitch class is drawn selected.
    const int pc = pitch.root % 12;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 6; ++col) {
            const int index = row * 6 + col;
            // Column 0 starts a new line; SameLine keeps columns 1 to 5 on its row.
            if (col > 0) ImGui::SameLine();
            const std::string_view name = common::dsp::SHARP_NAMES[static_cast<std::size_t>(index)];
            if (selectable_label(name, index == pc, BODY_SIZE, px(ImVec2(NOTE_BUTTON_WIDTH, NOTE_BUTTON_HEIGHT))))
                pitch.root = press_note(pitch.root, index);
            probe_last_item("note:", name);
        }
    }

    if (with_octave_row) {
        constexpr std::string_view minus = "\u2212";
        const float height = std::max(button_size(minus, BODY_SIZE).y, px(HEADING_SIZE));
        // The row gets the starting position and the height, and each item's size goes to
        // row.place before the item is drawn.
        Row row(ImGui::GetCursorScreenPos(), height);
        const ImVec2 origin = ImGui::GetCursorScreenPos();

        row.place(text_size("OCTAVE", Family::Proportional, HEADING_SIZE));
        section_heading("OCTAVE");

        row.place(button_size(minus, BODY_SIZE));
        if (button(minus, BODY_SIZE)) pitch.root = press_octave_down(pitch.root);
        probe_last_item("octave:down");

        const std::string octave = std::to_string(octave_of(pitch.root));
        row.place(text_size(octave, Family::Monospace, MONOSPACE_SIZE));
        text(octave, Family::Monospace, MONOSPACE_SIZE, TEXT_BRIGHT);

        row.place(button_size("+", BODY_SIZE));
        if (button("+", BODY_SIZE)) pitch.root = press_octave_up(pitch.root);
        probe_last_item("octave:up");

        const std::string name = common::dsp::note_name(pitch.root);
        row.place(text_size(name, Family::Proportional, BODY_SIZE));
        text(name, Family::Proportional, BODY_SIZE, ACCENT);

        // The row's items were placed by hand; one item the row's size moves the layout on.
        ImGui::SetCursorScreenPos(origin);
        ImGui::Dummy(ImVec2(row.reached() - origin.x, height));
    }
    // The root is compared with its value at entry, so a press that leaves it unchanged, such as
    // "+" at C5, reports no change.
    return pitch.root != before;
}

}  // namespace common::ui
