#include "man_page.hpp"
#include "options.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvo_render {
namespace {

// The page's running text as a reader sees it: requests dropped, escapes undone, font changes gone.
std::vector<std::string> words_of_page(const std::string& page) {
    std::string text;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with('.') && !line.starts_with(".SH") && !line.starts_with(".SS")) continue;
        const bool heading = line.starts_with(".SH") || line.starts_with(".SS");
        if (heading) line = line.substr(4);
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                if (!heading || line[i] != '"') text += line[i];
                continue;
            }
            const char code = line[++i];
            if (code == '-') text += '-';
            if (code == 'e') text += '\\';
            if (code == 'f') ++i;  // \fB, \fI, \fR
        }
        text += '\n';
    }
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        if (w != "Usage:" && w != "Exit" && w != "status:") words.push_back(w);
    return words;
}

// Every word of --help is in the page, in the same order: nothing a user reads in one is
// missing from or contradicted by the other, whatever the help text comes to say.
TEST(ManPage, CarriesTheHelpTextWordForWordAndInOrder) {
    const std::string page = man_page(usage_text(), "9.8.7");
    const std::vector<std::string> page_words = words_of_page(page);
    std::size_t at = 0;
    for (const std::string& word : words_of(usage_text())) {
        while (at < page_words.size() && page_words[at] != word) ++at;
        ASSERT_LT(at, page_words.size()) << "'" << word << "' of --help is missing from the page, or out of order";
        ++at;
    }
    EXPECT_NE(page.find(".TH TARVO\\-RENDER 1 \"\" \"Tarvo 9.8.7\""), std::string::npos);
    for (const char* section :
         {".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH OPTIONS", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

// Each spelling the parser takes heads an option of the page, in bold, typed as a user types
// it (a minus, not a hyphen, so that it can be copied into a shell).
TEST(ManPage, HeadsAnOptionWithEverySpellingTheParserTakes) {
    const std::string page = man_page(usage_text(), "1");
    std::set<std::string> headed;
    std::istringstream lines(page);
    for (std::string line, previous; std::getline(lines, line); previous = line) {
        if (previous != ".TP") continue;
        for (std::size_t at = line.find("\\fB"); at != std::string::npos; at = line.find("\\fB", at + 1)) {
            std::string spelling = line.substr(at + 3, line.find("\\fR", at) - at - 3);
            if (spelling.ends_with(',')) spelling.pop_back();
            std::string typed;
            for (std::size_t i = 0; i < spelling.size(); ++i)
                typed += spelling.compare(i, 2, "\\-") == 0 ? (++i, '-') : spelling[i];
            headed.insert(typed);
        }
    }
    for (const std::string_view spelling : option_spellings())
        EXPECT_TRUE(headed.contains(std::string(spelling))) << spelling;
}

// groff reads the page without a warning, as man(1) will.
TEST(ManPage, GroffReadsItWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
    const auto dir = std::filesystem::temp_directory_path() / ("tarvo-man-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto page = dir / "tarvo-render.1";
    std::ofstream(page) << man_page(usage_text(), "1");
    const auto warnings = dir / "warnings.txt";
    const std::string command = "groff -man -Tutf8 -ww -z '" + page.string() + "' 2>'" + warnings.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(warnings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarvo_render
