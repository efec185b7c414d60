// Texts from outside as messages quote them: printable, short, and still recognisable.
#include "quoted_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo_render {
namespace {

TEST(QuotedText, OnlyWhatPrintsIsShownAndNeverMuchOfIt) {
    // The last case shows that the cut counts characters shown, not bytes written: 59 letters and
    // one \x00 make 60, so the four remaining NULs become '...'.
    const std::string sixty(60, 'a');
    struct Case {
        std::string name;
        std::string text;
        std::string shown;
    };
    // Each case drives one branch of quoted_text: printable ASCII is kept and a tab becomes \t.
    // Any other control, or any byte outside a well-formed UTF-8 letter, is escaped one byte at a
    // time as \xNN, and UTF-8 letters are copied whole.
    const std::vector<Case> cases = {
        {"plain", "0 1 H1", "'0 1 H1'"},
        {"empty", "", "''"},
        {"a tab and a carriage return", "a\tb\r", "'a\\tb\\x0d'"},
        {"a WAV header", std::string("RIFF$\xb8\x0b\0WAVE", 12), "'RIFF$\\xb8\\x0b\\x00WAVE'"},
        {"UTF-8 letters print", "90 \u00b0, \u22126 dB, \U0001f3b8", "'90 \u00b0, \u22126 dB, \U0001f3b8'"},
        {"a letter cut short", "ab\xe2\x88", "'ab\\xe2\\x88'"},
        {"an overlong form", "\xc0\xaf", "'\\xc0\\xaf'"},
        {"a surrogate", "\xed\xa0\x80", "'\\xed\\xa0\\x80'"},
        {"a C1 control", "\xc2\x85", "'\\xc2\\x85'"},
        {"delete", "\x7f", "'\\x7f'"},
        {"sixty characters are whole", sixty, "'" + sixty + "'"},
        {"more are cut", sixty + "b", "'" + sixty + "...'"},
        {"an escape counts as one", std::string(59, 'a') + std::string(5, '\0'),
         "'" + std::string(59, 'a') + "\\x00...'"},
    };
    for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace tarvo_render
