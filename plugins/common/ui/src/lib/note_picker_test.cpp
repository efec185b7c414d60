/*
 * Checks the press helpers on their own with a table of roots and presses, then the drawn picker
 * through PickerRig. PickerRig clears its layout probe before every frame, so the probe holds only
 * what that frame drew. It presses a button by clicking the centre of the rectangle the picker
 * recorded for that key.
 */
#include "note_picker.hpp"

#include <common/ui/layout_probe.hpp>
#include <common/ui/testing/imgui_harness.hpp>

#include <gtest/gtest.h>

#include <string>

namespace common::ui {
namespace {

// Worked cases: F1 is 29, whose octave starts at 24, so B gives 24 + 11 = 35, and + and - move 29
// by 12 to 41 and 17. Octave down needs a root above 23, so B0 and E0 stay where they are while C1
// reaches C0.
TEST(NotePicker, PressesKeepTheOctaveAndClampToC0ThroughC5) {
    struct Case {
        const char* what;
        std::uint8_t root;
        int note;    // pitch class pressed, or -1
        int octave;  // -1 down, +1 up, 0 none
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"F1, B", 29, 11, 0, 35},
        {"F1, +", 29, -1, +1, 41},
        {"F1, -", 29, -1, -1, 17},
        {"C0, - does nothing", 12, -1, -1, 12},
        {"C0, C#", 12, 1, 0, 13},
        {"C5, + does nothing", 72, -1, +1, 72},
        {"C5, D clamps to C5", 72, 2, 0, 72},
        {"E0, - does nothing: 16 is not above 23", 16, -1, -1, 16},
        {"C1, - reaches C0", 24, -1, -1, 12},
        {"B0, - does nothing", 23, -1, -1, 23},
        {"C4, + reaches C5", 60, -1, +1, 72},
        {"C#4, + does nothing", 61, -1, +1, 61},
        {"A2, C", 45, 0, 0, 36},
    };
    for (const Case& c : cases) {
        std::uint8_t root = c.root;
        if (c.note >= 0) root = press_note(root, c.note);
        if (c.octave < 0) root = press_octave_down(root);
        if (c.octave > 0) root = press_octave_up(root);
        EXPECT_EQ(root, c.expected) << c.what;
    }
    // 12 / 12 - 1 gives 0, and 72 / 12 - 1 gives 5.
    EXPECT_EQ(octave_of(12), 0);
    EXPECT_EQ(octave_of(29), 1);
    EXPECT_EQ(octave_of(72), 5);
}

struct PickerRig {
    testing::ImGuiHarness harness;
    LayoutProbe probe;
    common::dsp::Pitch pitch;
    bool octave_row = true;
    bool changed = false;

    PickerRig() {
        harness.install_family_look();
        frame();
    }
    void frame() {
        // Cleared first, so keys from earlier frames cannot satisfy find or has.
        probe.clear();
        harness.frame([&] { testing::ImGuiHarness::in_window([&] { changed = note_picker(pitch, octave_row); }); });
        ASSERT_TRUE(harness.stacks_balanced());
    }
    // Fails when the key was not drawn in the last frame.
    void press(std::string_view key) {
        const auto rect = probe.find(key);
        ASSERT_TRUE(rect) << key;
        harness.click(rect->centre(), [&] { frame(); });
    }
};

// Pressing B gives 35, which puts the default root in octave 1. From 35, up gives 47 and two downs
// give 23; a third down leaves 23, which is not above 23.
TEST(NotePickerWidget, NoteButtonsAreThirtyByTwentyTwoAndPressesChangeTheRoot) {
    PickerRig rig;
    for (const std::string_view name : common::dsp::SHARP_NAMES) {
        const auto rect = rig.probe.find(std::string("note:") + std::string(name));
        ASSERT_TRUE(rect) << name;
        EXPECT_FLOAT_EQ(rect->width(), 30);
        EXPECT_FLOAT_EQ(rect->height(), 22);
    }
    // Two rows of six.
    EXPECT_EQ(rig.probe.find("note:C")->min.y, rig.probe.find("note:F")->min.y);
    EXPECT_LT(rig.probe.find("note:F")->min.y, rig.probe.find("note:F#")->min.y);
    // C and F share the first row as indices 0 and 5; F#, index 6, begins the second row in C's
    // column.
    EXPECT_EQ(rig.probe.find("note:C")->min.x, rig.probe.find("note:F#")->min.x);

    rig.press("note:B");
    EXPECT_EQ(rig.pitch.root, 35);
    rig.press("octave:up");
    EXPECT_EQ(rig.pitch.root, 47);
    rig.press("octave:down");
    rig.press("octave:down");
    EXPECT_EQ(rig.pitch.root, 23);
    rig.press("octave:down");
    EXPECT_EQ(rig.pitch.root, 23);
}

TEST(NotePickerWidget, WithoutTheOctaveRowOnlyTheNotesShow) {
    PickerRig rig;
    // The flag takes effect at the next frame, which is drawn after the probe is cleared.
    rig.octave_row = false;
    rig.probe.clear();
    rig.frame();
    EXPECT_TRUE(rig.probe.has("note:A#"));
    EXPECT_FALSE(rig.probe.has("octave:up"));
    EXPECT_FALSE(rig.probe.has("octave:down"));
}

}  // namespace
}  // namespace common::ui
