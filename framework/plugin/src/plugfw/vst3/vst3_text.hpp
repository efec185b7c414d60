#pragma once
// The VST3 ABI shows users UTF-16; the framework's texts are UTF-8. Both ways here, into
// fixed buffers, truncating at a whole character and always null-terminated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plugfw {

// Writes `text` into `dest` (capacity units, null included). Malformed UTF-8 becomes U+FFFD.
void utf8_to_utf16(std::string_view text, char16_t* dest, std::size_t capacity) noexcept;
// Writes `text` into `dest` (capacity bytes, null included), ASCII-only strings of the ABI.
void copy_ascii(std::string_view text, char* dest, std::size_t capacity) noexcept;
// A null-terminated UTF-16 string, at most `max_units` long, as UTF-8.
std::string utf16_to_utf8(const char16_t* text, std::size_t max_units);

}  // namespace plugfw
