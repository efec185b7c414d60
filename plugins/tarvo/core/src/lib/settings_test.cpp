/*
 * Tests two things: that validate accepts the defaults and both inclusive bounds, and that it
 * reports the first failing check in the order pitch, finiteness, range while ignoring rate,
 * source and scale. Also tests that rate_quarters maps each note value to its length in quarter
 * notes.
 */
#include <tarvo/core/settings.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo {
namespace {

// Quiet NaN and infinities drive the non-finite cases, including both signs of infinity.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(Validate, DefaultsAndInclusiveBoundsPass) {
    EXPECT_EQ(validate(Settings{}), std::nullopt);
    // Every field is at its lowest accepted value; root 12 and 72 are the note bounds, since 11
    // and 73 fail below.
    Settings low{.harmonic = 1, .depth = 0, .low_cut = 0, .width = 0, .phase = 0, .gate = -60, .output = -12};
    low.pitch.root = 12;
    Settings high{.harmonic = 8, .depth = 100, .low_cut = 400, .width = 100, .phase = 360, .gate = -20, .output = 12};
    high.pitch.root = 72;
    EXPECT_EQ(validate(low), std::nullopt);
    EXPECT_EQ(validate(high), std::nullopt);
}

TEST(Validate, FirstFailingCheckGivesTheMessage) {
    struct Case {
        const char* what;
        void (*change)(Settings&);
        std::optional<std::string_view> message;
    };
    // Each case changes a default Settings and names the one message validate must return.
    const Case cases[] = {
        {"root 11", [](Settings& s) { s.pitch.root = 11; }, "Note out of range"},
        {"root 73", [](Settings& s) { s.pitch.root = 73; }, "Note out of range"},
        {"root first",
         [](Settings& s) {
             // Three failures at once; the pitch check runs first, so only its message comes back.
             s.pitch.root = 11;
             s.depth = nan;
             s.harmonic = 0;
         },
         "Note out of range"},
        {"nan before range",
         [](Settings& s) {
             // NaN depth and harmonic 0 together give non-finite, because finiteness is checked
             // before harmonic's range.
             s.depth = nan;
             s.harmonic = 0;
         },
         "non-finite setting"},
        {"inf output", [](Settings& s) { s.output = inf; }, "non-finite setting"},
        {"-inf gate", [](Settings& s) { s.gate = -inf; }, "non-finite setting"},
        {"nan low cut", [](Settings& s) { s.low_cut = nan; }, "non-finite setting"},
        {"nan width", [](Settings& s) { s.width = nan; }, "non-finite setting"},
        {"nan phase", [](Settings& s) { s.phase = nan; }, "non-finite setting"},
        {"harmonic 0", [](Settings& s) { s.harmonic = 0; }, "setting out of range"},
        {"harmonic 9", [](Settings& s) { s.harmonic = 9; }, "setting out of range"},
        {"depth", [](Settings& s) { s.depth = 100.001f; }, "setting out of range"},
        {"negative depth", [](Settings& s) { s.depth = -0.001f; }, "setting out of range"},
        {"low cut", [](Settings& s) { s.low_cut = 400.1f; }, "setting out of range"},
        {"width", [](Settings& s) { s.width = -1.0f; }, "setting out of range"},
        {"phase", [](Settings& s) { s.phase = 360.01f; }, "setting out of range"},
        {"gate low", [](Settings& s) { s.gate = -60.01f; }, "setting out of range"},
        {"gate high", [](Settings& s) { s.gate = -19.99f; }, "setting out of range"},
        {"output", [](Settings& s) { s.output = 12.001f; }, "setting out of range"},
        {"output low", [](Settings& s) { s.output = -12.001f; }, "setting out of range"},
        {"rate, source and scale are not checked",
         [](Settings& s) {
             // Values cast past the enums still validate, so these fields are left to their users.
             s.rate = static_cast<Rate>(200);
             s.source = static_cast<Source>(9);
             s.pitch.scale = static_cast<Scale>(7);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh default per case keeps one case's changes out of the next.
        Settings s;
        c.change(s);
        EXPECT_EQ(validate(s), c.message) << c.what;
    }
}

// For example, a whole note spans 4 quarters and an eighth triplet a third of one.
TEST(Rate, TableOfNoteValues) {
    EXPECT_EQ(rate_quarters(Rate::Whole), 4.0);
    EXPECT_EQ(rate_quarters(Rate::Eighth), 0.5);
    EXPECT_EQ(rate_quarters(Rate::ThirtySecond), 0.125);
    EXPECT_EQ(rate_quarters(Rate::QuarterTriplet), 2.0 / 3.0);
    EXPECT_EQ(rate_quarters(Rate::EighthTriplet), 1.0 / 3.0);
    EXPECT_EQ(rate_quarters(Rate::SixteenthTriplet), 1.0 / 6.0);
    // A byte past the table reads as the shortest value instead of past the end.
    EXPECT_EQ(rate_quarters(static_cast<Rate>(200)), 1.0 / 6.0);
}

}  // namespace
}  // namespace tarvo
