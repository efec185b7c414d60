/*
 * Converts between floats or 32-bit ints and text under fixed rules. Float parsing checks the
 * decimal shape by hand first. It then gives the unsigned digits to std::from_chars and puts the
 * sign back itself. When the result is out of range, a rough magnitude estimate decides whether it
 * becomes infinity or zero. Float formatting uses std::to_chars in fixed notation, and the
 * case-insensitive comparison folds only A to Z.
 */
#include "number_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace plugfw {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Checks the shape ourselves: from_chars would also take "inf", "nan" and hex digits.
bool is_decimal_shape(std::string_view s) noexcept {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point count together, so ".5" and "5." pass while ".", "-" and
    // "+" fail.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exponent_digits;
        // An exponent marker needs at least one digit after its optional sign, so "1e" and "1e+"
        // fail; leftover characters such as a trailing space fail at the final check.
        if (exponent_digits == 0) return false;
    }
    return i == s.size();
}

// Rough power of ten of an unsigned decimal text, enough to tell overflow from underflow.
long decimal_magnitude(std::string_view s) noexcept {
    // Expects text with its sign already removed. The result is the exponent plus the count of
    // whole digits from the first nonzero one, or the exponent minus the zeros that lead the
    // fraction.
    const auto e = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, e);
    long exponent = 0;
    if (e != std::string_view::npos) {
        auto digits = s.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        // Each step is capped at 100000, so an exponent of any length cannot overflow long.
        for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
        if (negative) exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const std::string_view whole = mantissa.substr(0, point);
    const auto first_nonzero = whole.find_first_not_of('0');
    // Example "123.4e2": exponent 2, and the whole part "123" has three significant digits, giving
    // 5.
    if (first_nonzero != std::string_view::npos) return exponent + static_cast<long>(whole.size() - first_nonzero);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
    // Example "0.001e-2": the whole part is all zeros and the first nonzero fraction digit sits at
    // index 2, giving -2 - 2 = -4.
    return exponent - static_cast<long>(fraction.find_first_not_of('0'));
}

}  // namespace

std::string float_to_text(float value) {
    // -0.0f compares equal to 0.0f, so this assignment turns negative zero into positive zero.
    if (value == 0.0f) value = 0.0f;  // no "-0"
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc{}) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
    return std::string(buffer, end);
}

std::optional<float> parse_decimal_float(std::string_view s) {
    if (!is_decimal_shape(s)) return std::nullopt;
    // The shape check has already refused empty text, so front() has a character to read.
    const bool negative = s.front() == '-';
    // from_chars takes a leading '-' but not '+', and decimal_magnitude wants unsigned text. The
    // sign is therefore removed here and reapplied on return, which turns "-1e999" into negative
    // infinity.
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for a float: the nearest thing it can hold.
        value = decimal_magnitude(s) > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (ec != std::errc{} || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int32_t> parse_decimal_int(std::string_view s) {
    // from_chars refuses a leading '+', so one is stripped by hand. A sign right after it is
    // refused, since "+-4" would otherwise read as -4.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    }
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
    // Values beyond 32 bits give result_out_of_range and are refused rather than clamped; trailing
    // text such as ".0" also fails.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    // Only ASCII letters fold; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace plugfw
