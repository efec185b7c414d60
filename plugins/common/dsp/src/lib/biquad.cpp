/*
 * Designs a Butterworth low-pass biquad, every coefficient divided by a0 so the filter needs no
 * leading term.
 */
#include <common/dsp/biquad.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::dsp {

BiquadCoefficients butterworth_lowpass(float cutoff_hz, float sample_rate) noexcept {
    // The clamp keeps w inside (0, pi), even for a zero cutoff or one past Nyquist.
    const float r = std::clamp(cutoff_hz / sample_rate, 1e-5f, 0.49f);
    const float w = 2.0f * std::numbers::pi_v<float> * r;
    const float cos_w = std::cos(w);
    const float alpha = std::sin(w) / 1.4142135f;
    const float a0 = 1.0f + alpha;
    BiquadCoefficients c;
    c.b0 = (1.0f - cos_w) / 2.0f / a0;
    c.b2 = c.b0;
    c.b1 = (1.0f - cos_w) / a0;
    c.a1 = -2.0f * cos_w / a0;
    c.a2 = (1.0f - alpha) / a0;
    return c;
}

}  // namespace common::dsp
