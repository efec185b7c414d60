#pragma once
// The level of what goes into an output file. A 16- or 24-bit file cannot hold a sample
// beyond full scale: its writer clips it, so the samples beyond and the peak they reach
// are counted on the way, for the user to be told what the file lost and by how much to
// turn down.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "audio_stream.hpp"
#include "wav_io.hpp"

namespace tarvo_render {

// Passes every block on to `next` unchanged and measures it.
class LevelMeter final : public AudioSink {
public:
    explicit LevelMeter(AudioSink& next) : next_(&next) {}

    std::uint32_t channels() const override { return next_->channels(); }
    std::expected<void, std::string> write(std::span<const std::span<const float>> from, std::uint32_t frames) override;

    // Samples whose magnitude is above 1 (0 dBFS).
    std::uint64_t beyond_full_scale() const { return beyond_; }
    // The largest finite magnitude; 0 for silence.
    float peak() const { return peak_; }

private:
    AudioSink* next_;
    std::uint64_t beyond_ = 0;
    float peak_ = 0.0f;
};

// "-6.0", "+2.4": a level in dBFS, rounded up to a tenth so that turning down by it is
// enough; none for silence.
std::optional<std::string> peak_dbfs_text(float peak);

// The warning an output with samples beyond full scale deserves when its format clipped
// them (16 or 24 bits), with what to do instead; none when nothing was lost. `trim` names
// the plug-in's output level parameter when it has one ("'Output' (--set output=...)").
std::optional<std::string> clipping_warning(const OutputFormat& format, const LevelMeter& meter,
                                            const std::optional<std::string>& trim);

}  // namespace tarvo_render
