/*
 * Splits the small text formats into items tagged with their line or item number, then into
 * whitespace-separated words and decimal numbers. Every returned view points into the caller's
 * text and is valid only as long as that text is.
 */
#include "text_items.hpp"

#include <charconv>
#include <cmath>

namespace tarvo_render {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view without_comment(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || is_space(line[i - 1]))) return line.substr(0, i);
    }
    return line;
}

}  // namespace

std::vector<TextItem> split_items(std::string_view text, std::string_view separators) {
    std::vector<TextItem> items;
    // Any newline makes the text a file, reported by line; otherwise items are numbered across the
    // whole text.
    const bool by_line = text.find('\n') != std::string_view::npos;
    std::size_t item = 0;
    std::size_t line_number = 0;
    std::size_t line_start = 0;
    // The <= gives an empty text one blank item and a trailing newline one final blank line.
    while (line_start <= text.size()) {
        std::size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        const std::string_view line = without_comment(text.substr(line_start, line_end - line_start));
        line_start = line_end + 1;
        ++line_number;

        std::size_t item_start = 0;
        // Likewise "a;;b" yields three items, the middle one blank, so later numbers match what
        // was typed.
        while (item_start <= line.size()) {
            std::size_t item_end = line.find_first_of(separators, item_start);
            if (item_end == std::string_view::npos) item_end = line.size();
            ++item;
            items.push_back({line.substr(item_start, item_end - item_start),
                             by_line ? "line " + std::to_string(line_number) : "item " + std::to_string(item)});
            item_start = item_end + 1;
        }
    }
    return items;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::optional<double> parse_decimal(std::string_view text) {
    // from_chars rejects a leading '+', so one is stripped; the recheck refuses "++3" and a lone
    // "+".
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.starts_with('+')) return std::nullopt;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing text such as "2x", and the nan and inf spellings from_chars accepts.
    if (ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace tarvo_render
