/*
 * Converts text between NUL-terminated UTF-16 and UTF-8, one code point at a time. Both directions
 * put U+FFFD in place of anything malformed, so broken input still yields a string rather than an
 * error. copy_utf16 converts with utf16_from_utf8 and then writes into a caller's fixed buffer.
 * Given a buffer of at least one unit, it always ends that buffer with a zero unit.
 */
#include <host/vst3_text.hpp>

#include <cstdint>

namespace host {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Emits 1 to 4 bytes by range: U+00E4 gives C3 A4, and U+1D11E gives F0 9D 84 9E. From 0x10000 up
// there is no upper check, and both callers here pass at most U+10FFFF.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string utf8_from_utf16(const char16_t* text, std::size_t max_units) {
    std::string out;
    if (text == nullptr) return out;
    // Stops at max_units or at the first zero unit, whichever comes first, so a fixed array
    // without a terminator is never read past its end.
    for (std::size_t i = 0; i < max_units && text[i] != 0; ++i) {
        const char32_t unit = text[i];
        // A pair is joined only when its low half lies inside max_units. For example, 0xD834
        // 0xDD1E gives 0x10000 + (0x34 << 10) + 0x11E = U+1D11E.
        if (is_high_surrogate(unit) && i + 1 < max_units && is_low_surrogate(text[i + 1])) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::u16string utf16_from_utf8(std::string_view text) {
    std::u16string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t c = 0;
        // The lead byte sets the sequence length and its payload bits. A continuation byte, or
        // 0xF8 and above, leaves length at 0 and so counts as invalid.
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            c = lead & 0x07;
        }
        // A sequence cut off by the end of the input is invalid.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // On any failure only the lead byte is skipped, so the following bytes are tried again as
        // leads. Values above U+10FFFF and encoded surrogates are replaced as well.
        if (!valid || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += static_cast<char16_t>(replacement);
            ++i;
            continue;
        }
        // U+1D11E splits as 0xD800 + (0xD11E >> 10) = 0xD834 and 0xDC00 + 0x11E = 0xDD1E.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

void copy_utf16(std::string_view text, char16_t* out, std::size_t capacity) {
    if (out == nullptr || capacity == 0) return;
    const std::u16string wide = utf16_from_utf8(text);
    // One unit is always kept for the terminator.
    std::size_t n = wide.size() < capacity - 1 ? wide.size() : capacity - 1;
    // A cut between a pair's halves drops the high half too. For example, "a" plus U+1D11E is a,
    // D834, DD1E, so capacity 3 gives n = 2, which is trimmed to 1.
    if (n > 0 && n < wide.size() && is_high_surrogate(wide[n - 1])) --n;
    for (std::size_t i = 0; i < n; ++i) out[i] = wide[i];
    out[n] = 0;
}

}  // namespace host
