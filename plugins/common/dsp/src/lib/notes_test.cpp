/*
 * Tests the note helpers: names print with sharps and signed octaves and parse back; the parser's
 * accepted and refused spellings; exact A440 conversions with a floor at a millihertz; scale
 * locking on ties, membership and non-finite input; scale indices; and the root range check.
 */
#include <common/dsp/notes.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <optional>
#include <string>

namespace common::dsp {
namespace {

// Octave is note / 12 - 1, so 46 = 3 * 12 + 10 is the tenth pitch class in octave 2.
TEST(NoteName, UsesSharpsAndSignedOctaves) {
    const std::pair<std::uint8_t, const char*> cases[] = {{0, "C-1"},  {11, "B-1"}, {12, "C0"}, {29, "F1"},
                                                          {46, "A#2"}, {60, "C4"},  {69, "A4"}, {127, "G9"}};
    for (const auto& [note, name] : cases) EXPECT_EQ(note_name(note), name) << int(note);
}

TEST(NoteName, RoundTripsThroughParsingForEveryNote) {
    // Covers all 128 MIDI notes, so every sharp name must parse back to its own number.
    for (int n = 0; n <= 127; ++n) EXPECT_EQ(parse_note_name(note_name(static_cast<std::uint8_t>(n))), n);
}

TEST(ParseNoteName, AcceptsBothSpellingsInAnyCaseWithSurroundingWhiteSpace) {
    // The cases expect trim to strip non-ASCII spaces too; "A-0" reads octave 0, giving (0 + 1) *
    // 12 + 9 = 21, and "c0004" shows leading zeros parse.
    const std::pair<const char*, int> cases[] = {
        {"c4", 60},
        {"  Bb2 ", 46},
        {"db3", 49},
        {"DB3", 49},
        {"F#1", 30},
        {"C-1", 0},
        {"G9", 127},
        {"A4", 69},
        {"Gb3", 54},
        {"gB3", 54},
        {"F#3", 54},
        {"\tE-1\n", 4},
        {"B-1", 11},
        {"C#5", 73},
        {"C0", 12},
        {"C5", 72},
        {"A-0", 21},
        {"\u00a0A4\u3000", 69},
        {"\u2003c#2\u2029", 37},
        {"c0004", 60},
    };
    for (const auto& [text, note] : cases) EXPECT_EQ(parse_note_name(text), std::optional<std::uint8_t>(note)) << text;
}

TEST(ParseNoteName, RefusesWhatIsNotANote) {
    // "G#9" gives (9 + 1) * 12 + 8 = 128 and "C-2" gives -12, both outside 0..127; "C2147483648"
    // overflows int32 in from_chars. The adjacent literals "C\xc2\xa0" and "4" join into one case
    // with a no-break space before the octave.
    const char* cases[] = {
        "",
        "   ",
        "C",
        "4",
        "-1",
        "H4",
        "E#4",
        "B#3",
        "Cb4",
        "Fb2",
        "C 4",
        "C+4",
        "C--1",
        "C-",
        "C4.0",
        "C4 x",
        "G#9",
        "C-2",
        "C#",
        "c4\xff",
        "C2147483647",
        "C2147483648",
        "C-2147483648",
        "C99999999999",
        "\xc2\xa0",
        "C\xc2\xa0"
        "4",
        "##4",
        "A4A4",
    };
    for (const char* text : cases) EXPECT_EQ(parse_note_name(text), std::nullopt) << text;
}

// At note 69 the exponent is exp2(0) = 1 and at 440 Hz log2(1) = 0, so both directions are exact.
TEST(HzAndNote, A440IsExactAndConversionsInvertEachOther) {
    EXPECT_EQ(note_to_hz(69.0f), 440.0f);
    EXPECT_EQ(hz_to_note(440.0f), 69.0f);
    EXPECT_NEAR(note_to_hz(33.0f), 55.0f, 1e-4f);
    for (float note = 12.0f; note < 100.0f; note += 0.37f) EXPECT_NEAR(hz_to_note(note_to_hz(note)), note, 1e-4f);
}

TEST(HzAndNote, FrequenciesBelowAMilliHertzCountAsAMilliHertz) {
    // hz_to_note clamps below at 0.001 Hz, so zero, negative and minus infinity all give this same
    // finite note.
    const float floor_note = hz_to_note(0.001f);
    EXPECT_EQ(hz_to_note(0.0f), floor_note);
    EXPECT_EQ(hz_to_note(-50.0f), floor_note);
    EXPECT_EQ(hz_to_note(-std::numeric_limits<float>::infinity()), floor_note);
    EXPECT_TRUE(std::isfinite(floor_note));
}

struct LockCase {
    float note;
    Scale scale;
    std::uint8_t root;
    float expected;
};

// Ties go down: 61 in C major is a semitone from both 60 and 62 and gives 60; with root 29 (pitch
// class F), 59 is six from both 53 and 65 and gives 53.
TEST(LockToScale, PicksTheNearestScaleNoteAndResolvesTiesDownwards) {
    const LockCase cases[] = {
        {61.37f, Scale::Off, 60, 61.37f},     {61.0f, Scale::Major, 60, 60.0f},  // 60 and 62 equally near
        {61.5f, Scale::Major, 60, 62.0f},     {64.4f, Scale::Major, 60, 64.0f},
        {61.0f, Scale::Minor, 57, 60.0f},  // C and D both a semitone away in A minor
        {56.6f, Scale::Minor, 57, 57.0f},     {60.49f, Scale::RootOnly, 60, 60.0f},
        {66.0f, Scale::RootOnly, 60, 60.0f},                                        // tie with 72
        {66.01f, Scale::RootOnly, 60, 72.0f}, {59.0f, Scale::RootOnly, 29, 53.0f},  // any root of pitch class F
        {59.0f, Scale::RootOnly, 65, 53.0f},  {0.2f, Scale::Major, 60, 0.0f},
        {-3.0f, Scale::Major, 60, -3.0f},  // below note 0 the key still repeats
    };
    for (const auto& c : cases)
        EXPECT_EQ(lock_to_scale(c.note, c.scale, c.root), c.expected)
            << c.note << " scale " << int(c.scale) << " root " << int(c.root);
}

TEST(LockToScale, EveryResultBelongsToTheScale) {
    for (const Scale scale : {Scale::Minor, Scale::Major, Scale::RootOnly}) {
        for (std::uint8_t root = 12; root <= 23; ++root) {
            for (float note = 20.0f; note < 100.0f; note += 0.13f) {
                const float locked = lock_to_scale(note, scale, root);
                // With a search reaching seven semitones each way, even root-only locking lands
                // within six of the input.
                EXPECT_LE(std::fabs(locked - note), 6.0f);
                const int degree = ((static_cast<int>(locked) - root % 12) % 12 + 12) % 12;
                const bool ok = scale == Scale::RootOnly ? degree == 0
                                : scale == Scale::Major
                                    ? std::count(MAJOR_DEGREES.begin(), MAJOR_DEGREES.end(), degree) == 1
                                    : std::count(MINOR_DEGREES.begin(), MINOR_DEGREES.end(), degree) == 1;
                EXPECT_TRUE(ok) << note << " -> " << locked;
            }
        }
    }
}

TEST(LockToScale, IsDefinedForNonFiniteAndHugeInput) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN rounds to centre 0 and the infinities saturate at the int32 limits, so each result is a
    // finite whole note.
    EXPECT_TRUE(std::isfinite(lock_to_scale(std::nanf(""), Scale::Major, 60)));
    EXPECT_TRUE(std::isfinite(lock_to_scale(inf, Scale::Minor, 60)));
    EXPECT_TRUE(std::isfinite(lock_to_scale(-inf, Scale::RootOnly, 60)));
    EXPECT_TRUE(std::isfinite(lock_to_scale(3e9f, Scale::Major, 60)));
}

TEST(ScaleIndex, IndicesPastTheTableReadAsOff) {
    EXPECT_EQ(scale_from_index(0), Scale::Off);
    EXPECT_EQ(scale_from_index(3), Scale::RootOnly);
    EXPECT_EQ(scale_from_index(4), Scale::Off);
    EXPECT_EQ(scale_from_index(255), Scale::Off);
}

// The cases expect notes 12 to 72 accepted as roots and 11 or 73 and above refused with the
// out-of-range message.
TEST(CheckPitch, RootMustLieBetweenC0AndC5) {
    for (const int root : {0, 11, 73, 127, 255})
        EXPECT_EQ(check_pitch({.root = std::uint8_t(root)}), "Note out of range");
    for (const int root : {12, 29, 72}) EXPECT_EQ(check_pitch({.root = std::uint8_t(root)}), std::nullopt);
    // Only the root is examined.
    EXPECT_EQ(check_pitch({.root = 40, .scale = static_cast<Scale>(9), .bends = true}), std::nullopt);
}

}  // namespace
}  // namespace common::dsp
