#pragma once
// Number <-> text conversions with fixed rules, for parameter displays and typed values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plugfw {

// Shortest decimal text that reads back as the same float, without an exponent
// and without a trailing ".0" for whole numbers: 70 -> "70", 12.5 -> "12.5".
std::string float_to_text(float value);

// A decimal number: optional sign, digits with an optional decimal point, an
// optional exponent; nothing else. Values beyond the float range come out infinite.
std::optional<float> parse_decimal_float(std::string_view text);

// An optional '+' or '-' and decimal digits, within 32-bit range.
std::optional<std::int32_t> parse_decimal_int(std::string_view text);

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace plugfw
