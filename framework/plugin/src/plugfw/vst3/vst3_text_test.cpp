// Texts cross the VST3 ABI as UTF-16 in fixed buffers: both ways, truncated at a whole
// character, never unterminated.
#include "vst3_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

struct Case {
    std::string_view utf8;
    std::size_t capacity;
    std::u16string_view utf16;  // what the buffer holds
};

TEST(Vst3Text, Utf8BecomesUtf16WithinTheBuffer) {
    const Case cases[] = {
        {"Gain", 128, u"Gain"},
        {"Gain", 3, u"Ga"},                        // room for two units and the null
        {"\xC2\xB5s", 128, u"\u00B5s"},            // two-byte sequence
        {"\xF0\x9D\x84\x9E", 128, u"\U0001D11E"},  // a surrogate pair
        {"\xF0\x9D\x84\x9E", 2, u""},              // a pair that does not fit is left out whole
        {"a\xFF"
         "b",
         128, u"a\uFFFDb"},                  // malformed byte
        {"\xC0\xAF", 128, u"\uFFFD\uFFFD"},  // a lead byte no character has, then a stray one
        {"\xE0\x80\xAF", 128, u"\uFFFD"},    // an overlong form of '/'
        {"\xED\xA0\x80", 128, u"\uFFFD"},    // an encoded surrogate
        {"", 128, u""},
    };
    for (const Case& c : cases) {
        std::array<char16_t, 128> buffer;
        buffer.fill(u'#');
        plugfw::utf8_to_utf16(c.utf8, buffer.data(), c.capacity);
        EXPECT_EQ(std::u16string_view(buffer.data()), c.utf16) << c.utf8;
    }
}

TEST(Vst3Text, Utf16BecomesUtf8UpToTheNullOrTheLimit) {
    struct Back {
        std::u16string_view utf16;
        std::size_t max_units;
        std::string utf8;
    };
    const Back cases[] = {
        {u"0.5 x", 128, "0.5 x"},
        {u"\u00B5s", 128, "\xC2\xB5s"},
        {u"\U0001D11E", 128, "\xF0\x9D\x84\x9E"},
        {u"\xD834", 128, "\xEF\xBF\xBD"},  // a lone surrogate
        {u"abcdef", 3, "abc"},
    };
    for (const Back& c : cases) {
        const std::u16string text(c.utf16);
        EXPECT_EQ(plugfw::utf16_to_utf8(text.c_str(), c.max_units), c.utf8);
    }
    EXPECT_EQ(plugfw::utf16_to_utf8(nullptr, 128), "");
}

}  // namespace
