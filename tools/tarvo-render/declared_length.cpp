/*
 * Reads the frame count an audio file's header declares, without reading the audio.
 * declared_frames checks the 12-byte container head and hands the stream, placed just after it, to
 * wav_frames or aiff_frames. These walk the chunks by their 8-byte headers, skipping each body and
 * its pad byte, for at most max_chunks chunks. Any failed read gives none.
 */
#include "declared_length.hpp"

#include <fstream>
#include <string_view>

namespace tarvo_render {
namespace {

std::uint32_t little_endian(const unsigned char* b) {
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

std::uint32_t big_endian(const unsigned char* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]};
}

bool is(const unsigned char* id, std::string_view name) {
    return std::string_view(reinterpret_cast<const char*>(id), 4) == name;
}

// A header with more chunks than this before the audio is not one a writer made.
constexpr int max_chunks = 4096;

std::optional<std::uint64_t> wav_frames(std::ifstream& in) {
    std::optional<std::uint32_t> data_bytes;
    std::optional<std::uint16_t> block_align;
    // The walk stops once both the data size and the block alignment are known, in whichever order
    // their chunks come.
    for (int i = 0; i < max_chunks && !(data_bytes && block_align); ++i) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return std::nullopt;
        const std::uint32_t size = little_endian(head + 4);
        if (is(head, "data")) {
            data_bytes = size;
        } else if (is(head, "fmt ") && size >= 14) {
            unsigned char fmt[14];
            if (!in.read(reinterpret_cast<char*>(fmt), 14)) return std::nullopt;
            block_align = static_cast<std::uint16_t>(fmt[12] | fmt[13] << 8);
            // Skips the rest of the body: a chunk of 18 leaves 4 bytes, with no pad since 18 is
            // even.
            in.seekg(static_cast<std::streamoff>(size - 14) + (size % 2), std::ios::cur);
            continue;
        }
        // Chunks are padded to an even length.
        in.seekg(static_cast<std::streamoff>(size) + (size % 2), std::ios::cur);
    }
    // Writers that cannot seek back leave the size at 0 or at its largest.
    if (!data_bytes || !block_align || *block_align == 0 || *data_bytes == 0 || *data_bytes == 0xffffffffu)
        return std::nullopt;
    // Integer division: a data size of 4000 with block align 4 gives 1000 frames however many
    // bytes actually follow.
    return *data_bytes / *block_align;
}

std::optional<std::uint64_t> aiff_frames(std::ifstream& in) {
    for (int i = 0; i < max_chunks; ++i) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), 8)) return std::nullopt;
        const std::uint32_t size = big_endian(head + 4);
        if (is(head, "COMM") && size >= 6) {
            unsigned char comm[6];
            if (!in.read(reinterpret_cast<char*>(comm), 6)) return std::nullopt;
            // COMM begins with a 2-byte channel count, then the 4-byte frame count.
            return big_endian(comm + 2);
        }
        in.seekg(static_cast<std::streamoff>(size) + (size % 2), std::ios::cur);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> declared_frames(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    // The container's own size field in bytes 4 to 7 is not used.
    if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
    if (is(head, "RIFF") && is(head + 8, "WAVE")) return wav_frames(in);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC"))) return aiff_frames(in);
    return std::nullopt;
}

}  // namespace tarvo_render
