/*
 * Checks the knob in three layers: knob_update, the pure step that turns one frame's input into a
 * new value; the geometry and arc helpers; and the widget itself, driven through ImGui frames by a
 * harness. The tables fix the drag scale by their numbers. 180 pixels of vertical travel cover the
 * whole range, with up raising the value, and Shift makes drags ten times finer. Arrows step by 1,
 * or by 0.1 with Shift, and a double-click returns the range's third value. The widget tests use
 * KnobRig, which draws a Depth knob at a fixed place each frame and records its rectangle through
 * a LayoutProbe.
 */
#include <common/ui/knob.hpp>

#include <common/ui/layout_probe.hpp>
#include <common/ui/testing/imgui_harness.hpp>

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace common::ui {
namespace {

// Each range gives its minimum, its maximum and the value a double-click returns to, as the cases
// below show: Gate resets to -48, Output to 0.
constexpr KnobRange DEPTH{0, 100, 70};
constexpr KnobRange LOW_CUT{0, 400, 100};
constexpr KnobRange PHASE{0, 360, 0};
constexpr KnobRange GATE{-60, -20, -48};
constexpr KnobRange OUTPUT{-12, 12, 0};

// A drag that started at value `from`, with the pointer moved `dy` pixels since the press;
// positive `dy` is downwards. Every other field keeps its default.
KnobInput drag(float from, float dy, bool fine = false) {
    KnobInput in;
    in.dragging = true;
    in.drag_from = from;
    in.drag_dy = dy;
    in.fine = fine;
    return in;
}

// Arrow keys count only with focus, so focus defaults to true here; one case passes false to show
// the keys ignored.
KnobInput keys(bool up, bool down, bool fine = false, bool focused = true) {
    KnobInput in;
    in.focused = focused;
    in.step_up = up;
    in.step_down = down;
    in.fine = fine;
    return in;
}

KnobInput double_click() {
    KnobInput in;
    in.double_clicked = true;
    return in;
}

// Worked numbers: 90 px down from 50 on Depth is half of 180 px, so half the range, and the value
// lands on 0. On Low cut, 18 px up is 18/180 of 400, or 40, giving 140; with Shift the same 40
// takes 180 px. Each step clamps on its own: at 360, Up gives 361, clamped to 360, and Down then
// leaves 359, so up and down do not cancel at the top.
TEST(KnobUpdate, DragDoubleClickAndKeysFollowTheRangeAndClamp) {
    struct Case {
        const char* what;
        float value;
        KnobRange range;
        KnobInput input;
        float expected;
    };
    const Case cases[] = {
        {"drag down 90 px from the middle of Depth", 50, DEPTH, drag(50, 90), 0},
        {"drag up 180 px sweeps the range", 0, DEPTH, drag(0, -180), 100},
        {"drag up at the maximum stays there", 100, DEPTH, drag(100, -40), 100},
        {"drag down at the minimum stays there", 0, DEPTH, drag(0, 25), 0},
        {"Shift drag on Low cut is ten times finer", 100, LOW_CUT, drag(100, -180, true), 140},
        {"unshifted drag on Low cut", 100, LOW_CUT, drag(100, -18), 140},
        {"no drag, no change", 33, DEPTH, KnobInput{}, 33},
        {"double-click Gate resets to -48", -25, GATE, double_click(), -48},
        {"double-click Output resets to 0", 7.5f, OUTPUT, double_click(), 0},
        {"Arrow Up on Phase clamps at 360", 359.5f, PHASE, keys(true, false), 360},
        {"Shift+Arrow Down from 0.05 clamps at 0", 0.05f, PHASE, keys(false, true, true), 0},
        {"Arrow Down steps by one", 10, PHASE, keys(false, true), 9},
        {"Shift+Arrow Up steps by a tenth", 10, PHASE, keys(true, false, true), 10.1f},
        {"up and down in one frame cancel", 10, PHASE, keys(true, true), 10},
        {"up and down at the top: the clamp comes first", 360, PHASE, keys(true, true), 359},
        {"arrows without focus do nothing", 10, PHASE, keys(true, false, false, false), 10},
    };
    for (const Case& c : cases) EXPECT_NEAR(knob_update(c.value, c.range, c.input), c.expected, 1e-4) << c.what;
}

// A drag from 10 by 90 px up would give 60. The double-click replaces that with 70, and the
// focused Up step then adds one, giving 71.
TEST(KnobUpdate, DragThenDoubleClickThenKeysInThatOrder) {
    KnobInput all = drag(10, -90);
    all.double_clicked = true;
    all.focused = true;
    all.step_up = true;
    // The drag is overridden by the reset, the step applies to the reset value.
    EXPECT_FLOAT_EQ(knob_update(10, DEPTH, all), 71);
}

// The result comes from the drag's start and travel alone. 54 px up is 54/180 = 0.3 of the range,
// so Depth from 70 lands on 100 whether the frame starts from 70, 100, the minimum or any other
// value. EXPECT_EQ asks for exact equality, not a near value.
TEST(KnobUpdate, ADragLandsExactlyWhereItsTravelSaysWhateverValueTheFrameStartsFrom) {
    struct Case {
        const char* what;
        KnobRange range;
        float from, dy, expected;
    };
    const Case cases[] = {
        {"70 % and 54 px up: 30 % of the travel", DEPTH, 70, -54, 100}, {"the whole range", DEPTH, 0, -180, 100},
        {"Low cut from 100 Hz, 18 px up", LOW_CUT, 100, -18, 140},      {"Gate across its range", GATE, -60, -180, -20},
        {"Output from the bottom to the middle", OUTPUT, -12, -90, 0},  {"Phase half way down", PHASE, 360, 90, 180},
    };
    for (const Case& c : cases) {
        // What the frame starts from is the host's, and may be a value the drag already left.
        for (const float frame_value : {c.from, c.expected, c.range.min, 98.333336f}) {
            EXPECT_EQ(knob_update(frame_value, c.range, drag(c.from, c.dy)), c.expected)
                << c.what << ", the frame starting from " << frame_value;
        }
    }
}

TEST(KnobGeometry, SeventyTwoPixelKnob) {
    const KnobGeometry k = knob_geometry(72, 1.0f);
    // The expected radii shrink from the outer radius through the track and the body to the cap.
    EXPECT_NEAR(k.radius, 33.12, 1e-4);
    EXPECT_NEAR(k.track_radius, 31.62, 1e-4);
    EXPECT_NEAR(k.body_radius, 26.12, 1e-4);
    EXPECT_NEAR(k.cap_radius, 19.3288, 1e-4);
    // knob_fraction places a value within its range as 0..1: 500 on Low cut clamps to 1, and NaN
    // gives 0.
    EXPECT_FLOAT_EQ(knob_fraction(50, DEPTH), 0.5f);
    EXPECT_FLOAT_EQ(knob_fraction(-60, GATE), 0.0f);
    EXPECT_FLOAT_EQ(knob_fraction(500, LOW_CUT), 1.0f);
    EXPECT_FLOAT_EQ(knob_fraction(NAN, LOW_CUT), 0.0f);
}

// The arc is sampled with y growing downwards, so 135 degrees is lower left and 405 is lower
// right. That is 270 degrees of sweep, passing straight up at index 32, half way along. With
// fraction 0 the arc shrinks to a point, so its last point equals its first.
TEST(KnobArc, RunsFromLowerLeftOverTheTopToLowerRight) {
    const ImVec2 c(100, 100);
    const auto full = knob_arc(c, 10, 1.0f);
    EXPECT_NEAR(full.front().x, 100 - 10 * std::sqrt(0.5f), 1e-4);  // 135 degrees: lower left
    EXPECT_NEAR(full.front().y, 100 + 10 * std::sqrt(0.5f), 1e-4);
    EXPECT_NEAR(full[32].x, 100, 1e-4);  // half way: straight up
    EXPECT_NEAR(full[32].y, 90, 1e-4);
    EXPECT_NEAR(full.back().x, 100 + 10 * std::sqrt(0.5f), 1e-4);  // 405 degrees: lower right
    EXPECT_NEAR(full.back().y, 100 + 10 * std::sqrt(0.5f), 1e-4);
    const auto none = knob_arc(c, 10, 0.0f);
    EXPECT_NEAR(none.back().x, none.front().x, 1e-5);
}

// Counts the vertices of a colour a knob drawing left in a fresh draw list.
struct KnobPaint {
    // Counts vertices in the accent colour (the value arc and the focus ring).
    int accent = 0;
    // Counts vertices in the TEXT_BRIGHT colour, which the tests read as the pointer.
    int pointer = 0;
    // The bounds start at opposite extremes so that the first pointer vertex sets them; they keep
    // these values when no pointer vertex is drawn.
    float pointer_min_x = 1e9f, pointer_max_x = -1e9f, pointer_max_y = -1e9f;
};

// Draws into a draw list of its own rather than a window's, so only the knob's vertices are
// counted. The list needs ImGui's shared draw data and the font texture, so this must run inside a
// harness frame. Colours match on RGB, and only vertices with some alpha count.
KnobPaint paint_knob(float fraction, bool focused) {
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    draw_knob(list, ImVec2(100, 100), 72, fraction, ACCENT, focused);
    KnobPaint paint;
    for (const ImDrawVert& v : list.VtxBuffer) {
        const Rgba colour = from_u32(v.col);
        if (colour.r == ACCENT.r && colour.g == ACCENT.g && colour.b == ACCENT.b && colour.a > 0) ++paint.accent;
        if (colour.r == TEXT_BRIGHT.r && colour.g == TEXT_BRIGHT.g && colour.b == TEXT_BRIGHT.b && colour.a > 0) {
            ++paint.pointer;
            paint.pointer_min_x = std::min(paint.pointer_min_x, v.pos.x);
            paint.pointer_max_x = std::max(paint.pointer_max_x, v.pos.x);
            paint.pointer_max_y = std::max(paint.pointer_max_y, v.pos.y);
        }
    }
    return paint;
}

// Fractions below 0.001 draw no arc, so both 0 and 0.0005 leave no accent vertex. The pointer
// checks are made against x = 100, the position given to draw_knob. At 1 the pointer's vertices
// stay right of 98 and reach below 105; at 0 they stay left of 102. Focus adds accent vertices
// even at 0.
TEST(KnobDrawing, ValueArcPointerAndFocusRing) {
    testing::ImGuiHarness harness;
    harness.frame([] {
        const KnobPaint at_min = paint_knob(0.0f, false);
        EXPECT_EQ(at_min.accent, 0) << "no value arc below 0.001";
        const KnobPaint tiny = paint_knob(0.0005f, false);
        EXPECT_EQ(tiny.accent, 0);
        const KnobPaint at_max = paint_knob(1.0f, false);
        EXPECT_GT(at_max.accent, 0);
        // At the maximum the pointer points to the lower right.
        EXPECT_GT(at_max.pointer_min_x, 100 - 2);
        EXPECT_GT(at_max.pointer_max_y, 105);
        const KnobPaint at_min_pointer = paint_knob(0.0f, false);
        EXPECT_LT(at_min_pointer.pointer_max_x, 100 + 2);
        const KnobPaint focused = paint_knob(0.0f, true);
        EXPECT_GT(focused.accent, 0) << "the focus ring uses the arc colour";
    });
}

// A Depth knob in a window, driven through ImGui's input.
struct KnobRig {
    testing::ImGuiHarness harness;
    // Records the knob's item rectangle under "knob" each frame.
    LayoutProbe probe;
    float value = 50.0f;
    KnobResponse last;
    // Counts the frames whose response reported a change.
    int changes = 0;

    KnobRig() {
        harness.install_family_look();
        frame();  // ImGui knows which window is under the pointer from the second frame on
    }
    // Draws the knob 72 px wide with its top-left corner at (100, 100). A button at (400, 400), 60
    // by 30, gives clicks elsewhere somewhere to land and take focus. Each frame must leave
    // ImGui's stacks balanced.
    void frame() {
        harness.frame([&] {
            testing::ImGuiHarness::in_window([&] {
                ImGui::SetCursorScreenPos(ImVec2(100, 100));
                last = knob("Depth", value, DEPTH, 72, ACCENT);
                probe_last_item("knob");
                if (last.changed) ++changes;
                ImGui::SetCursorScreenPos(ImVec2(400, 400));
                ImGui::Button("elsewhere", ImVec2(60, 30));
            });
        });
        ASSERT_TRUE(harness.stacks_balanced());
    }
    // 100 + 72 / 2 on both axes.
    ImVec2 centre() const { return ImVec2(136, 136); }
};

// Nine frames of 10 px down add up to 90 px, half the travel, which takes 50 to 0. Pressing Shift
// then starts the fine drag from the current pointer and value. The move to 90 px above the press
// is 180 px up, which at a tenth of the rate is a tenth of the range: 10. Releasing the button
// leaves the value there.
TEST(KnobWidget, DragAcrossFramesMovesByPixelsAndShiftIsFiner) {
    KnobRig rig;
    rig.harness.move_mouse(rig.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    EXPECT_TRUE(rig.last.active);
    EXPECT_TRUE(rig.last.focused) << "a drag start takes keyboard focus";
    for (int i = 1; i <= 9; ++i) {
        rig.harness.move_mouse(rig.centre() + ImVec2(0, 10.0f * i));
        rig.frame();
    }
    EXPECT_FLOAT_EQ(rig.value, 0.0f);
    rig.harness.shift(true);
    rig.harness.move_mouse(rig.centre() + ImVec2(0, 90 - 180));
    rig.frame();
    EXPECT_NEAR(rig.value, 10.0f, 1e-4);
    rig.harness.shift(false);
    rig.harness.mouse_down(false);
    rig.frame();
    EXPECT_FALSE(rig.last.active);
    EXPECT_NEAR(rig.value, 10.0f, 1e-4);
}

// 54 px up from 70 % in 3 px steps, the way a window system may hand the steps to frames:
// one a frame, all in one, a slow frame in the middle. However they fall, the knob ends
// at 100 % exactly, and a value the host sets under the held knob (a host that hands the
// editor's own edits back a little late, as Ardour does) moves nothing.
TEST(KnobWidget, ADragLandsWhereThePointerIsHoweverItsStepsShareFrames) {
    struct Case {
        const char* what;
        std::vector<int> steps_per_frame;  // 18 steps in all
        bool late_echo;                    // between frames the value goes back to the one before
    };
    const Case cases[] = {
        {"a frame for every step", std::vector<int>(18, 1), false},
        {"every step in one frame", {18}, false},
        {"a slow frame in the middle", {1, 1, 1, 12, 1, 1, 1}, false},
        {"frames of five steps", {5, 5, 5, 3}, false},
        {"a frame for every step, the host a frame late", std::vector<int>(18, 1), true},
        {"a slow frame, the host a frame late", {1, 1, 1, 12, 1, 1, 1}, true},
    };
    // With a late host, `before` carries the value the knob reported one frame back. Before each
    // frame the rig's value is set to it, and the current value is kept for the next frame, so
    // every frame starts from a stale value. Eighteen steps of 3 px make the 54 px that take 70 to
    // 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KnobRig rig;
        rig.value = 70;
        rig.harness.move_mouse(rig.centre());
        rig.frame();
        rig.harness.mouse_down(true);
        rig.frame();
        int step = 0;
        float before = rig.value;
        for (const int steps : c.steps_per_frame) {
            step += steps;
            rig.harness.move_mouse(rig.centre() - ImVec2(0, 3.0f * static_cast<float>(step)));
            if (c.late_echo) {
                const float sent = rig.value;
                rig.value = before;
                before = sent;
            }
            rig.frame();
        }
        ASSERT_EQ(step, 18);
        if (c.late_echo) {
            // The host's echo of the step before arrives after the last one; the pointer rests.
            rig.value = before;
            rig.frame();
        }
        // Exact equality: the stale values must leave no rounding trace.
        EXPECT_EQ(rig.value, 100.0f);
        rig.harness.mouse_down(false);
        rig.frame();
        EXPECT_EQ(rig.value, 100.0f);
        EXPECT_FALSE(rig.last.active);
    }
}

// The press frame also carries a 30 px move onto the knob. The drag counts from where the press
// happened, so the value stays at 50; the next 18 px up is 18/180 of 100, giving 60.
TEST(KnobWidget, ThePointerMovingOntoTheKnobAsItPressesIsNotADrag) {
    KnobRig rig;
    rig.harness.move_mouse(rig.centre() + ImVec2(0, -30));
    rig.frame();
    // Window systems often deliver the last move and the press in one frame.
    rig.harness.move_mouse(rig.centre());
    rig.harness.mouse_down(true);
    rig.frame();
    EXPECT_TRUE(rig.last.active);
    EXPECT_EQ(rig.value, 50.0f);
    rig.harness.move_mouse(rig.centre() + ImVec2(0, -18));
    rig.frame();
    EXPECT_NEAR(rig.value, 60.0f, 1e-4) << "only movement after the press counts";
    rig.harness.mouse_down(false);
    rig.frame();
}

// Both clicks land on the knob, and the first press and release change nothing. The value stays at
// 12 through the second press and jumps to Depth's 70 only on the second release, which also
// reports a change.
TEST(KnobWidget, DoubleClickResetsOnTheSecondRelease) {
    KnobRig rig;
    rig.value = 12;
    rig.harness.move_mouse(rig.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    rig.harness.mouse_down(false);
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    EXPECT_FLOAT_EQ(rig.value, 12) << "nothing yet while the second press is held";
    rig.harness.mouse_down(false);
    rig.frame();
    EXPECT_FLOAT_EQ(rig.value, 70);
    EXPECT_TRUE(rig.last.changed);
}

// Right steps up like Up, and Shift+Left steps down by a tenth, from 52 to 51.9. The click at
// (430, 415) hits the middle of the "elsewhere" button, which takes focus from the knob, so Down
// then does nothing.
TEST(KnobWidget, ArrowKeysStepOnlyWhileFocusedAndAClickElsewhereTakesFocus) {
    KnobRig rig;
    rig.harness.tap_key(ImGuiKey_UpArrow, [&] { rig.frame(); });
    EXPECT_FLOAT_EQ(rig.value, 50) << "not focused yet";

    rig.harness.click(rig.centre(), [&] { rig.frame(); });
    EXPECT_TRUE(rig.last.focused);
    rig.harness.move_mouse(ImVec2(700, 20));  // focus stays when the pointer leaves
    rig.harness.tap_key(ImGuiKey_UpArrow, [&] { rig.frame(); });
    EXPECT_FLOAT_EQ(rig.value, 51);
    rig.harness.tap_key(ImGuiKey_RightArrow, [&] { rig.frame(); });
    EXPECT_FLOAT_EQ(rig.value, 52);
    rig.harness.shift(true);
    rig.harness.tap_key(ImGuiKey_LeftArrow, [&] { rig.frame(); });
    rig.harness.shift(false);
    EXPECT_NEAR(rig.value, 51.9f, 1e-4);

    rig.harness.click(ImVec2(430, 415), [&] { rig.frame(); });
    EXPECT_FALSE(rig.last.focused);
    rig.harness.tap_key(ImGuiKey_DownArrow, [&] { rig.frame(); });
    EXPECT_NEAR(rig.value, 51.9f, 1e-4);

    rig.harness.click(rig.centre(), [&] { rig.frame(); });
    rig.harness.tap_key(ImGuiKey_Escape, [&] { rig.frame(); });
    EXPECT_FALSE(rig.last.focused) << "Escape gives the focus up";
}

// At x = 180 the pointer is 8 px right of the knob's square, which spans 100 to 172, so no hover
// is reported. The probe confirms that the square is 72 by 72.
TEST(KnobWidget, HoverIsReportedForTheSquareOnly) {
    KnobRig rig;
    rig.harness.move_mouse(rig.centre());
    rig.frame();
    EXPECT_TRUE(rig.last.hovered);
    rig.harness.move_mouse(ImVec2(100 + 80, 136));
    rig.frame();
    EXPECT_FALSE(rig.last.hovered);
    const auto rect = rig.probe.find("knob");
    ASSERT_TRUE(rect);
    EXPECT_FLOAT_EQ(rect->width(), 72);
    EXPECT_FLOAT_EQ(rect->height(), 72);
}

}  // namespace
}  // namespace common::ui
