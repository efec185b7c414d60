#include <tarvo/core/settings.hpp>

#include <cmath>

namespace tarvo {
namespace {

constexpr bool within(float v, float lo, float hi) noexcept { return v >= lo && v <= hi; }

}  // namespace

std::optional<std::string_view> validate(const Settings& s) noexcept {
    if (const auto pitch_error = common::dsp::check_pitch(s.pitch)) return pitch_error;

    for (const float v : {s.depth, s.low_cut, s.width, s.phase, s.gate, s.output})
        if (!std::isfinite(v)) return NON_FINITE_SETTING;

    const bool in_range = s.harmonic >= 1 && s.harmonic <= 8 && within(s.depth, 0.0f, 100.0f) &&
                          within(s.low_cut, 0.0f, 400.0f) && within(s.width, 0.0f, 100.0f) &&
                          within(s.phase, 0.0f, 360.0f) && within(s.gate, -60.0f, -20.0f) &&
                          std::fabs(s.output) <= 12.0f;
    if (!in_range) return SETTING_OUT_OF_RANGE;
    return std::nullopt;
}

}  // namespace tarvo
