#pragma once
// Audio files through libsndfile: reading whatever it reads, writing WAV, FLAC, AIFF or Ogg
// Vorbis, in 16 or 24 bits with TPDF dither or in 32-bit float.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio_stream.hpp"

struct sf_private_tag;

namespace tarvo_render {

struct SndfileCloser {
    void operator()(sf_private_tag* file) const noexcept;
};
using SndfileHandle = std::unique_ptr<sf_private_tag, SndfileCloser>;

class WavReader final : public AudioSource {
public:
    static std::expected<WavReader, std::string> open(const std::filesystem::path& path);

    std::uint32_t channels() const override { return channels_; }
    double sample_rate() const override { return sample_rate_; }
    std::uint64_t frames() const override { return frames_; }
    std::expected<void, std::string> read(std::span<const std::span<float>> into, std::uint32_t frames) override;
    std::uint64_t frames_missing() const override { return missing_; }

private:
    WavReader(SndfileHandle file, std::filesystem::path path, std::uint32_t channels, double sample_rate,
              std::uint64_t frames);

    SndfileHandle file_;
    std::filesystem::path path_;
    std::uint32_t channels_;
    double sample_rate_;
    std::uint64_t frames_;
    std::uint64_t position_ = 0;  // frames asked for so far
    std::uint64_t missing_ = 0;
    std::vector<float> interleaved_;
};

// A file libsndfile reads as audio, for telling a user who named one where something else
// belongs (a state, a note list) what the file is.
bool is_audio_file(const std::filesystem::path& path);

enum class Container { Wav, Flac, Aiff, Ogg };
enum class SampleBits { Pcm16, Pcm24, Float32 };

struct OutputFormat {
    Container container = Container::Wav;
    std::optional<SampleBits> bits = SampleBits::Float32;  // none for Ogg Vorbis, which has no bit depth

    friend bool operator==(const OutputFormat&, const OutputFormat&) = default;
};

// By the file name's extension (.wav, .flac, .aif or .aiff, .ogg, in any case) or by a
// name as --format takes it ("wav", "flac", "aiff", "aif", "ogg").
std::expected<Container, std::string> container_of(const std::filesystem::path& path);
std::expected<Container, std::string> container_named(std::string_view name);
std::string extension_of(Container container);
// "16", "24" or "32f".
std::expected<SampleBits, std::string> sample_bits_named(std::string_view text);

// The bits asked for, if the container holds them, else the default: 32-bit float where
// the container holds floats (WAV, AIFF), 24 bits for FLAC; Ogg Vorbis takes none.
std::expected<OutputFormat, std::string> output_format(Container container, std::optional<SampleBits> bits);
// "32-bit float WAV", "16-bit FLAC", "Ogg Vorbis".
std::string format_name(const OutputFormat& format);

class AudioWriter final : public AudioSink {
public:
    static std::expected<AudioWriter, std::string> create(const std::filesystem::path& path, std::uint32_t channels,
                                                          double sample_rate, const OutputFormat& format = {});
    // Writes to a file the caller opened and keeps open after close(); `shown_as` names it in
    // messages.
    static std::expected<AudioWriter, std::string> create_on(int descriptor, const std::filesystem::path& shown_as,
                                                             std::uint32_t channels, double sample_rate,
                                                             const OutputFormat& format = {});

    std::uint32_t channels() const override { return channels_; }
    // Integer formats get TPDF dither of one step either side before they are rounded, from
    // a generator seeded the same way for every file, so a render is repeatable to the bit.
    std::expected<void, std::string> write(std::span<const std::span<const float>> from, std::uint32_t frames) override;
    // Flushes and closes; the header is only complete after this.
    std::expected<void, std::string> close();

private:
    AudioWriter(SndfileHandle file, std::filesystem::path path, std::uint32_t channels, std::optional<SampleBits> bits);

    SndfileHandle file_;
    std::filesystem::path path_;
    std::uint32_t channels_;
    std::optional<SampleBits> bits_;
    std::uint64_t dither_state_ = 0x9e3779b97f4a7c15ull;
    std::vector<float> interleaved_;
    std::vector<int> quantized_;
};

struct AudioFile {
    Channels channels;
    double sample_rate = 0.0;
};

std::expected<AudioFile, std::string> read_audio_file(const std::filesystem::path& path);
std::expected<void, std::string> write_wav_file(const std::filesystem::path& path, const Channels& channels,
                                                double sample_rate);
// All of `channels` in chunks, then close().
std::expected<void, std::string> write_all(AudioWriter& writer, const Channels& channels);

}  // namespace tarvo_render
