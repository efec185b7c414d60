/*
 * Checks the gradient painters. gradient_colour is checked against a table of mixes; gradient_rect
 * and gradient_disc are checked by the exact vertices and indices they leave in a Canvas. A Canvas
 * is a draw list built inside a harness frame.
 */
#include <common/ui/paint.hpp>

#include <common/ui/testing/imgui_harness.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace common::ui {
namespace {

// Worked rows: half way between 78 and 28 is 53, between 82 and 30 it is 56, and between 90 and 34
// it is 62. At 0.998, 255 × 0.998 = 254.49, which rounds to 254. t = 2 moves 200 toward 250 by
// 100, to 300, which clamps to 255.
TEST(GradientColour, InterpolatesRoundsAndClampsEachChannel) {
    struct Case {
        Rgba top, bottom;
        float t;
        Rgba expected;
    };
    const Case cases[] = {
        {{78, 82, 90}, {28, 30, 34}, 0.0f, {78, 82, 90}},
        {{78, 82, 90}, {28, 30, 34}, 1.0f, {28, 30, 34}},
        {{78, 82, 90}, {28, 30, 34}, 0.5f, {53, 56, 62}},
        {{0, 0, 0}, {255, 255, 255}, 0.25f, {64, 64, 64}},  // 63.75 rounds up
        {{0, 0, 0}, {255, 255, 255}, 0.998f, {254, 254, 254}},
        {{10, 20, 30}, {20, 40, 60}, -1.0f, {0, 0, 0}},  // below the range clamps at 0
        {{200, 200, 200}, {250, 250, 250}, 2.0f, {255, 255, 255}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}, 0.5f, {10, 20, 30, 255}},  // always opaque
    };
    for (const Case& c : cases) {
        const Rgba got = gradient_colour(c.top, c.bottom, c.t);
        EXPECT_EQ(got, c.expected) << c.t << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                   << int(got.a);
    }
}

// A draw list of its own, outside any window.
struct Canvas {
    // Uses ImGui's shared draw data, so it needs a current context. The reset, the full-screen
    // clip rectangle and the font texture give draw calls the state they expect before any vertex
    // is added.
    ImDrawList list{ImGui::GetDrawListSharedData()};
    Canvas() {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
};

// The expected vertices go clockwise from the top-left, with the top colour on the upper two.
TEST(GradientRect, FourVerticesTopColourAboveBottomColourTwoTriangles) {
    testing::ImGuiHarness harness;
    harness.frame([] {
        Canvas canvas;
        gradient_rect(canvas.list, ImVec2(10, 20), ImVec2(110, 70), CARD_TOP, CARD_BOTTOM);
        ASSERT_EQ(canvas.list.VtxBuffer.Size, 4);
        ASSERT_EQ(canvas.list.IdxBuffer.Size, 6);
        const ImVec2 pos[] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
        const Rgba colour[] = {CARD_TOP, CARD_TOP, CARD_BOTTOM, CARD_BOTTOM};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(canvas.list.VtxBuffer[i].pos.x, pos[i].x);
            EXPECT_EQ(canvas.list.VtxBuffer[i].pos.y, pos[i].y);
            EXPECT_EQ(canvas.list.VtxBuffer[i].col, colour[i].u32());
        }
        const int indices[] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(canvas.list.IdxBuffer[i], indices[i]);
    });
}

TEST(GradientDisc, FanOfFortyEightSegmentsColouredByHeight) {
    testing::ImGuiHarness harness;
    harness.frame([] {
        Canvas canvas;
        const ImVec2 c(50, 50);
        const float r = 20;
        const Rgba top{78, 82, 90};
        const Rgba bottom{28, 30, 34};
        gradient_disc(canvas.list, c, r, top, bottom);
        const auto& v = canvas.list.VtxBuffer;
        const auto& idx = canvas.list.IdxBuffer;
        // One centre vertex and 49 rim vertices (48 plus the repeat); 48 triangles take 144
        // indices.
        ASSERT_EQ(v.Size, 50);
        ASSERT_EQ(idx.Size, 48 * 3);
        EXPECT_EQ(v[0].col, gradient_colour(top, bottom, 0.5f).u32());  // centre
        // Rim vertex k sits at k * 2pi / 48; k = 36 is straight up, k = 12 straight down.
        EXPECT_NEAR(v[1 + 36].pos.y, c.y - r, 1e-4);
        EXPECT_EQ(v[1 + 36].col, top.u32());
        EXPECT_NEAR(v[1 + 12].pos.y, c.y + r, 1e-4);
        EXPECT_EQ(v[1 + 12].col, bottom.u32());
        // k = 0 lies at the centre's height, so its t is 0.5 and its colour equals the centre's.
        EXPECT_EQ(v[1 + 0].col, gradient_colour(top, bottom, 0.5f).u32());
        // The last rim vertex repeats the first, closing the fan.
        EXPECT_EQ(v[49].pos.x, v[1].pos.x);
        EXPECT_EQ(v[49].pos.y, v[1].pos.y);
        for (int k = 0; k < 48; ++k) {
            EXPECT_EQ(idx[3 * k], 0);
            EXPECT_EQ(idx[3 * k + 1], 1 + k);
            EXPECT_EQ(idx[3 * k + 2], 2 + k);
        }
        for (int k = 1; k < 50; ++k) {
            // Works out each vertex's t from its height the same way the painter does.
            const float t = (v[k].pos.y - (c.y - r)) / (2 * r);
            EXPECT_EQ(v[k].col, gradient_colour(top, bottom, t).u32()) << k;
        }
    });
}

}  // namespace
}  // namespace common::ui
