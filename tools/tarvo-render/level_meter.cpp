/*
 * Measures samples on their way to an output sink and turns the totals into a clipping warning.
 * LevelMeter::write counts magnitudes above 1 and keeps the largest finite one before passing the
 * block on unchanged; peak_dbfs_text and clipping_warning read those totals after the render to
 * say what was lost and how far to turn down.
 */
#include "level_meter.hpp"

#include <cmath>
#include <cstdio>

namespace tarvo_render {

std::expected<void, std::string> LevelMeter::write(std::span<const std::span<const float>> from, std::uint32_t frames) {
    for (const auto& channel : from) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float magnitude = std::fabs(channel[i]);
            // NaN and infinity are neither counted nor kept, so the peak stays a number log10 can
            // turn into decibels.
            if (!std::isfinite(magnitude)) continue;
            if (magnitude > 1.0f) ++beyond_;
            if (magnitude > peak_) peak_ = magnitude;
        }
    }
    return next_->write(from, frames);
}

std::optional<std::string> peak_dbfs_text(float peak) {
    if (!(peak > 0.0f)) return std::nullopt;
    // Less than a float's precision above a tenth still counts as that tenth.
    const double tenths = std::ceil(200.0 * std::log10(static_cast<double>(peak)) - 1e-4);
    char text[32];
    // A level a hair under full scale rounds up to 0, which is written +0.0, not -0.0.
    std::snprintf(text, sizeof text, "%+.1f", tenths == 0.0 ? 0.0 : tenths / 10.0);
    return std::string(text);
}

std::optional<std::string> clipping_warning(const OutputFormat& format, const LevelMeter& meter,
                                            const std::optional<std::string>& trim) {
    const bool clips = format.bits == SampleBits::Pcm16 || format.bits == SampleBits::Pcm24;
    // Float formats hold samples beyond full scale, so only 16- and 24-bit outputs are warned
    // about.
    if (!clips || meter.beyond_full_scale() == 0) return std::nullopt;
    const std::string peak = peak_dbfs_text(meter.peak()).value_or("+0.0");
    const std::uint64_t n = meter.beyond_full_scale();
    const std::string float_output =
        format.container == Container::Flac ? "a .wav or .aiff output, 32-bit float by default" : "--bits 32f";
    // peak.substr(1) drops the sign, so a peak of "+2.5" asks for at least 2.5 dB.
    return std::to_string(n) + (n == 1 ? " sample" : " samples") + " beyond full scale (peak " + peak +
           " dBFS) clipped in the " + format_name(format) + "; write a float output (" + float_output +
           ") or lower the plug-in's output trim" + (trim ? " " + *trim : std::string()) + " by at least " +
           peak.substr(1) + " dB";
}

}  // namespace tarvo_render
