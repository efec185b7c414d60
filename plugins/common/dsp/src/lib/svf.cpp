/*
 * Builds state-variable filter coefficients: a shared core gives the tuning terms a1..a3 and each
 * response picks its own mix weights m0..m2. design_crossover pairs a highpass and a lowpass at
 * one corner and Q.
 */
#include <common/dsp/svf.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::dsp {
namespace {

SvfCoefficients svf_core(float corner_hz, float fs, float q) noexcept {
    // The clamp keeps tan finite below Nyquist.
    const float g = std::tan(std::numbers::pi_v<float> * std::clamp(corner_hz / fs, 1e-6f, 0.49f));
    // Q is floored to avoid dividing by zero.
    const float k = 1.0f / std::max(q, 0.001f);
    SvfCoefficients c;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

}  // namespace

SvfCoefficients svf_highpass(float corner_hz, float fs, float q) noexcept {
    auto c = svf_core(corner_hz, fs, q);
    c.m0 = 1.0f;
    c.m1 = -1.0f / std::max(q, 0.001f);
    c.m2 = -1.0f;
    return c;
}

SvfCoefficients svf_lowpass(float corner_hz, float fs, float q) noexcept {
    auto c = svf_core(corner_hz, fs, q);
    c.m0 = 0.0f;
    c.m1 = 0.0f;
    c.m2 = 1.0f;
    return c;
}

Crossover design_crossover(float low_cut_hz, float fs) noexcept {
    Crossover x;
    x.active = low_cut_hz >= CROSSOVER_MIN_HZ;
    if (!x.active) return x;
    // Caps the corner, e.g. at 48 kHz to 21600 Hz.
    const float limit = 0.45f * fs;
    const float corner = std::isnan(limit) ? low_cut_hz : std::min(low_cut_hz, limit);
    x.high = svf_highpass(corner, fs, CROSSOVER_Q);
    x.low = svf_lowpass(corner, fs, CROSSOVER_Q);
    return x;
}

}  // namespace common::dsp
