/*
 * Builds a Qtractor session document for one audio track that plays a clip through one CLAP
 * plug-in, and reads a CLAP plug-in's saved state back out of such a document. On the way out,
 * project_xml packs the state with q_compress (a 4-byte big-endian length, then a zlib stream) and
 * base64_encode before placing it in the plugin's state config. On the way in, extract_clap_state
 * walks the document with next_element, a plain text search rather than an XML parser, then undoes
 * the packing with base64_decode and q_uncompress. The functions share no state and can be called
 * in any order.
 */
#include "qtractor_project.hpp"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <limits>

namespace qtractor_test {

namespace {

// A character's position in this string is its 6-bit value: encoding indexes it, decoding finds
// it.
constexpr std::string_view base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Replaces the four characters that markup would misread in text or in a double-quoted attribute;
// apostrophes pass through because every attribute here is written in double quotes.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A number as Qtractor writes one: no exponent, no trailing zeros.
std::string number(double value) {
    std::array<char, 64> text{};
    // %.10g keeps ten significant digits and drops trailing zeros, so 48000.0 gives "48000" and
    // 120.5 gives "120.5".
    std::snprintf(text.data(), text.size(), "%.10g", value);
    return text.data();
}

// The text between <tag ...> and </tag> at or after `from`, with the position after it.
struct Element {
    std::string_view start_tag;
    std::string_view content;
    // npos means no element was found; the callers' loops stop on it.
    std::size_t end = std::string_view::npos;
};

Element next_element(std::string_view xml, std::string_view tag, std::size_t from) {
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    // A search for "<plugin" also hits "<plugins>", so the next line accepts a match only if a
    // space or '>' follows the name.
    for (std::size_t at = xml.find(open, from); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const std::size_t after_name = at + open.size();
        if (after_name >= xml.size() || (xml[after_name] != ' ' && xml[after_name] != '>')) continue;
        const std::size_t tag_end = xml.find('>', after_name);
        // A start tag with no '>' ends the search as not found rather than trying a later match.
        if (tag_end == std::string_view::npos) return {};
        const std::string_view start_tag = xml.substr(at, tag_end + 1 - at);
        // A self-closing element has empty content and ends just after its own '>'.
        if (start_tag.ends_with("/>")) return {start_tag, {}, tag_end + 1};
        // The content runs to the first closing tag after the start tag.
        const std::size_t close_at = xml.find(close, tag_end + 1);
        if (close_at == std::string_view::npos) return {};
        return {start_tag, xml.substr(tag_end + 1, close_at - tag_end - 1), close_at + close.size()};
    }
    return {};
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, which are read out as four 6-bit digits from the top.
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (const int shift : {18, 12, 6, 0}) out += base64_alphabet[(v >> shift) & 63];
    }
    // A tail of one or two bytes gives two or three digits padded with '=' to four, so 4 bytes
    // encode to 8 characters: 4 from the triple, then 2 digits and "==".
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        const unsigned v = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += base64_alphabet[(v >> 18) & 63];
        out += base64_alphabet[(v >> 12) & 63];
        out += rest == 2 ? base64_alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    unsigned v = 0;
    int bits = 0;
    bool padding = false;
    for (const char c : text) {
        // Whitespace is skipped so that line-wrapped base64 still decodes.
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            padding = true;
            continue;
        }
        const std::size_t digit = base64_alphabet.find(c);
        // A digit after any '=' is refused, so padding can appear only at the end.
        if (digit == std::string_view::npos || padding) return std::nullopt;
        v = (v << 6) | static_cast<unsigned>(digit);
        bits += 6;
        // Each 8 collected bits yield one byte and leftover bits are dropped: "TQ==" gives 12
        // bits, one byte and 4 spare. Only the low bits of v are read, so bits shifted off its top
        // do no harm.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((v >> bits) & 0xff));
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> q_compress(std::span<const std::uint8_t> bytes) {
    // The length prefix has only 32 bits to hold the input size.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    // compressBound is zlib's worst-case packed size; the vector is shrunk to the real size once
    // compress2 reports it.
    uLongf packed_size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(4 + packed_size);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // The input length goes first, most significant byte first.
    out[0] = static_cast<std::uint8_t>(n >> 24);
    out[1] = static_cast<std::uint8_t>(n >> 16);
    out[2] = static_cast<std::uint8_t>(n >> 8);
    out[3] = static_cast<std::uint8_t>(n);
    if (compress2(out.data() + 4, &packed_size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        return std::nullopt;
    out.resize(4 + packed_size);
    return out;
}

std::optional<std::vector<std::uint8_t>> q_uncompress(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    const std::uint32_t n = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    // A state is a few hundred bytes; a length field this large means the bytes are not a
    // qCompress of one.
    if (n > (64u << 20)) return std::nullopt;
    // The buffer is sized from the header, and a stream that inflates to any other length is
    // refused below.
    std::vector<std::uint8_t> out(n);
    uLongf size = n;
    if (uncompress(out.data(), &size, bytes.data() + 4, static_cast<uLong>(bytes.size() - 4)) != Z_OK || size != n)
        return std::nullopt;
    return out;
}

std::string project_xml(const ProjectSettings& s) {
    // If compression fails, the state config is written empty.
    const auto packed = q_compress(s.plugin_state);
    const std::string state = packed ? base64_encode(*packed) : std::string();
    std::string x;
    x += "<!DOCTYPE qtractorSession>\n";
    x += "<session name=\"" + escaped(s.name) + "\" version=\"Qtractor 0.9.31\">\n";
    x += " <properties>\n";
    x += "  <directory>" + escaped(s.directory) + "</directory>\n";
    x += "  <sample-rate>" + number(s.sample_rate) + "</sample-rate>\n";
    x += "  <tempo>" + number(s.tempo) + "</tempo>\n";
    // Meter and resolution are fixed; only the tempo varies.
    x += "  <ticks-per-beat>960</ticks-per-beat>\n";
    x += "  <beats-per-bar>4</beats-per-bar>\n";
    x += "  <beat-divisor>2</beat-divisor>\n";
    x += " </properties>\n";
    x += " <files>\n";
    x += "  <audio-list>\n";
    x += "   <file name=\"bass\">" + escaped(s.clip_file) + "</file>\n";
    x += "  </audio-list>\n";
    x += " </files>\n";
    // The buses the track plays into, as Qtractor writes them.
    x += " <devices>\n";
    x += "  <audio-engine>\n";
    x += "   <audio-bus mode=\"duplex\" name=\"Master\">\n";
    x += "    <channels>2</channels>\n";
    x += "    <auto-connect>1</auto-connect>\n";
    x += "   </audio-bus>\n";
    x += "  </audio-engine>\n";
    x += "  <midi-engine>\n";
    x += "   <midi-bus mode=\"duplex\" name=\"Master\"/>\n";
    x += "  </midi-engine>\n";
    x += " </devices>\n";
    x += " <tracks>\n";
    x += "  <track type=\"audio\" name=\"Bass\">\n";
    x += "   <properties>\n";
    x += "    <input-bus>Master</input-bus>\n";
    x += "    <output-bus>Master</output-bus>\n";
    // The element is written only when compensation is on; otherwise it is left out.
    if (s.latency_compensation) x += "    <plugin-list-latency>1</plugin-list-latency>\n";
    x += "   </properties>\n";
    x += "   <clips>\n";
    x += "    <clip name=\"bass\">\n";
    x += "     <properties>\n";
    x += "      <name>bass</name>\n";
    x += "      <start>0</start>\n";
    x += "      <offset>0</offset>\n";
    x += "      <length>" + std::to_string(s.clip_frames) + "</length>\n";
    x += "      <gain>1</gain>\n";
    x += "     </properties>\n";
    x += "     <audio-clip>\n";
    x += "      <filename>" + escaped(s.clip_file) + "</filename>\n";
    x += "     </audio-clip>\n";
    x += "    </clip>\n";
    x += "   </clips>\n";
    x += "   <plugins>\n";
    x += "    <plugin type=\"CLAP\">\n";
    x += "     <filename>" + escaped(s.plugin_file) + "</filename>\n";
    x += "     <index>" + std::to_string(s.plugin_index) + "</index>\n";
    x += "     <label>" + escaped(s.plugin_label) + "</label>\n";
    x += "     <activated>1</activated>\n";
    x += "     <configs>\n";
    // The base64 alphabet has none of the characters escaped() handles, so the state goes in
    // unescaped.
    x += "      <config key=\"state\">" + state + "</config>\n";
    x += "     </configs>\n";
    x += "    </plugin>\n";
    x += "   </plugins>\n";
    x += "  </track>\n";
    x += " </tracks>\n";
    x += "</session>\n";
    return x;
}

ExtractedState extract_clap_state(std::string_view xml, std::string_view plugin_file_suffix) {
    bool any_clap = false;
    for (Element plugin = next_element(xml, "plugin", 0); plugin.end != std::string_view::npos;
         plugin = next_element(xml, "plugin", plugin.end)) {
        // CLAP plug-ins are recognised by the literal attribute text, so a different quoting or
        // spacing would not match.
        if (plugin.start_tag.find("type=\"CLAP\"") == std::string_view::npos) continue;
        any_clap = true;
        const Element file = next_element(plugin.content, "filename", 0);
        // The first CLAP plug-in whose file name ends in the suffix settles the result; the
        // plug-ins after it are never looked at.
        if (file.end == std::string_view::npos || !file.content.ends_with(plugin_file_suffix)) continue;
        for (Element config = next_element(plugin.content, "config", 0); config.end != std::string_view::npos;
             config = next_element(plugin.content, "config", config.end)) {
            // Only the first config keyed "state" is decoded; a failure at either step returns an
            // error naming the plug-in's file.
            if (config.start_tag.find("key=\"state\"") == std::string_view::npos) continue;
            const auto packed = base64_decode(config.content);
            if (!packed) return {std::nullopt, "the state of " + std::string(file.content) + " is not base64"};
            auto state = q_uncompress(*packed);
            if (!state) return {std::nullopt, "the state of " + std::string(file.content) + " is not a qCompress"};
            return {std::move(state), {}};
        }
        // Reached when the matching plug-in has no state config.
        return {std::nullopt, "the CLAP plug-in " + std::string(file.content) + " has no saved state"};
    }
    // Distinguishes a document with no CLAP plug-in at all from one where none matched the suffix.
    return {std::nullopt, any_clap ? "no CLAP plug-in's file name ends in " + std::string(plugin_file_suffix)
                                   : "the project has no CLAP plug-in"};
}

}  // namespace qtractor_test
