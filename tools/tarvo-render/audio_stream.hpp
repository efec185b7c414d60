#pragma once
// Where the render loop gets its input and puts its output, block by block, so a long
// file never has to sit in memory whole.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tarvo_render {

using Channels = std::vector<std::vector<float>>;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    virtual std::uint32_t channels() const = 0;
    virtual double sample_rate() const = 0;
    virtual std::uint64_t frames() const = 0;
    // Fills the first `frames` samples of each span (one per channel) with the next frames;
    // past the end the rest is silence.
    virtual std::expected<void, std::string> read(std::span<const std::span<float>> into, std::uint32_t frames) = 0;
    // Frames within frames() that reads found missing and gave as silence: a file whose
    // header promised more than it holds.
    virtual std::uint64_t frames_missing() const { return 0; }
};

// A mono source heard on both channels of a stereo one, so a mono file can go through a
// plug-in's stereo layout where settings between the channels (a width) act.
class MonoAsStereo final : public AudioSource {
public:
    explicit MonoAsStereo(std::unique_ptr<AudioSource> mono) : mono_(std::move(mono)) {}
    std::uint32_t channels() const override { return 2; }
    double sample_rate() const override { return mono_->sample_rate(); }
    std::uint64_t frames() const override { return mono_->frames(); }
    std::expected<void, std::string> read(std::span<const std::span<float>> into, std::uint32_t frames) override;
    std::uint64_t frames_missing() const override { return mono_->frames_missing(); }

private:
    std::unique_ptr<AudioSource> mono_;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual std::uint32_t channels() const = 0;
    virtual std::expected<void, std::string> write(std::span<const std::span<const float>> from,
                                                   std::uint32_t frames) = 0;
};

class MemorySource final : public AudioSource {
public:
    MemorySource(Channels audio, double sample_rate);
    std::uint32_t channels() const override { return static_cast<std::uint32_t>(audio_.size()); }
    double sample_rate() const override { return sample_rate_; }
    std::uint64_t frames() const override { return audio_.empty() ? 0 : audio_[0].size(); }
    std::expected<void, std::string> read(std::span<const std::span<float>> into, std::uint32_t frames) override;

private:
    Channels audio_;
    double sample_rate_;
    std::uint64_t position_ = 0;
};

class MemorySink final : public AudioSink {
public:
    explicit MemorySink(std::uint32_t channels) : audio_(channels) {}
    std::uint32_t channels() const override { return static_cast<std::uint32_t>(audio_.size()); }
    std::expected<void, std::string> write(std::span<const std::span<const float>> from, std::uint32_t frames) override;
    const Channels& audio() const { return audio_; }

private:
    Channels audio_;
};

}  // namespace tarvo_render
