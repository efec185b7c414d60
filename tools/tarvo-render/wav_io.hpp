#pragma once
// Audio files through libsndfile: reading whatever it reads, writing 32-bit float WAV.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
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

private:
    WavReader(SndfileHandle file, std::filesystem::path path, std::uint32_t channels, double sample_rate,
              std::uint64_t frames);

    SndfileHandle file_;
    std::filesystem::path path_;
    std::uint32_t channels_;
    double sample_rate_;
    std::uint64_t frames_;
    std::vector<float> interleaved_;
};

class WavWriter final : public AudioSink {
public:
    static std::expected<WavWriter, std::string> create(const std::filesystem::path& path, std::uint32_t channels,
                                                        double sample_rate);
    // Writes to a file the caller opened and keeps open after close(); `shown_as` names it in
    // messages.
    static std::expected<WavWriter, std::string> create_on(int descriptor, const std::filesystem::path& shown_as,
                                                           std::uint32_t channels, double sample_rate);

    std::uint32_t channels() const override { return channels_; }
    std::expected<void, std::string> write(std::span<const std::span<const float>> from, std::uint32_t frames) override;
    // Flushes and closes; the header is only complete after this.
    std::expected<void, std::string> close();

private:
    WavWriter(SndfileHandle file, std::filesystem::path path, std::uint32_t channels);

    SndfileHandle file_;
    std::filesystem::path path_;
    std::uint32_t channels_;
    std::vector<float> interleaved_;
};

struct AudioFile {
    Channels channels;
    double sample_rate = 0.0;
};

std::expected<AudioFile, std::string> read_audio_file(const std::filesystem::path& path);
std::expected<void, std::string> write_wav_file(const std::filesystem::path& path, const Channels& channels,
                                                double sample_rate);
// All of `channels` in chunks, then close().
std::expected<void, std::string> write_wav(WavWriter& writer, const Channels& channels);

}  // namespace tarvo_render
