/*
 * Converts framework text to and from the UTF-16 buffers of the VST3 ABI. next_code_point decodes
 * one UTF-8 sequence at a time, and utf8_to_utf16 re-encodes each code point as one or two units.
 * utf16_to_utf8 joins surrogate pairs and encodes each code point through append_utf8. copy_ascii
 * copies bytes unchanged.
 */
#include "vst3_text.hpp"

#include <algorithm>

namespace plugfw {

namespace {

// The next code point of `text` from `i`, advancing `i`; U+FFFD for a malformed sequence.
char32_t next_code_point(std::string_view text, std::size_t& i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i++);
    if (lead < 0x80) return lead;
    // Lead bytes 0x80–0xC1 get -1: they are continuation bytes or leads of overlong two-byte
    // forms.
    const int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0) return 0xFFFD;
    // The mask keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for
    // three.
    char32_t cp = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // A byte that is not a continuation is not consumed, so the next call decodes it as a lead
        // of its own.
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return 0xFFFD;
        // For F0 9D 84 9E, cp goes 0, 0x1D, 0x744, 0x1D11E.
        cp = (cp << 6) | (byte(i++) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode's end are not characters.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0xFFFD;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void utf8_to_utf16(std::string_view text, char16_t* dest, std::size_t capacity) noexcept {
    if (!dest || capacity == 0) return;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        const std::size_t units = cp >= 0x10000 ? 2 : 1;
        // The >= keeps a slot for the null, and break drops a whole pair rather than half of one.
        // With capacity 2 and one pair, 0 + 2 >= 2 leaves the string empty.
        if (n + units >= capacity) break;
        if (units == 2) {
            // For 0x1D11E, the offset 0xD11E gives D834 and DD1E.
            dest[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            dest[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            dest[n++] = static_cast<char16_t>(cp);
        }
    }
    dest[n] = u'\0';
}

void copy_ascii(std::string_view text, char* dest, std::size_t capacity) noexcept {
    if (!dest || capacity == 0) return;
    // One byte is kept for the null.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, dest);
    dest[n] = '\0';
}

std::string utf16_to_utf8(const char16_t* text, std::size_t max_units) {
    std::string out;
    if (!text) return out;
    for (std::size_t i = 0; i < max_units && text[i] != u'\0'; ++i) {
        char32_t cp = text[i];
        // A high surrogate pairs only if its low half lies within max_units.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < max_units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate
        }
        append_utf8(out, cp);
    }
    return out;
}

}  // namespace plugfw
