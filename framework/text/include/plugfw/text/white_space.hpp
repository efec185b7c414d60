#pragma once
// Trimming of Unicode white space from UTF-8 text typed by users or hosts.
//
// Hosts pass typed values straight through, so a value pasted from elsewhere
// may carry no-break or ideographic spaces; they are trimmed like ASCII ones.

#include <cstddef>
#include <string_view>

namespace plugfw::text {

// Byte length of the Unicode white-space character that starts `s`, or 0.
constexpr std::size_t white_space_prefix(std::string_view s) noexcept {
    if (s.empty()) return 0;
    auto byte = [&](std::size_t i) -> unsigned { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned b0 = byte(0);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;  // NEL, no-break space
    if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;    // ogham space mark
    if (b0 == 0xE2 && byte(1) == 0x80) {
        const unsigned b2 = byte(2);
        if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)
            return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

constexpr std::size_t white_space_suffix(std::string_view s) noexcept {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len)
        if (white_space_prefix(s.substr(s.size() - len)) == len) return len;
    return 0;
}

constexpr std::string_view trim(std::string_view s) noexcept {
    while (const auto n = white_space_prefix(s)) s.remove_prefix(n);
    while (const auto n = white_space_suffix(s)) s.remove_suffix(n);
    return s;
}

}  // namespace plugfw::text
