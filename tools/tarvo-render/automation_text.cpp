/*
 * Reads automation text into AutomationLine records and writes one back. parse_automation takes
 * each item or line from split_items and splits it at its first space or tab into beats and
 * PARAM=TEXT. It reads one beat for a step, or two beats around ".." for a ramp. The first failure
 * ends the parse with a message naming the item and quoting it. automation_text writes a line in
 * the same form, with beats in their shortest form so that it parses back to the same doubles.
 */
#include "automation_text.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "quoted_text.hpp"
#include "text_items.hpp"

namespace tarvo_render {
namespace {

constexpr double max_position = 1.0e6;

// The bound is inclusive: 1000000 and -1000000 are accepted, 1000000.5 is not.
std::optional<double> parse_beat(std::string_view text) {
    const auto beat = parse_decimal(text);
    if (!beat || std::fabs(*beat) > max_position) return std::nullopt;
    return beat;
}

// std::to_chars without a precision writes the shortest text that reads back to the same double,
// so 0.5 is "0.5" rather than "0.500000"; std::to_string is used only if to_chars fails.
std::string shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string(buffer, end) : std::to_string(value);
}

}  // namespace

Parsed<std::vector<AutomationLine>> parse_automation(std::string_view text) {
    std::vector<AutomationLine> lines;
    for (const TextItem& item : split_items(text, ";")) {
        const std::string_view body = trimmed(item.text);
        // An empty item is skipped but still counted, so later messages keep their numbers, as
        // "item 4" after ";;" shows in the tests.
        if (body.empty()) continue;
        const auto fail = [&](const std::string& why) {
            return refused(item.where + " " + quoted_text(body) + ": " + why);
        };

        const std::size_t space = body.find_first_of(" \t");
        if (space == std::string_view::npos) return fail("expected BEAT PARAM=TEXT or BEAT..BEAT PARAM=TEXT..TEXT");
        const std::string_view when = body.substr(0, space);
        const std::string_view what = trimmed(body.substr(space + 1));
        // The key ends at the first '=', so a text may hold '=' of its own; an '=' at the very
        // start leaves no key and is refused.
        const std::size_t eq = what.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            return fail("expected PARAM=TEXT after the beat, not " + quoted_text(what));
        }

        AutomationLine line;
        line.where = item.where;
        line.key = std::string(trimmed(what.substr(0, eq)));
        const std::string_view value = trimmed(what.substr(eq + 1));
        // Only the beat part decides step or ramp, so a step's text may contain ".." freely.
        const std::size_t beat_dots = when.find("..");
        line.ramp = beat_dots != std::string_view::npos;
        if (!line.ramp) {
            const auto beat = parse_beat(when);
            if (!beat) return fail("beat " + quoted_text(when) + " is not a position within -1000000 .. 1000000");
            line.start_beat = line.end_beat = *beat;
            line.text = std::string(value);
        } else {
            const auto start = parse_beat(when.substr(0, beat_dots));
            const auto end = parse_beat(when.substr(beat_dots + 2));
            if (!start || !end)
                return fail("beats " + quoted_text(when) + " are not two positions within -1000000 .. 1000000");
            // Written as a negation so that an end equal to the start is refused too, as in
            // "2..2".
            if (!(*end > *start)) return fail("the ramp " + quoted_text(when) + " does not end after it starts");
            // A ramp's texts split at the first "..", so the start text cannot contain "..",
            // though the end text can.
            const std::size_t text_dots = value.find("..");
            if (text_dots == std::string_view::npos)
                return fail("a ramp needs two values, TEXT..TEXT, not " + quoted_text(value));
            line.start_beat = *start;
            line.end_beat = *end;
            line.text = std::string(trimmed(value.substr(0, text_dots)));
            line.end_text = std::string(trimmed(value.substr(text_dots + 2)));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string automation_text(const AutomationLine& line) {
    if (!line.ramp) return shortest(line.start_beat) + " " + line.key + "=" + line.text;
    return shortest(line.start_beat) + ".." + shortest(line.end_beat) + " " + line.key + "=" + line.text + ".." +
           line.end_text;
}

}  // namespace tarvo_render
