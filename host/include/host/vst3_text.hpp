#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// VST3 hands users' strings over as UTF-16 in fixed arrays (String128 and the like); the host
// library speaks UTF-8 everywhere else.

// Reads up to `max_units` units, stopping at the first NUL: a plug-in may fill an array to the
// brim without one. An unpaired surrogate becomes U+FFFD rather than failing the whole string.
std::string utf8_from_utf16(const char16_t* text, std::size_t max_units);

template <std::size_t N>
std::string utf8_from_utf16(const char16_t (&fixed)[N]) {
    return utf8_from_utf16(fixed, N);
}

std::u16string utf16_from_utf8(std::string_view text);

// Copies `text` into a fixed array, truncated so that a NUL always fits (never splitting a
// surrogate pair).
void copy_utf16(std::string_view text, char16_t* out, std::size_t capacity);

}  // namespace host
