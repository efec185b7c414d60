#include "quoted_text.hpp"

#include <cstddef>

namespace tarvo_render {
namespace {

// The bytes of one well-formed UTF-8 letter at the start of `text` (two to four), or 0.
std::size_t utf8_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;  // the second byte's range, narrower after some leads
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    }
    if (n == 0 || text.size() < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[k]);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf)) return 0;
    }
    // C1 controls (U+0080 .. U+009F) do not print either.
    if (lead == 0xc2 && static_cast<unsigned char>(text[1]) < 0xa0) return 0;
    return n;
}

}  // namespace

std::string quoted_text(std::string_view text) {
    constexpr std::size_t longest = 60;  // characters shown, an escape counting as one
    std::string out = "'";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++shown) {
        if (shown == longest) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += text[i++];
            continue;
        }
        if (const std::size_t n = utf8_length(text.substr(i)); n > 0) {
            out += text.substr(i, n);
            i += n;
            continue;
        }
        static constexpr char hex[] = "0123456789abcdef";
        if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        ++i;
    }
    return out + "'";
}

}  // namespace tarvo_render
