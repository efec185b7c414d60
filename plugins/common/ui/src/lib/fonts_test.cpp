/*
 * Tests for the font layer, run on a harness-driven ImGui context. install_family_look bakes every
 * face. The tests then check that the atlas order, names and sizes match baked_faces(), that the
 * non-monospace faces carry the embedded TrueType data, and that reinstalling replaces the fonts.
 * They also check that font() picks the nearest size within a family and that the baked ranges
 * hold the glyphs the editors print. Lookups run inside harness.frame so that a current font
 * exists to fall back to.
 */
#include <common/ui/fonts.hpp>

#include <common/ui/testing/imgui_harness.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace common::ui {
namespace {

using testing::ImGuiHarness;

TEST(Fonts, AtlasHoldsEveryBakedFaceAndTheFirstIsTheDefault) {
    ImGuiHarness harness;
    harness.install_family_look();
    const ImFontAtlas& atlas = *harness.io().Fonts;
    const auto faces = baked_faces();
    // The assert stops the loop below from indexing past faces. font() relies on atlas index i
    // being FACES[i], which the name check confirms.
    ASSERT_EQ(atlas.Fonts.Size, static_cast<int>(faces.size()));
    EXPECT_TRUE(atlas.IsBuilt());
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        const ImFont& f = *atlas.Fonts[i];
        EXPECT_STREQ(f.ConfigData->Name, faces[static_cast<std::size_t>(i)].name);
        // add_face bakes at size times scale, so this equality holds only while the harness's
        // scale is 1.
        EXPECT_FLOAT_EQ(f.FontSize, faces[static_cast<std::size_t>(i)].size) << faces[static_cast<std::size_t>(i)].name;
    }
    EXPECT_EQ(faces.front().family, Family::Proportional);
    EXPECT_EQ(faces.front().size, BODY_SIZE);
}

TEST(Fonts, RobotoFacesComeFromTheEmbeddedTrueTypeData) {
    ImGuiHarness harness;
    harness.install_family_look();
    const ImFontAtlas& atlas = *harness.io().Fonts;
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        const ImFontConfig& config = *atlas.Fonts[i]->ConfigData;
        // Monospace faces come from AddFontDefault rather than the embedded arrays, so they have
        // no such data to check.
        if (baked_faces()[static_cast<std::size_t>(i)].family == Family::Monospace) continue;
        // ImGui 1.86 copies data it does not own; the copy is of a whole TrueType file.
        ASSERT_GT(config.FontDataSize, 100000) << config.Name;
        const auto* bytes = static_cast<const unsigned char*>(config.FontData);
        EXPECT_EQ(bytes[0], 0x00) << config.Name;
        EXPECT_EQ(bytes[1], 0x01) << config.Name;
        EXPECT_EQ(bytes[2], 0x00) << config.Name;
        EXPECT_EQ(bytes[3], 0x00) << config.Name;
    }
    // Regular and Medium are different files.
    EXPECT_NE(atlas.Fonts[0]->ConfigData->FontDataSize, atlas.Fonts[6]->ConfigData->FontDataSize);
}

TEST(Fonts, InstallingTwiceReplacesInsteadOfAdding) {
    ImGuiHarness harness;
    harness.install_family_look();
    // install_fonts starts with atlas.Clear(), so the count stays at the number of FACES entries.
    harness.install_family_look();
    EXPECT_EQ(harness.io().Fonts->Fonts.Size, static_cast<int>(baked_faces().size()));
}

TEST(Fonts, LookupFindsTheBakedSizeOrTheNearestOfTheFamily) {
    ImGuiHarness harness;
    harness.install_family_look();
    struct Case {
        Family family;
        float asked;
        float expected;
    };
    // nearest_face keeps the smallest distance within the family. Proportional 15.2 is 0.8 from 16
    // and 1.2 from 14, so it gets 16. Medium 45 is 9 from 54 and 19 from 26, so it gets 54.
    // Monospace 9 is 2 from 11, so it gets 11.
    const Case cases[] = {
        {Family::Proportional, 11, 11}, {Family::Proportional, 12, 12}, {Family::Proportional, 13, 13},
        {Family::Proportional, 14, 14}, {Family::Proportional, 16, 16}, {Family::Proportional, 15.2f, 16},
        {Family::Proportional, 40, 16}, {Family::Medium, 26, 26},       {Family::Medium, 54, 54},
        {Family::Medium, 16, 16},       {Family::Medium, 45, 54},       {Family::Monospace, 11, 11},
        {Family::Monospace, 13, 13},    {Family::Monospace, 14, 14},    {Family::Monospace, 9, 11},
    };
    harness.frame([&] {
        for (const Case& c : cases) {
            const ImFont* f = font(c.family, c.asked);
            ASSERT_NE(f, nullptr);
            EXPECT_FLOAT_EQ(f->FontSize, c.expected) << static_cast<int>(c.family) << " " << c.asked;
            const std::string name = f->ConfigData->Name;
            const char* tag = c.family == Family::Proportional ? "regular"
                              : c.family == Family::Medium     ? "medium"
                                                               : "mono";
            // The tag in the name shows the face came from the asked family, not merely one of the
            // same size.
            EXPECT_NE(name.find(tag), std::string::npos) << name;
        }
    });
}

TEST(Fonts, LookupWithoutTheFamilyFontsFallsBackToTheCurrentFont) {
    ImGuiHarness harness;  // ImGui's default atlas only
    // Nearest Medium 54 is index 7, which is past the default atlas's fonts or names another face,
    // so font() returns the current font.
    harness.frame([&] { EXPECT_EQ(font(Family::Medium, 54), ImGui::GetFont()); });
}

TEST(Fonts, FacesCarryTheGlyphsTheEditorsPrint) {
    ImGuiHarness harness;
    harness.install_family_look();
    struct Case {
        Family family;
        float size;
        ImWchar glyph;
    };
    const Case cases[] = {
        {Family::Proportional, 16, 0x2014},  // em dash: an absent value
        {Family::Proportional, 16, 0x2212},  // minus sign: octave down
        {Family::Proportional, 12, 0x00B7},  // middle dot between read-outs
        {Family::Proportional, 16, 0x00B0},  // degree sign of Phase
        {Family::Proportional, 11, 'H'},    {Family::Medium, 26, 'V'},    {Family::Medium, 54, 0x2014},
        {Family::Medium, 54, '#'},          {Family::Medium, 54, '-'},    {Family::Medium, 54, 'G'},
        {Family::Medium, 54, '9'},          {Family::Monospace, 13, '%'},
    };
    harness.frame([&] {
        // FindGlyphNoFallback returns null for an unbaked glyph instead of the fallback, so a
        // range left out of TEXT_RANGES or NOTE_RANGES fails here.
        for (const Case& c : cases)
            EXPECT_NE(font(c.family, c.size)->FindGlyphNoFallback(c.glyph), nullptr)
                << static_cast<int>(c.family) << " " << c.size << " U+" << std::hex << c.glyph;
        // The note read-out's face holds note names only, which keeps the atlas small.
        EXPECT_EQ(font(Family::Medium, 54)->FindGlyphNoFallback('x'), nullptr);
    });
}

}  // namespace
}  // namespace common::ui
