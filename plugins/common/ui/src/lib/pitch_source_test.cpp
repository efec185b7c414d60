/*
 * Tests the pitch-source panel in two layers: first the pure text functions that give the detail
 * button's caption, the status line and the tooltip for each source, then the drawn panel, through
 * a harness that runs ImGui frames and a LayoutProbe that returns the rectangle of each keyed
 * control. PanelRig owns the source and pitch that the panel edits and redraws the whole panel on
 * each frame. A test changes rig.source or rig.pitch directly to act as the host, and calls press
 * or frame to act as the user. Each frame clears the probe, so rectangles always come from the
 * latest frame.
 */
#include <common/ui/pitch_source.hpp>

#include <common/ui/layout_probe.hpp>
#include <common/ui/testing/imgui_harness.hpp>

#include <gtest/gtest.h>

namespace common::ui {
namespace {

using common::dsp::Pitch;
using common::dsp::Scale;
using common::dsp::Source;

TEST(PitchSourceText, CaptionAndStatusForEverySourceAndKeyLock) {
    struct Case {
        Source source;
        Pitch pitch;
        const char* caption;  // nullptr: no detail button
        const char* status;
    };
    // The expectations fix the note naming: 36 reads C, 72 reads C5 and 12 reads C0, so the octave
    // shown is the note number divided by 12, minus one. Key-lock captions show only the pitch
    // class. With the key lock off, only the bends flag picks the caption ("KEY OFF" or "BENDS").
    // With it on, the scale wins even when bends is set, as the C MAJ row shows.
    const Case cases[] = {
        {Source::Audio, {29, Scale::Off, false}, "KEY OFF", "detecting pitch"},
        {Source::Audio, {29, Scale::Off, true}, "BENDS", "detecting pitch"},
        {Source::Audio, {57, Scale::Minor, false}, "A MIN", "detecting pitch, key A minor"},
        {Source::Audio, {36, Scale::Major, true}, "C MAJ", "detecting pitch, key C major"},
        {Source::Audio, {29, Scale::RootOnly, false}, "F ROOT", "detecting pitch, key F root only"},
        {Source::Audio, {34, Scale::Minor, false}, "A# MIN", "detecting pitch, key A# minor"},
        {Source::Midi, {57, Scale::Minor, true}, nullptr, "following MIDI"},
        {Source::Note, {29, Scale::Off, false}, "F1", "fixed on F1"},
        {Source::Note, {72, Scale::Major, true}, "C5", "fixed on C5"},
        {Source::Note, {12, Scale::Off, false}, "C0", "fixed on C0"},
    };
    for (const Case& c : cases) {
        const auto caption = detail_caption(c.source, c.pitch);
        // A missing caption becomes a marker string so both sides compare as text; the status is
        // streamed so that a failure names its case.
        EXPECT_EQ(caption.value_or("<none>"), c.caption != nullptr ? c.caption : "<none>") << c.status;
        EXPECT_EQ(pitch_status_text(c.source, c.pitch), c.status);
    }
    EXPECT_EQ(detail_tooltip(Source::Audio), "Key lock and Follow bends for detection.");
    EXPECT_EQ(detail_tooltip(Source::Note), "The note this plugin follows. Nothing is detected: set the drop's root.");
    // MIDI has no tooltip, matching the case above where it has no detail button.
    EXPECT_TRUE(detail_tooltip(Source::Midi).empty());
}

// Holds the state the panel edits between frames. row_left keeps what the row reached after its
// last control, read by the layout test.
struct PanelRig {
    testing::ImGuiHarness harness;
    LayoutProbe probe;
    Source source = Source::Audio;
    Pitch pitch;
    float row_left = 0;

    PanelRig() {
        harness.install_family_look();
        // Drawing once here lets the probe hold rectangles before the first press.
        frame();
    }
    void frame() {
        probe.clear();
        harness.frame([&] {
            testing::ImGuiHarness::in_window([&] {
                // The row is anchored 40 pixels in from the display's right edge and grows
                // leftward, so its last-placed control ends exactly at that anchor.
                Row row(ImVec2(ImGui::GetIO().DisplaySize.x - 40, 10), pitch_source_height(),
                        Row::Direction::RightToLeft);
                pitch_source_panel(row, source, pitch);
                row_left = row.reached();
                // A plain ImGui button far from the row serves as an outside control; the close
                // test records its rectangle by hand.
                ImGui::SetCursorScreenPos(ImVec2(20, 600));
                ImGui::Button("elsewhere", ImVec2(80, 30));
            });
        });
        // Every frame must leave ImGui's push and pop stacks balanced, including frames with the
        // popup open.
        ASSERT_TRUE(harness.stacks_balanced());
    }
    void press(std::string_view key) {
        const auto rect = probe.find(key);
        ASSERT_TRUE(rect) << key;
        // The callback redraws the panel for the frames the harness steps through while clicking,
        // so the press lands on the live layout.
        harness.click(rect->centre(), [&] { frame(); });
    }
    bool popup_open() const { return probe.has("popup"); }
};

TEST(PitchSourcePanel, ReadsHeadingAudioMidiNoteThenTheDetailButton) {
    PanelRig rig;
    const float heading_left = rig.row_left;
    const float audio = rig.probe.find("source:AUDIO")->min.x;
    const float midi = rig.probe.find("source:MIDI")->min.x;
    const float note = rig.probe.find("source:NOTE")->min.x;
    const float detail = rig.probe.find("detail")->min.x;
    EXPECT_LT(heading_left, audio);
    EXPECT_LT(audio, midi);
    EXPECT_LT(midi, note);
    EXPECT_LT(note, detail);
    // The detail button sits flush against the row's anchor, 40 pixels in from the right edge.
    EXPECT_FLOAT_EQ(rig.probe.find("detail")->max.x, rig.harness.io().DisplaySize.x - 40);
}

TEST(PitchSourcePanel, SourceChoicesSetTheSourceAndMidiHasNoDetailButton) {
    PanelRig rig;
    rig.press("source:MIDI");
    EXPECT_EQ(rig.source, Source::Midi);
    // press has already drawn; this extra frame draws with the new source so the missing detail
    // button is checked on the new layout.
    rig.frame();
    EXPECT_FALSE(rig.probe.has("detail"));
    for (const char* key : {"source:AUDIO", "source:MIDI", "source:NOTE"}) EXPECT_TRUE(rig.probe.has(key)) << key;
    rig.press("source:NOTE");
    EXPECT_EQ(rig.source, Source::Note);
    rig.press("source:NOTE");
    EXPECT_EQ(rig.source, Source::Note) << "pressing the selected choice keeps it";
    rig.press("source:AUDIO");
    EXPECT_EQ(rig.source, Source::Audio);
}

TEST(PitchSourcePanel, DetailButtonTogglesThePopupBelowIt) {
    PanelRig rig;
    EXPECT_FALSE(rig.popup_open());
    rig.press("detail");
    // One more frame is drawn before the popup is looked for.
    rig.frame();
    ASSERT_TRUE(rig.popup_open());
    const auto button = *rig.probe.find("detail");
    const auto popup = *rig.probe.find("popup");
    // The popup hangs directly from the button's bottom edge.
    EXPECT_FLOAT_EQ(popup.min.y, button.max.y);
    EXPECT_GE(popup.width(), DETAIL_POPUP_MIN_WIDTH);
    // Near the right edge the popup cannot extend right of the button, so its right edge is
    // checked against the display.
    EXPECT_LE(popup.max.x, rig.harness.io().DisplaySize.x) << "moved left to stay inside the window";
    rig.press("detail");
    rig.frame();
    EXPECT_FALSE(rig.popup_open());
}

TEST(PitchSourcePanel, PopupClosesOnAClickOutsideOnEscapeAndOnASourceChoice) {
    struct Case {
        const char* what;
        void (*close)(PanelRig&);
    };
    const Case cases[] = {
        {"click on another control", [](PanelRig& r) { r.press("elsewhere-button"); }},
        {"click on empty space", [](PanelRig& r) { r.harness.click(ImVec2(300, 400), [&] { r.frame(); }); }},
        {"Escape", [](PanelRig& r) { r.harness.tap_key(ImGuiKey_Escape, [&] { r.frame(); }); }},
        {"a source choice", [](PanelRig& r) { r.press("source:MIDI"); }},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        rig.probe.record("elsewhere-button", {ImVec2(20, 600), ImVec2(100, 630)});
        rig.press("detail");
        rig.frame();
        ASSERT_TRUE(rig.popup_open()) << c.what;
        // The frames drawn since the last record cleared the probe, so the outside button is
        // recorded again before the close action looks it up.
        rig.probe.record("elsewhere-button", {ImVec2(20, 600), ImVec2(100, 630)});
        c.close(rig);
        rig.frame();
        EXPECT_FALSE(rig.popup_open()) << c.what;
    }
}

TEST(PitchSourcePanel, KeyLockShowsTheRootPickerAndBendsToggle) {
    PanelRig rig;
    rig.press("detail");
    rig.frame();
    EXPECT_FALSE(rig.probe.has("note:C")) << "no root while the key lock is off";
    rig.press("scale:minor");
    EXPECT_EQ(rig.pitch.scale, Scale::Minor);
    rig.frame();
    EXPECT_TRUE(rig.probe.has("note:C"));
    EXPECT_FALSE(rig.probe.has("octave:up")) << "the key-lock root has no octave row";
    // From root 29 the A lands on 33: 29 lies in the octave 24 to 35, and A is 9 above its C.
    rig.press("note:A");
    EXPECT_EQ(rig.pitch.root, 33);
    EXPECT_TRUE(rig.popup_open()) << "presses inside keep the popup open";
    // "off" hides the picker in the very frame it is pressed.
    const auto off = *rig.probe.find("scale:off");
    // Hover, press and release each get their own frame, so the check after the release frame
    // shows the picker already gone.
    rig.harness.move_mouse(off.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    rig.harness.mouse_down(false);
    rig.frame();
    EXPECT_EQ(rig.pitch.scale, Scale::Off);
    EXPECT_FALSE(rig.probe.has("note:C"));
    rig.press("bends");
    EXPECT_TRUE(rig.pitch.bends);
    rig.press("bends");
    EXPECT_FALSE(rig.pitch.bends);
}

TEST(PitchSourcePanel, NoteSourcePopupHasTheOctaveRow) {
    PanelRig rig;
    // Setting the source before any press acts as the host choosing Note.
    rig.source = Source::Note;
    rig.frame();
    rig.press("detail");
    rig.frame();
    ASSERT_TRUE(rig.popup_open());
    rig.press("octave:up");
    // Octave up adds 12, 29 to 41; note:C then gives 36, the C of 41's octave (36 to 47).
    EXPECT_EQ(rig.pitch.root, 41);
    rig.press("note:C");
    EXPECT_EQ(rig.pitch.root, 36);
}

TEST(PitchSourcePanel, SourceSwitchedToMidiByTheHostWhileThePopupIsOpen) {
    PanelRig rig;
    rig.press("detail");
    rig.frame();
    ASSERT_TRUE(rig.popup_open());
    rig.source = Source::Midi;  // the host changed it
    // Several frames give the panel room to react to the host's change before the popup and button
    // are checked.
    for (int i = 0; i < 3; ++i) rig.frame();
    EXPECT_FALSE(rig.popup_open());
    EXPECT_FALSE(rig.probe.has("detail"));
    rig.source = Source::Audio;
    rig.frame();
    EXPECT_FALSE(rig.popup_open()) << "it closed with its button";
    rig.source = Source::Note;  // and a switch between sources that both have details
    rig.press("detail");
    rig.frame();
    ASSERT_TRUE(rig.popup_open());
    rig.source = Source::Audio;
    rig.frame();
    // Switching from Note to Audio keeps the popup open, now showing the key-lock choices instead
    // of the octave row.
    EXPECT_TRUE(rig.popup_open());
    EXPECT_TRUE(rig.probe.has("scale:off"));
}

}  // namespace
}  // namespace common::ui
