/*
 * Tests the shared widgets by driving them through a headless ImGui frame loop and checking where
 * items land, what gets drawn and how values change under synthetic mouse and keyboard input. Rig
 * wraps every frame's body in a full-display window and records item rectangles in a LayoutProbe,
 * which later lookups and clicks read. Each frame clears the probe first, so lookups only ever see
 * the latest frame. FieldRig specialises Rig around a single numeric field whose edits are
 * counted, and the NumericField tests go through it.
 */
#include <common/ui/widgets.hpp>

#include <common/ui/layout_probe.hpp>
#include <common/ui/testing/imgui_harness.hpp>

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace common::ui {
namespace {

using testing::ImGuiHarness;

// Pairs the harness with a probe and a replaceable body, so a test sets `body` once and then steps
// frames or clicks by probe key.
struct Rig {
    ImGuiHarness harness;
    LayoutProbe probe;
    std::function<void()> body;

    Rig() { harness.install_family_look(); }
    // Clears the probe before drawing so `find` returns this frame's rectangles, then fails the
    // test if the body left any ImGui stack unbalanced.
    void frame() {
        probe.clear();
        harness.frame([&] { ImGuiHarness::in_window([&] { body(); }); });
        ASSERT_TRUE(harness.stacks_balanced());
    }
    // A missing key stops the click before any input is sent; otherwise the harness runs three
    // frames: move, press, release.
    void click(std::string_view key) {
        const auto rect = probe.find(key);
        ASSERT_TRUE(rect) << key;
        harness.click(rect->centre(), [&] { frame(); });
    }
};

// A card drawn from (20, 30) puts its content at (34, 44), so its margin is 14 px on each side and
// the item is 28 px wider and taller than the size asked for. The second card, with zero height,
// grows to its 400 px content.
TEST(Card, MarginExactWidthMinimumHeightAndOneItemInTheLayout) {
    Rig rig;
    ImDrawListSplitter splitter;
    ImVec2 content{};
    rig.body = [&] {
        ImGui::SetCursorScreenPos(ImVec2(20, 30));
        {
            const Card card(splitter, 240, 300);
            content = card.content_min();
            ImGui::Dummy(ImVec2(50, 20));
            probe_last_item("inside");
        }
        probe_last_item("card");
        ImGui::SameLine(0, 4);
        {
            const Card card(splitter, 100, 0);
            ImGui::Dummy(ImVec2(100, 400));  // taller than the first card
        }
        probe_last_item("second");
        ImGui::Dummy(ImVec2(10, 10));
        probe_last_item("below");
    };
    // All expectations are read after the frame because the probe and `content` are filled in
    // while the body runs.
    rig.frame();
    EXPECT_FLOAT_EQ(content.x, 34);
    EXPECT_FLOAT_EQ(content.y, 44);
    EXPECT_FLOAT_EQ(rig.probe.find("inside")->min.x, 34);
    const ItemRect card = *rig.probe.find("card");
    EXPECT_FLOAT_EQ(card.min.x, 20);
    EXPECT_FLOAT_EQ(card.min.y, 30);
    EXPECT_FLOAT_EQ(card.width(), 240 + 28);
    EXPECT_FLOAT_EQ(card.height(), 300 + 28);
    const ItemRect second = *rig.probe.find("second");
    EXPECT_FLOAT_EQ(second.min.x, card.max.x + 4) << "SameLine spacing applies to the whole card";
    EXPECT_FLOAT_EQ(second.min.y, 30) << "cards in a row align at the top";
    EXPECT_FLOAT_EQ(second.height(), 400 + 28);
    // The 8 is the vertical gap the test expects between a row of cards and the next item.
    EXPECT_FLOAT_EQ(rig.probe.find("below")->min.y, second.max.y + 8) << "the row is as tall as its tallest card";
}

// The card's gradient is found by searching for the CARD_TOP colour among the vertices. Content
// drawn inside the card must come later in the index buffer.
TEST(Card, GradientLiesBehindTheContent) {
    Rig rig;
    ImDrawListSplitter splitter;
    rig.body = [&] {
        const Card card(splitter, 100, 50);
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(30, 30), ImVec2(40, 40), IM_COL32(1, 2, 3, 255));
    };
    rig.frame();
    const ImDrawData& data = rig.harness.draw_data();
    ASSERT_GE(data.CmdListsCount, 1);
    const ImDrawList& list = *data.CmdLists[0];
    // Triangles are rasterised in index order: what comes first lies underneath.
    int content_at = -1;
    int card_top_at = -1;
    // Walks indices rather than vertices because draw order is index order; only the first hit of
    // each colour is kept.
    for (int i = 0; i < list.IdxBuffer.Size; ++i) {
        const ImU32 colour = list.VtxBuffer[list.IdxBuffer[i]].col;
        if (colour == IM_COL32(1, 2, 3, 255) && content_at < 0) content_at = i;
        if (colour == CARD_TOP.u32() && card_top_at < 0) card_top_at = i;
    }
    ASSERT_GE(content_at, 0);
    ASSERT_GE(card_top_at, 0);
    EXPECT_LT(card_top_at, content_at);
}

// The expectations imply 10 px between placed items. Left to right from x = 100 with height 30: a
// (20×10) sits at y = 50 + (30 − 10) / 2 = 60 and b at 100 + 20 + 10 + 6. Right to left from 900
// with height 20: c ends at 900, d ends at 900 − 50 − 10 = 840 with y = 100 + 5, and reached() is
// 840 − 30 = 810.
TEST(Row, CentresItemsVerticallyAndRunsEitherWay) {
    Rig rig;
    rig.body = [&] {
        Row ltr(ImVec2(100, 50), 30);
        ltr.place(ImVec2(20, 10));
        ImGui::Dummy(ImVec2(20, 10));
        probe_last_item("a");
        ltr.space(6);
        ltr.place(ImVec2(40, 30));
        ImGui::Dummy(ImVec2(40, 30));
        probe_last_item("b");
        Row rtl(ImVec2(900, 100), 20, Row::Direction::RightToLeft);
        rtl.place(ImVec2(50, 20));
        ImGui::Dummy(ImVec2(50, 20));
        probe_last_item("c");
        rtl.place(ImVec2(30, 10));
        ImGui::Dummy(ImVec2(30, 10));
        probe_last_item("d");
        EXPECT_FLOAT_EQ(rtl.reached(), 900 - 50 - 10 - 30);
    };
    rig.frame();
    EXPECT_FLOAT_EQ(rig.probe.find("a")->min.x, 100);
    EXPECT_FLOAT_EQ(rig.probe.find("a")->min.y, 60);
    EXPECT_FLOAT_EQ(rig.probe.find("b")->min.x, 100 + 20 + 10 + 6);
    EXPECT_FLOAT_EQ(rig.probe.find("b")->min.y, 50);
    EXPECT_FLOAT_EQ(rig.probe.find("c")->max.x, 900);
    EXPECT_FLOAT_EQ(rig.probe.find("d")->max.x, 840);
    EXPECT_FLOAT_EQ(rig.probe.find("d")->min.y, 105);
}

// The body only ever sets `selected` to true, so a second click on the selectable must leave it
// selected. The button counts each press, and the checkbox flips on each click.
TEST(Controls, SelectableOnlySetsButtonPressesAndCheckboxToggles) {
    Rig rig;
    bool selected = false;
    int presses = 0;
    bool checked = false;
    rig.body = [&] {
        if (selectable_label("1/4T", selected, 13)) selected = true;
        probe_last_item("selectable");
        if (button("+", BODY_SIZE)) ++presses;
        probe_last_item("button");
        checkbox("Follow bends", checked);
        probe_last_item("checkbox");
    };
    rig.frame();
    const ItemRect label = *rig.probe.find("selectable");
    // Label height is the text size plus button padding above and below, allowing for float
    // rounding.
    EXPECT_NEAR(label.height(), 13 + 2 * BUTTON_PADDING.y, 0.01);
    rig.click("selectable");
    rig.click("selectable");
    EXPECT_TRUE(selected);
    rig.click("button");
    rig.click("button");
    EXPECT_EQ(presses, 2);
    rig.click("checkbox");
    EXPECT_TRUE(checked);
    rig.click("checkbox");
    EXPECT_FALSE(checked);
}

// Pressing over the button and releasing 600 px away must not count as a press, even though the
// press began on it.
TEST(Controls, PressIsReportedOnReleaseOverTheControlOnly) {
    Rig rig;
    int presses = 0;
    rig.body = [&] {
        if (button("OK", BODY_SIZE)) ++presses;
        probe_last_item("button");
    };
    rig.frame();
    const ItemRect b = *rig.probe.find("button");
    rig.harness.move_mouse(b.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    EXPECT_EQ(presses, 0);
    rig.harness.move_mouse(ImVec2(600, 600));  // released away from it
    rig.frame();
    rig.harness.mouse_down(false);
    rig.frame();
    EXPECT_EQ(presses, 0);
}

// The tooltip must stay hidden on the first frame under the pointer. It must appear within 60
// frames, one second at the harness's 1/60 s step, and vanish once the pointer leaves.
TEST(Tooltip, ShowsAfterThePointerRestsAndKeepsStacksBalanced) {
    Rig rig;
    rig.body = [&] {
        button("BYPASS", 13);
        probe_last_item("button");
        tooltip_for_last_item("Crossfade to the delayed dry signal.");
    };
    rig.frame();
    rig.harness.move_mouse(rig.probe.find("button")->centre());
    const auto tooltip_active = [] {
        // Looks the tooltip up by the window name ImGui gives its first tooltip, counting it only
        // while active.
        const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        return w != nullptr && w->Active;
    };
    rig.frame();
    EXPECT_FALSE(tooltip_active());
    for (int i = 0; i < 60; ++i) rig.frame();
    EXPECT_TRUE(tooltip_active());
    rig.harness.move_mouse(ImVec2(700, 700));
    rig.frame();
    EXPECT_FALSE(tooltip_active());
}

// Starts at 100 Hz in a field ranging 0–400 with speed 0.1, and runs one frame in the constructor
// so the field's rectangle is already probed.
struct FieldRig : Rig {
    float value = 100.0f;
    int commits = 0;
    FieldRig() {
        body = [this] {
            ImGui::SetCursorScreenPos(ImVec2(100, 100));
            if (numeric_field("##Low cut", value, 0, 400, "%.1f Hz", 0.1f, 90)) ++commits;
            probe_last_item("field");
        };
        frame();
    }
};

// A percent sign in the unit must appear doubled in the printf format. The static_assert checks at
// compile time that " dB" gives '%', '.', '1', 'f', ' ', 'd', 'B' then the terminator at index 7.
TEST(NumericField, FormatShowsTheUnitAsWrittenWithPercentDoubled) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "%.1f"}, {" Hz", "%.1f Hz"}, {" %", "%.1f %%"}, {"%%", "%.1f%%%%"}, {"\u00b0", "%.1f\u00b0"},
    };
    for (const auto& [unit, format] : cases) EXPECT_EQ(one_decimal_format(unit).c_str(), format) << unit;
    static_assert(one_decimal_format(" dB").text[6] == 'B' && one_decimal_format(" dB").text[7] == '\0');
}

// Ten 10 px moves are 100 px at 0.1 per pixel, so at most 110 Hz; the lower bound allows for
// pixels spent crossing the drag threshold.
TEST(NumericField, DragChangesByATenthPerPixel) {
    FieldRig rig;
    const ImVec2 c = rig.probe.find("field")->centre();
    rig.harness.move_mouse(c);
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    for (int i = 1; i <= 10; ++i) {
        rig.harness.move_mouse(c + ImVec2(10.0f * i, 0));
        rig.frame();
    }
    rig.harness.mouse_down(false);
    rig.frame();
    // ImGui starts the drag once the pointer passes its threshold, so a few
    // pixels of the hundred go to that.
    EXPECT_GT(rig.value, 109.0f);
    EXPECT_LE(rig.value, 110.0f);
    EXPECT_GT(rig.commits, 0);
}

// 100 px to the right from 100 Hz in 5 px steps, however the steps share frames and with
// the host handing the field's edits back a frame late: 110.0 Hz exactly, every pixel
// counted (the threshold ImGui waits for before a drag moves the value included).
TEST(NumericField, ADragLandsWhereThePointerIsHoweverItsStepsShareFrames) {
    // Each case moves 5 px per step for 20 steps, 100 px in all; `late_echo` hands the field each
    // frame's result back one frame late.
    struct Case {
        const char* what;
        std::vector<int> steps_per_frame;  // 20 steps in all
        bool late_echo;
    };
    const Case cases[] = {
        {"a frame for every step", std::vector<int>(20, 1), false},
        {"every step in one frame", {20}, false},
        {"a slow frame in the middle", {1, 1, 15, 1, 1, 1}, false},
        {"a frame for every step, the host a frame late", std::vector<int>(20, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldRig rig;
        const ImVec2 at = rig.probe.find("field")->centre();
        rig.harness.move_mouse(at);
        rig.frame();
        rig.harness.mouse_down(true);
        rig.frame();
        int step = 0;
        float before = rig.value;
        for (const int steps : c.steps_per_frame) {
            step += steps;
            rig.harness.move_mouse(at + ImVec2(5.0f * static_cast<float>(step), 0));
            // Swaps in the value from two frames back and remembers the current one, so the field
            // always sees its edits echoed a frame late.
            if (c.late_echo) {
                const float sent = rig.value;
                rig.value = before;
                before = sent;
            }
            rig.frame();
        }
        ASSERT_EQ(step, 20);
        EXPECT_EQ(rig.value, 110.0f);
        rig.harness.mouse_down(false);
        rig.frame();
        EXPECT_EQ(rig.value, 110.0f);
        // TempInputId stays zero only if the press and release did not switch the field into text
        // entry.
        EXPECT_EQ(ImGui::GetCurrentContext()->TempInputId, 0u) << "a drag is not a click: no typing";
    }
}

// At 0.1 per pixel, 10 px gives 101. With shift, 10 more px at 1 per pixel gives 111. With shift
// released, moving 10 px back at 0.1 gives 110, so shift only scales the travel made while it is
// held.
TEST(NumericField, ShiftSpeedsUpOnlyTheTravelAfterIt) {
    FieldRig rig;
    const ImVec2 at = rig.probe.find("field")->centre();
    rig.harness.move_mouse(at);
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    rig.harness.move_mouse(at + ImVec2(10, 0));
    rig.frame();
    EXPECT_EQ(rig.value, 101.0f);
    rig.harness.shift(true);
    rig.frame();
    rig.harness.move_mouse(at + ImVec2(20, 0));
    rig.frame();
    EXPECT_EQ(rig.value, 111.0f) << "10 px at a tenth, then 10 px at ten times that";
    rig.harness.shift(false);
    rig.frame();
    rig.harness.move_mouse(at + ImVec2(10, 0));
    rig.frame();
    EXPECT_EQ(rig.value, 110.0f);
    rig.harness.mouse_down(false);
    rig.frame();
}

TEST(NumericField, AClickStartsTypingAndTheValueArrivesOnceOnEnter) {
    FieldRig rig;
    // After the click's three frames, two more are run before checking that text entry has begun.
    rig.click("field");
    rig.frame();
    rig.frame();
    ASSERT_TRUE(ImGui::GetCurrentContext()->TempInputId != 0) << "typing started";
    for (const char ch : std::string_view("250")) {
        rig.harness.io().AddInputCharacter(static_cast<unsigned>(ch));
        rig.frame();
    }
    EXPECT_EQ(rig.commits, 0) << "nothing reaches the value while typing";
    EXPECT_FLOAT_EQ(rig.value, 100.0f);
    // Enter is pressed and released with a frame after each; only then may the typed 250 reach the
    // value, and exactly once.
    rig.harness.tap_key(ImGuiKey_Enter, [&] { rig.frame(); });
    EXPECT_EQ(rig.commits, 1);
    EXPECT_FLOAT_EQ(rig.value, 250.0f);
}

// Typed 999 exceeds the field's 400 maximum and must clamp to it. Escape must leave 100 Hz
// untouched and commit nothing.
TEST(NumericField, TypedValuesClampAndEscapeCancels) {
    {
        FieldRig rig;
        rig.click("field");
        rig.frame();
        rig.frame();
        for (const char ch : std::string_view("999")) {
            rig.harness.io().AddInputCharacter(static_cast<unsigned>(ch));
            rig.frame();
        }
        rig.harness.tap_key(ImGuiKey_Enter, [&] { rig.frame(); });
        EXPECT_FLOAT_EQ(rig.value, 400.0f);
    }
    {
        FieldRig rig;
        rig.click("field");
        rig.frame();
        rig.frame();
        for (const char ch : std::string_view("42")) {
            rig.harness.io().AddInputCharacter(static_cast<unsigned>(ch));
            rig.frame();
        }
        rig.harness.tap_key(ImGuiKey_Escape, [&] { rig.frame(); });
        EXPECT_FLOAT_EQ(rig.value, 100.0f);
        EXPECT_EQ(rig.commits, 0);
    }
}

}  // namespace
}  // namespace common::ui
