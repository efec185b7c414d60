/*
 * Draws the "PITCH FROM" panel into a Row, placing items in the order it draws them: an optional
 * detail button, the three source choices, then the heading. The detail button toggles a popup
 * window below it: the note picker for Note, key-lock and bend settings for Audio. The open popup
 * is recorded in the current window's ImGui state storage under one fixed key, as the popup's ID
 * or 0 for none. Button presses, the outside-click close and the MIDI close all act on that one
 * entry, so a window has at most one popup open.
 */
#include <common/ui/pitch_source.hpp>

#include <common/ui/layout_probe.hpp>
#include "note_picker.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdio>

namespace common::ui {
namespace {

// One source the panel can switch to, with its label and tooltip.
struct Choice {
    std::string_view label;
    common::dsp::Source source;
    std::string_view tooltip;
};

// Right to left, the order they are drawn in.
constexpr std::array<Choice, 3> SOURCE_CHOICES = {{
    {"NOTE", common::dsp::Source::Note, "You set the note; the audio only starts and stops it. Nothing is detected."},
    {"MIDI", common::dsp::Source::Midi,
     "Notes from MIDI input. In FL, set the channel's MIDI output port and this effect's input port to the same "
     "number."},
    {"AUDIO", common::dsp::Source::Audio,
     "Detect the pitch from the audio. When detection is unsure, tracked processing steps back instead of guessing."},
}};

// The key-lock labels are the family's scale names in lower case ("root only").
struct ScaleLabel {
    // Room for 16 letters. letters.at throws on a longer name, which during constant evaluation
    // stops the build.
    std::array<char, 16> letters{};
    std::size_t size = 0;
    constexpr std::string_view text() const noexcept { return {letters.data(), size}; }
};

// Lower-cases ASCII capitals at compile time and keeps every other character as it is.
constexpr auto SCALE_LABELS = [] {
    std::array<ScaleLabel, common::dsp::SCALE_COUNT> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string_view name = common::dsp::SCALE_NAMES[i];
        labels[i].size = name.size();  // a name longer than the label is a compile error below
        for (std::size_t c = 0; c < name.size(); ++c) {
            const char letter = name[c];
            labels[i].letters.at(c) = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
        }
    }
    return labels;
}();

// An index past the table falls back to the first label.
std::string_view scale_label(common::dsp::Scale scale) noexcept {
    const auto index = static_cast<std::size_t>(scale);
    return SCALE_LABELS[index < SCALE_LABELS.size() ? index : 0].text();
}

// In the order of the scale names.
constexpr std::array<std::string_view, common::dsp::SCALE_COUNT> SCALE_TOOLTIPS = {
    "Any pitch, also between notes.",
    "Only notes of the natural minor scale.",
    "Only notes of the major scale.",
    "Only the root: detection picks the octave.",
};

constexpr std::string_view BENDS_TOOLTIP =
    "Retune on every bend and switch notes within 10 ms. Fast, but it flickers on growls. Off holds each note until "
    "a new one is clear.";
constexpr float KEY_LOCK_SIZE = 12.0f;

// root % 12 always indexes 0..11.
std::string_view pitch_class(std::uint8_t root) noexcept { return common::dsp::SHARP_NAMES[root % 12]; }

// The popup open in this window, if any: ImGui's own popups would close on the
// press that is about to toggle them, so the family keeps the memory itself.
ImGuiID open_popup_key() { return ImHashStr("ui.open-popup"); }

// Draws the Audio details: a key-lock row, the root picker without its octave row when a scale is
// on, and the bends checkbox. note_picker writes pitch.root in place, so its result is not kept.
void audio_details(common::dsp::Pitch& pitch) {
    section_heading("KEY LOCK");
    // i runs up to SCALE_COUNT and is cast to Scale, so the enumerators must count from 0 in the
    // order of SCALE_NAMES and SCALE_TOOLTIPS.
    for (std::size_t i = 0; i < common::dsp::SCALE_COUNT; ++i) {
        const auto scale = static_cast<common::dsp::Scale>(i);
        const std::string_view label = SCALE_LABELS[i].text();
        if (i > 0) ImGui::SameLine();
        if (selectable_label(label, pitch.scale == scale, KEY_LOCK_SIZE)) pitch.scale = scale;
        probe_last_item("scale:", label);
        tooltip_for_last_item(SCALE_TOOLTIPS[i]);
    }
    if (pitch.scale != common::dsp::Scale::Off) {
        vspace(px(4.0f));
        section_heading("ROOT");
        note_picker(pitch, false);
    }
    vspace(px(6.0f));
    checkbox("Follow bends", pitch.bends);
    probe_last_item("bends");
    tooltip_for_last_item(BENDS_TOOLTIP);
}

void detail_popup(ImGuiID popup_id, const ImRect& button_rect, common::dsp::Source source, common::dsp::Pitch& pitch,
                  ImGuiStorage& storage) {
    // "##" hides the label. The ID written in hex from popup_id gives each panel's popup a window
    // of its own, and eight hex digits plus the prefix fit in 40 characters.
    char name[40];
    std::snprintf(name, sizeof(name), "##pitch-detail-%08X", popup_id);

    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // The popup is at least as wide as its button or the scaled DETAIL_POPUP_MIN_WIDTH, whichever
    // is more, plus padding on both sides.
    const float min_width = std::max(button_rect.GetWidth(), px(DETAIL_POPUP_MIN_WIDTH)) + 2.0f * style.WindowPadding.x;
    // Directly below the button, moved left when it would leave the window.
    float width = min_width;
    // The window resizes itself, so its real width is known only from the previous frame. Using it
    // keeps the shift to the left correct once the content grows wider than the minimum.
    if (const ImGuiWindow* previous = ImGui::FindWindowByName(name)) width = std::max(width, previous->Size.x);
    // Example: a display 800 wide, the button at x 700, width 200. min(700, 600) gives 600, so the
    // right edge meets the display's edge. The outer max keeps x from going negative when the
    // popup is wider than the display.
    const float x = std::max(0.0f, std::min(button_rect.Min.x, display.x - width));
    ImGui::SetNextWindowPos(ImVec2(x, button_rect.Max.y));
    // Only the width has a floor; the height follows the content.
    ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));

    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, style.PopupBorderSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, style.PopupRounding);
    const bool visible = ImGui::Begin(name, nullptr, flags);
    // Begin has already read the pushed style, so popping here leaves the popup's frame styled
    // while its contents are not.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    if (visible) {
        if (source == common::dsp::Source::Note) {
            note_picker(pitch, true);
        } else {
            audio_details(pitch);
        }
    }
    // Position and size are read before End, while the popup is still the current window. End runs
    // whether or not Begin returned true, as ImGui requires.
    const ImVec2 popup_min = ImGui::GetWindowPos();
    const ImVec2 popup_max = popup_min + ImGui::GetWindowSize();
    ImGui::End();
    probe_rect("popup", popup_min, popup_max);

    // A press outside both the popup and its button closes it, as does Escape: while it is
    // open the editor takes the keyboard, lest Escape go on to the host.
    ImGui::CaptureKeyboardFromApp(true);
    const ImRect popup_rect(popup_min, popup_max);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    bool close = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    // IsMouseClicked counts only a new press, not a held button. A press on the button is
    // excluded, so the button's own toggle decides what happens there.
    for (const ImGuiMouseButton b : {ImGuiMouseButton_Left, ImGuiMouseButton_Right, ImGuiMouseButton_Middle})
        if (ImGui::IsMouseClicked(b) && !popup_rect.Contains(mouse) && !button_rect.Contains(mouse)) close = true;
    // Writing 0 marks that no popup is open, so the next frame draws none.
    if (close) storage.SetInt(open_popup_key(), 0);
}

}  // namespace

// Midi and Note return at once. Audio falls through: root 36 with the root-only scale gives
// "detecting pitch, key C root only", and with the key lock off it gives plain "detecting pitch".
std::string pitch_status_text(common::dsp::Source source, const common::dsp::Pitch& pitch) {
    switch (source) {
        case common::dsp::Source::Midi: return "following MIDI";
        case common::dsp::Source::Note: return "fixed on " + common::dsp::note_name(pitch.root);
        case common::dsp::Source::Audio: break;
    }
    std::string text = "detecting pitch";
    if (pitch.scale == common::dsp::Scale::Off) return text;
    text += ", key ";
    text += pitch_class(pitch.root);
    text += ' ';
    text += scale_label(pitch.scale);
    return text;
}

// MIDI gets no caption, so the panel draws no detail button for it. For Audio, root 36 with Major
// gives "C MAJ"; with the key lock off the caption shows whether bends are followed.
std::optional<std::string> detail_caption(common::dsp::Source source, const common::dsp::Pitch& pitch) {
    switch (source) {
        case common::dsp::Source::Midi: return std::nullopt;
        case common::dsp::Source::Note: return common::dsp::note_name(pitch.root);
        case common::dsp::Source::Audio: break;
    }
    const char* suffix = nullptr;
    switch (pitch.scale) {
        case common::dsp::Scale::Off: return std::string(pitch.bends ? "BENDS" : "KEY OFF");
        case common::dsp::Scale::Minor: suffix = " MIN"; break;
        case common::dsp::Scale::Major: suffix = " MAJ"; break;
        case common::dsp::Scale::RootOnly: suffix = " ROOT"; break;
    }
    return std::string(pitch_class(pitch.root)) + suffix;
}

// MIDI gets an empty tooltip.
std::string_view detail_tooltip(common::dsp::Source source) noexcept {
    switch (source) {
        case common::dsp::Source::Audio: return "Key lock and Follow bends for detection.";
        case common::dsp::Source::Note:
            return "The note this plugin follows. Nothing is detected: set the drop's root.";
        case common::dsp::Source::Midi: break;
    }
    return {};
}

// Tall enough for both a source selectable and the heading, whichever is taller.
float pitch_source_height() { return std::max(selectable_size("MIDI", SOURCE_LABEL_SIZE).y, px(HEADING_SIZE)); }

void pitch_source_panel(Row& row, common::dsp::Source& source, common::dsp::Pitch& pitch) {
    // The scope makes popup_id differ between panels in the same window.
    const IdScope scope("pitch-source");
    ImGuiStorage& storage = *ImGui::GetStateStorage();
    const ImGuiID popup_id = ImGui::GetID("pitch-detail");
    const ImGuiID open_key = open_popup_key();

    if (const auto caption = detail_caption(source, pitch)) {
        row.place(button_size(*caption, SOURCE_LABEL_SIZE));
        const bool pressed = button(*caption, SOURCE_LABEL_SIZE, ACCENT);
        // Taken right after the button, while it is still the last item.
        const ImRect button_rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        probe_last_item("detail");
        tooltip_for_last_item(detail_tooltip(source));

        // GetInt gives 0 for a key never set, so a fresh window starts with no popup open.
        bool open = static_cast<ImGuiID>(storage.GetInt(open_key)) == popup_id;
        if (pressed) {
            // Opening this popup replaces any other the window had open.
            open = !open;
            // The storage holds ints, so the ID goes through a cast both ways.
            storage.SetInt(open_key, open ? static_cast<int>(popup_id) : 0);
        }
        // Drawn in the same frame as the press that opens it.
        if (open) detail_popup(popup_id, button_rect, source, pitch, storage);
    } else if (static_cast<ImGuiID>(storage.GetInt(open_key)) == popup_id) {
        // Without its button (MIDI) the popup has nothing to hang from: it closes.
        storage.SetInt(open_key, 0);
    }

    // A choice picked here changes the source for the next frame; picking MIDI then closes the
    // popup through the branch above.
    for (const Choice& choice : SOURCE_CHOICES) {
        row.place(selectable_size(choice.label, SOURCE_LABEL_SIZE));
        if (selectable_label(choice.label, source == choice.source, SOURCE_LABEL_SIZE)) source = choice.source;
        probe_last_item("source:", choice.label);
        tooltip_for_last_item(choice.tooltip);
    }

    // Drawn last, after the detail button and the source choices.
    row.place(text_size("PITCH FROM", Family::Proportional, HEADING_SIZE));
    section_heading("PITCH FROM");
}

}  // namespace common::ui
