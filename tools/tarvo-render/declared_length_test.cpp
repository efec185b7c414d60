// Headers as writers make them, whole, cut short, with chunks before the audio and with a
// streaming writer's placeholder sizes, and files that are not WAV or AIFF at all.
#include "declared_length.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "render_test_support.hpp"

namespace tarvo_render {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
void le32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void be32(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void le16(Bytes& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

struct Chunk {
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> size_said = std::nullopt;  // when the header lies
};

// Builds a RIFF WAV image: the container size is written as 0, each chunk's size is its body's
// unless size_said overrides it, odd bodies get a pad byte, and `keep` cuts the result short.
Bytes riff(const std::vector<Chunk>& chunks, std::size_t keep = SIZE_MAX) {
    Bytes b;
    append(b, "RIFF");
    le32(b, 0);
    append(b, "WAVE");
    for (const auto& c : chunks) {
        append(b, c.id);
        le32(b, c.size_said.value_or(static_cast<std::uint32_t>(c.body.size())));
        b.insert(b.end(), c.body.begin(), c.body.end());
        if (c.body.size() % 2) b.push_back(0);
    }
    b.resize(std::min(keep, b.size()));
    return b;
}

// A PCM fmt body at 48000 Hz; block align is channels times bytes per sample, 4 for 16-bit stereo.
Bytes fmt_body(std::uint16_t channels, std::uint16_t bytes_per_sample) {
    Bytes b;
    le16(b, 1);
    le16(b, channels);
    le32(b, 48000);
    le32(b, 48000u * channels * bytes_per_sample);
    le16(b, static_cast<std::uint16_t>(channels * bytes_per_sample));
    le16(b, static_cast<std::uint16_t>(8 * bytes_per_sample));
    return b;
}

// An AIFF or AIFF-C image: a COMM of 18 bytes declaring `frames`, then an SSND whose size claims
// 16-bit mono audio for all those frames while only `sound_bytes` of audio follow.
Bytes aiff(std::uint32_t frames, std::size_t sound_bytes, const std::string& kind = "AIFF") {
    Bytes b;
    append(b, "FORM");
    be32(b, 0);
    append(b, kind);
    append(b, "COMM");
    be32(b, 18);
    b.insert(b.end(), {0, 1});  // channels
    be32(b, frames);
    b.insert(b.end(), {0, 16});                                     // bits
    b.insert(b.end(), {0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0});  // 48000 as an 80-bit float
    append(b, "SSND");
    be32(b, static_cast<std::uint32_t>(8 + frames * 2));
    // 8 bytes for SSND's offset and block size fields, then the audio.
    b.insert(b.end(), 8 + sound_bytes, 0);
    return b;
}

class DeclaredLength : public ScratchFolderTest {};

TEST_F(DeclaredLength, IsWhatTheHeaderSaysHoweverMuchFollows) {
    const Bytes stereo16 = fmt_body(2, 2);
    struct Case {
        std::string name;
        Bytes bytes;
        std::optional<std::uint64_t> frames;
    };
    // 400 data bytes over a block align of 4 give 100, and 300 over 3 give 100. The cut case keeps
    // 40 bytes, while the head (12) and fmt chunk (8 + 16) end at 36, leaving only half of data's
    // 8-byte header. The odd chunks of 7 and 3 bytes are padded to 8 and 4 before data's 40 / 4 =
    // 10.
    const std::vector<Case> cases = {
        {"a whole WAV", riff({{"fmt ", stereo16}, {"data", Bytes(400, 0)}}), 100},
        {"a WAV cut short", riff({{"fmt ", stereo16}, {"data", Bytes(200, 0), 4000}}), 1000},
        {"a WAV cut inside its data's header", riff({{"fmt ", stereo16}, {"data", Bytes(400, 0)}}, 40), std::nullopt},
        {"a 24-bit mono WAV", riff({{"fmt ", fmt_body(1, 3)}, {"data", Bytes(300, 0)}}), 100},
        {"chunks of odd length before the audio",
         riff({{"fmt ", stereo16}, {"LIST", Bytes(7, 'x')}, {"JUNK", Bytes(3, 0)}, {"data", Bytes(40, 0)}}), 10},
        {"a longer fmt chunk",
         riff({{"fmt ",
                [&] {
                    Bytes b = stereo16;
                    b.insert(b.end(), {0, 0});
                    return b;
                }()},
               {"data", Bytes(40, 0)}}),
         10},
        {"a streaming writer's size", riff({{"fmt ", stereo16}, {"data", Bytes(40, 0), 0xffffffffu}}), std::nullopt},
        {"a streaming writer's zero", riff({{"fmt ", stereo16}, {"data", Bytes(40, 0), 0}}), std::nullopt},
        {"no fmt chunk", riff({{"data", Bytes(40, 0)}}), std::nullopt},
        {"an AIFF", aiff(100, 200), 100},
        {"an AIFF cut short", aiff(192000, 1000), 192000},
        {"an AIFF-C", aiff(50, 100, "AIFC"), 50},
        {"a FLAC", {'f', 'L', 'a', 'C', 0, 0, 0, 34, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"too short to be anything", {'R', 'I', 'F'}, std::nullopt},
        {"text", Bytes(64, 'Z'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("x");
        // Each case overwrites the same file before it is read.
        ASSERT_TRUE(write_file_bytes(file, c.bytes).has_value());
        EXPECT_EQ(declared_frames(file), c.frames);
    }
    EXPECT_EQ(declared_frames(path("no such file")), std::nullopt);
}

}  // namespace
}  // namespace tarvo_render
