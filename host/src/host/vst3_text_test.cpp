/*
 * Checks both conversion directions on cases from one to four bytes, broken and cut-off input in
 * each direction, and how copy_utf16 truncates into small buffers. Each table case is named with
 * SCOPED_TRACE so a failure shows which one.
 */
#include <host/vst3_text.hpp>

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(Vst3Text, RoundTripsEveryPlane) {
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"ascii", "Gain", u"Gain"},
        {"two-byte", "\xC3\xA4\xC3\xA4ni", u"\u00E4\u00E4ni"},
        {"three-byte", "\xE2\x88\x9E dB", u"\u221E dB"},
        {"surrogate pair", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
        {"empty", "", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf16_from_utf8(c.utf8), c.utf16);
        // Passing size plus one takes in the terminator, so reading ends at the zero unit. In the
        // empty case that zero is the only unit read.
        EXPECT_EQ(utf8_from_utf16(c.utf16.c_str(), c.utf16.size() + 1), c.utf8);
    }
}

TEST(Vst3Text, FixedArraysWithoutTerminatorOrWithBrokenUnitsStillRead) {
    const char16_t full[4] = {u'a', u'b', u'c', u'd'};
    EXPECT_EQ(utf8_from_utf16(full), "abcd");
    const char16_t lone_high[3] = {u'a', 0xD834, u'b'};
    // The literal is split after \xBD because a following b would otherwise be read as another hex
    // digit of that escape; the same holds after \xFF below.
    EXPECT_EQ(utf8_from_utf16(lone_high),
              "a\xEF\xBF\xBD"
              "b");
    // A pair cut by the array's end is not read past it.
    const char16_t cut_pair[2] = {u'a', 0xD834};
    EXPECT_EQ(utf8_from_utf16(cut_pair), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf16_from_utf8("a\xFF"
                              "b"),
              u"a\uFFFDb");
    // E2 is a three-byte lead cut short, and 0x88 is then tried alone as a lead, so each byte
    // becomes its own U+FFFD.
    EXPECT_EQ(utf16_from_utf8("\xE2\x88"), u"\uFFFD\uFFFD");
}

// Capacity 5 for "Gain" leaves n = 4 plus the terminator. Capacity 3 leaves n = 2, giving "Ga".
TEST(Vst3Text, CopyTruncatesToLeaveRoomForTheTerminatorAndKeepsPairsWhole) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t capacity;
        std::u16string expected;
    };
    const Case cases[] = {
        {"fits", "Gain", 8, u"Gain"},
        {"exactly one short", "Gain", 5, u"Gain"},
        {"truncated", "Gain", 3, u"Ga"},
        {"pair would be split", "a\xF0\x9D\x84\x9E", 3, u"a"},
        {"pair fits", "a\xF0\x9D\x84\x9E", 4, u"a\U0001D11E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char16_t out[8];
        // The '#' fill means the compared string ends only where copy_utf16 wrote its terminator,
        // not at a zero that happened to be in the buffer.
        for (char16_t& unit : out) unit = u'#';
        copy_utf16(c.text, out, c.capacity);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
}

}  // namespace
}  // namespace host
