#pragma once
// The small text formats the tool reads (note lists, automation, tempo maps) share one
// shape: a file of lines, or one command-line argument of items separated by ';' (and for
// some formats ','), with '#' comments. A mistake is named the way its author counts: by
// line in a file, by item on the command line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo_render {

struct TextItem {
    std::string_view text;  // without its comment; may be blank
    std::string where;      // "line 4" or "item 2"
};

// Every item, blank ones included (they still count). A '#' at the start of a line or
// after a space starts a comment that runs to the end of the line, separators and all; a
// '#' elsewhere is part of a word (a sharp, as in C#2).
std::vector<TextItem> split_items(std::string_view text, std::string_view separators);

std::string_view trimmed(std::string_view text);
std::vector<std::string_view> words_of(std::string_view text);

// A whole decimal number, as people type it ("2", "-0.5", "+3"); nothing else, no nan or inf.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace tarvo_render
