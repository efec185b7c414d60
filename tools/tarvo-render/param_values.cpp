#include "param_values.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <span>
#include <vector>

#include "quoted_text.hpp"

namespace tarvo_render {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// "100 %", "100%" and "100 %" are one text to a person.
std::string folded(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (!is_space(c)) out += lower(c);
    return out;
}

bool same_text(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Displays print "−" (U+2212) where people type "-".
constexpr std::string_view unicode_minus = "\xe2\x88\x92";

// Stepped parameters of up to this many steps (the MIDI notes' range) are looked through
// label by label for one typed in another case.
constexpr double max_listed_steps = 128.0;

constexpr std::array<std::string_view, 3> off_spellings = {"off", "false", "0"};
constexpr std::array<std::string_view, 3> on_spellings = {"on", "true", "1"};

bool one_of(std::string_view text, std::span<const std::string_view> spellings) {
    return std::ranges::any_of(spellings, [&](std::string_view s) { return same_text(text, s); });
}

// The number a text starts with, and what follows it (the unit, as typed).
struct LeadingNumber {
    double value;
    std::string_view digits;
    std::string_view rest;
};

std::optional<LeadingNumber> leading_number(std::string_view text) {
    text = trimmed(text);
    std::string_view body = text.starts_with('+') ? text.substr(1) : text;
    // Only digits count: "inf" and "nan" are words a display may show, not numbers to compare.
    const std::size_t first = body.starts_with('-') ? 1 : 0;
    if (first >= body.size() || !(std::isdigit(static_cast<unsigned char>(body[first])) || body[first] == '.')) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (ec != std::errc{} || !std::isfinite(value)) return std::nullopt;
    const auto length = static_cast<std::size_t>(end - body.data());
    return LeadingNumber{value, body.substr(0, length), body.substr(length)};
}

bool at_an_end(const host::ParamInfo& info, double value) { return value == info.min_value || value == info.max_value; }

std::string range_text(const host::ParamInfo& info, const ParamTexts& texts) {
    const auto low = texts.to_text(info.min_value);
    const auto high = texts.to_text(info.max_value);
    if (!low || !high) return {};
    return *low + " .. " + *high;
}

// Which way the displayed numbers grow past an end: read from a value a little inside it,
// shown in the same unit (one step in, else a hundredth or a tenth of the range).
std::optional<double> outward_at(const host::ParamInfo& info, double end_value, const LeadingNumber& end,
                                 const ParamTexts& texts) {
    const double span = info.max_value - info.min_value;
    const double inward = end_value == info.max_value ? -1.0 : 1.0;
    const bool stepped = (info.flags & clap_abi::param_is_stepped) != 0;
    for (const double distance : stepped ? std::vector<double>{1.0} : std::vector<double>{span * 0.01, span * 0.1}) {
        const auto shown = texts.to_text(end_value + inward * std::min(distance, span));
        if (!shown) continue;
        const auto inside = leading_number(*shown);
        if (!inside || folded(inside->rest) != folded(end.rest) || inside->value == end.value) continue;
        return end.value > inside->value ? 1.0 : -1.0;
    }
    return std::nullopt;
}

// A plug-in's text conversion clamps what lies beyond its range, so a value that lands on
// an end is checked against the end's own display: the typed number may equal it (the
// end itself, however written) or lie beyond it. Numbers are only compared when the
// display's number written with the typed unit means the same end to the plug-in;
// otherwise they are in different units ("20000" against "20.0 kHz", or a "-inf dB" with
// no number at all) and the value stands as the plug-in read it.
bool lies_beyond_its_end(const host::ParamInfo& info, std::string_view typed, double value, const ParamTexts& texts) {
    if (!at_an_end(info, value) || info.min_value == info.max_value) return false;
    const auto shown = texts.to_text(value);
    if (!shown || same_text(typed, *shown)) return false;
    const auto given = leading_number(typed);
    const auto end = leading_number(*shown);
    if (!given || !end) return false;
    const auto same_end = texts.to_value(std::string(end->digits) + std::string(given->rest));
    if (!same_end || *same_end != value) return false;
    const auto outward = outward_at(info, value, *end, texts);
    return outward && (given->value - end->value) * *outward > 0.0;
}

std::string refusal(const host::ParamInfo& info, std::string_view text, const ParamTexts& texts) {
    return "'" + info.name + "' refuses " + quoted_text(text) + accepted_texts(info, texts);
}

}  // namespace

bool is_switch(const host::ParamInfo& info, const ParamTexts& texts) {
    if ((info.flags & clap_abi::param_is_stepped) == 0 || info.max_value - info.min_value != 1.0) return false;
    const auto off = texts.to_text(info.min_value);
    const auto on = texts.to_text(info.max_value);
    return off && on && one_of(*off, off_spellings) && one_of(*on, on_spellings);
}

std::expected<ReadValue, std::string> value_of_text(const host::ParamInfo& info, std::string_view text,
                                                    const ParamTexts& texts) {
    const std::string_view typed = trimmed(text);
    // Switches are decided here: a plug-in may read every text it does not know as Off.
    if (is_switch(info, texts)) {
        const auto off = texts.to_text(info.min_value);
        const auto on = texts.to_text(info.max_value);
        if (same_text(typed, *off) || one_of(typed, off_spellings)) return ReadValue{info.min_value, {}};
        if (same_text(typed, *on) || one_of(typed, on_spellings)) return ReadValue{info.max_value, {}};
        return std::unexpected(refusal(info, text, texts));
    }
    ReadValue read;
    auto value = texts.to_value(text);
    if (!value) {
        for (const std::string& other : respellings(info, typed, texts)) {
            if ((value = texts.to_value(other))) {
                read.read_as = other;
                break;
            }
        }
    }
    if (!value || !std::isfinite(*value)) return std::unexpected(refusal(info, text, texts));
    const std::string_view as_read = read.read_as.empty() ? typed : std::string_view(read.read_as);
    if (*value < info.min_value || *value > info.max_value || lies_beyond_its_end(info, as_read, *value, texts)) {
        const std::string range = range_text(info, texts);
        if (range.empty()) return std::unexpected(refusal(info, text, texts));
        return std::unexpected(std::string(typed) + " is outside " + range);
    }
    read.value = *value;
    return read;
}

std::vector<std::string> respellings(const host::ParamInfo& info, std::string_view typed, const ParamTexts& texts) {
    std::vector<std::string> found;
    const auto offer = [&](std::string text) {
        if (text != typed && std::ranges::find(found, text) == found.end()) found.push_back(std::move(text));
    };
    const double steps = info.max_value - info.min_value;
    const bool listed = (info.flags & clap_abi::param_is_stepped) != 0 && steps >= 1.0 && steps <= max_listed_steps;
    if (listed) {
        for (double v = info.min_value; v <= info.max_value; v += 1.0) {
            if (const auto label = texts.to_text(v); label && same_ignoring_case(*label, typed)) offer(*label);
        }
    }

    std::string number_typed(typed);
    if (number_typed.starts_with(unicode_minus)) number_typed.replace(0, unicode_minus.size(), "-");
    const auto given = leading_number(number_typed);
    if (!given) return found;
    if (number_typed != typed) offer(number_typed);
    if (given->rest.empty()) return found;
    // The units the display writes, read off values across the range (a display may change
    // unit along it, as Hz and kHz).
    std::vector<std::string> units;
    for (const double v :
         {info.default_value, info.min_value, info.max_value, (info.min_value + info.max_value) / 2.0}) {
        const auto shown = texts.to_text(v);
        const auto number = shown ? leading_number(*shown) : std::nullopt;
        if (number && !number->rest.empty() && std::ranges::find(units, number->rest) == units.end())
            units.emplace_back(number->rest);
    }
    for (const std::string& unit : units) {
        if (folded(unit) == folded(given->rest)) offer(std::string(given->digits) + unit);
    }
    return found;
}

std::string accepted_texts(const host::ParamInfo& info, const ParamTexts& texts) {
    const double steps = info.max_value - info.min_value;
    if ((info.flags & clap_abi::param_is_stepped) != 0 && steps >= 1.0 && steps <= 24.0) {
        std::string list;
        for (double v = info.min_value; v <= info.max_value; v += 1.0) {
            const auto text = texts.to_text(v);
            if (!text) return {};
            list += (list.empty() ? "" : ", ") + *text;
        }
        if (is_switch(info, texts)) list += ", or on/off, true/false, 1/0";
        return " (it takes: " + list + ")";
    }
    const std::string range = range_text(info, texts);
    return range.empty() ? std::string() : " (it takes " + range + ")";
}

}  // namespace tarvo_render
