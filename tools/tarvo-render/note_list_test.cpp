// Note names, note lists and where their events land.
#include "note_list.hpp"

#include <gtest/gtest.h>

namespace tarvo_render {
namespace {

// Each name is paired with its note number, or with an empty optional when it is refused. For
// example, "Db2" and "C#2" are both 37, and " A1" is refused because its first character is a
// space.
TEST(NoteList, NoteNamesAndNumbers) {
    const std::vector<std::pair<std::string, std::optional<std::int16_t>>> cases = {
        {"A4", 69},  {"A1", 33}, {"a1", 33},  {"C#2", 37}, {"Db2", 37},  {"Bb0", 22},  {"B0", 23},   {"C-1", 0},
        {"G9", 127}, {"E1", 28}, {"F1", 29},  {"c4", 60},  {"69", 69},   {"0", 0},     {"127", 127}, {"", {}},
        {"H2", {}},  {"A", {}},  {"128", {}}, {"-1", {}},  {"G#9", {}},  {"Cb-1", {}}, {"A10", {}},  {"A-2", {}},
        {"A1x", {}}, {"#1", {}}, {"Ab", {}},  {"1.5", {}}, {"A#b1", {}}, {" A1", {}},  {"A 1", {}},
    };
    // EXPECT_EQ reports every failing name and goes on. The quotes make leading spaces visible.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_note(text), expected) << "'" << text << "'";
}

// Each text must parse, and its spans must equal the expected ones in order. "C2" is (2 + 1) * 12
// = 36, the same note as the bare number 36 in the same case.
TEST(NoteList, ListsInFileAndInlineForm) {
    struct Case {
        std::string text;
        std::vector<NoteSpan> expected;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"\n\n# nothing but a comment\n", {}},
        {"0 1 A1", {{0.0, 1.0, 33, 1.0}}},
        {"0.0 1.0 A1\n1 0.5 C#2 0.8\n", {{0.0, 1.0, 33, 1.0}, {1.0, 0.5, 37, 0.8}}},
        {"# start length note\n0 1 A1   # the root\n\n2.5 1.5 45\n", {{0.0, 1.0, 33, 1.0}, {2.5, 1.5, 45, 1.0}}},
        {"0 1 A1; 1 1 C2, 2 1 36", {{0.0, 1.0, 33, 1.0}, {1.0, 1.0, 36, 1.0}, {2.0, 1.0, 36, 1.0}}},
        {"  0\t1\tA1\r\n1 1 Bb0\r\n", {{0.0, 1.0, 33, 1.0}, {1.0, 1.0, 22, 1.0}}},
        // A sharp is not a comment; a '#' after a space is, and hides separators too.
        {"0 1 C#2 #sharp, then a comment; 2 x A1\n1 1 A1", {{0.0, 1.0, 37, 1.0}, {1.0, 1.0, 33, 1.0}}},
        // Unsorted lists are kept as written: the schedule sorts.
        {"4 1 A1; 0 1 E1", {{4.0, 1.0, 33, 1.0}, {0.0, 1.0, 28, 1.0}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_note_list(c.text);
        ASSERT_TRUE(parsed.has_value()) << "'" << c.text << "': " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << "'" << c.text << "'";
    }
}

TEST(NoteList, MistakesAreNamedByLineOrItem) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0 1", "item 1 '0 1': expected START LENGTH NOTE [VELOCITY]"},
        {"0 1 A1 1 extra", "expected START LENGTH NOTE"},
        {"-1 1 A1", "start '-1' is not a beat 0 or later"},
        {"x 1 A1", "start 'x'"},
        {"0 0 A1", "length '0' is not a positive number of beats"},
        {"0 -1 A1", "length '-1'"},
        {"0 nan A1", "length 'nan'"},
        {"0 1 H1", "'H1' is not a note name"},
        {"0 1 A1 0", "velocity '0'"},
        {"0 1 A1 1.5", "velocity '1.5'"},
        {"0 1 A1; 2 x A1", "item 2 '2 x A1'"},
        {"0 1 A1\n\n# fine\n2 1 A1 loud\n", "line 4 '2 1 A1 loud'"},
    };
    // ASSERT_FALSE stops the test at the first text that is accepted.
    for (const auto& [text, message] : cases) {
        const auto parsed = parse_note_list(text);
        ASSERT_FALSE(parsed.has_value()) << "'" << text << "' was accepted";
        EXPECT_NE(parsed.error().find(message), std::string::npos)
            << "'" << parsed.error() << "' lacks '" << message << "'";
    }
}

// Worked frames: at 29400 frames a beat, beat 1 is 29400 and beat 1.5 is 44100. A 10-beat note at
// 24000 frames a beat would end at 240000 and is released at 99999. A note of 1e-9 beats rounds
// its off onto its on's frame 24000 and is moved to 24001.
TEST(NoteList, ScheduleOnFrames) {
    struct Case {
        std::string name;
        std::vector<NoteSpan> notes;
        double tempo;
        double rate;
        // The number of frames rendered. Events at or beyond it are dropped or moved back.
        std::uint64_t total;
        std::vector<ScheduledNote> expected;
    };
    // 120 BPM at 48 kHz: 24000 frames a beat. 90 BPM at 44.1 kHz: 29400.
    const std::vector<Case> cases = {
        {"one note", {{0.0, 1.0, 33, 1.0}}, 120.0, 48000.0, 100000, {{0, true, 33, 1.0}, {24000, false, 33, 0.0}}},
        {"other tempo and rate",
         {{1.0, 0.5, 40, 0.5}},
         90.0,
         44100.0,
         100000,
         {{29400, true, 40, 0.5}, {44100, false, 40, 0.0}}},
        {"a repeated note is released before it is struck again",
         {{0.0, 1.0, 33, 1.0}, {1.0, 1.0, 33, 1.0}},
         120.0,
         48000.0,
         100000,
         {{0, true, 33, 1.0}, {24000, false, 33, 0.0}, {24000, true, 33, 1.0}, {48000, false, 33, 0.0}}},
        {"legato: the next note starts before the last ends",
         {{0.0, 1.5, 33, 1.0}, {1.0, 1.0, 36, 1.0}},
         120.0,
         48000.0,
         100000,
         {{0, true, 33, 1.0}, {24000, true, 36, 1.0}, {36000, false, 33, 0.0}, {48000, false, 36, 0.0}}},
        {"unsorted input",
         {{1.0, 1.0, 36, 1.0}, {0.0, 1.0, 33, 1.0}},
         120.0,
         48000.0,
         100000,
         {{0, true, 33, 1.0}, {24000, false, 33, 0.0}, {24000, true, 36, 1.0}, {48000, false, 36, 0.0}}},
        {"past the end: dropped, or released on the last frame",
         {{0.0, 10.0, 33, 1.0}, {5.0, 1.0, 36, 1.0}},
         120.0,
         48000.0,
         100000,
         {{0, true, 33, 1.0}, {99999, false, 33, 0.0}}},
        {"shorter than a frame still lasts one",
         {{1.0, 1e-9, 33, 1.0}},
         120.0,
         48000.0,
         100000,
         {{24000, true, 33, 1.0}, {24001, false, 33, 0.0}}},
        {"nothing to render", {{0.0, 1.0, 33, 1.0}}, 120.0, 48000.0, 0, {}},
    };
    // Whole vectors are compared, so both the frames and the order of events within a frame are
    // checked.
    for (const auto& c : cases) EXPECT_EQ(schedule_notes(c.notes, c.tempo, c.rate, c.total), c.expected) << c.name;
}

}  // namespace
}  // namespace tarvo_render
