#pragma once
// Trapezoidal state-variable filter section and the crossover built from it.
//
// The section is Andrew Simper's linear trapezoidal SVF (Cytomic): g = tan(pi fc / fs),
// k = 1 / Q, a1 = 1 / (1 + g (g + k)), a2 = g a1, a3 = g a2, and per sample
// d = x - ic2, band = a1 ic1 + a2 d, low = ic2 + a2 ic1 + a3 d, y = m0 x + m1 band + m2 low.
// The tan prewarp puts the corner exactly at fc.
//
// Two identical Butterworth sections per band make a 4th-order Linkwitz-Riley
// split: each band is 6 dB down at the corner and the two sum to an all-pass,
// so a signal split and summed again keeps its level at every frequency.

namespace common::dsp {

struct SvfCoefficients {
    float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;  // output mix of input, band and low
};

struct SvfState {
    float ic1 = 0.0f, ic2 = 0.0f;
};

SvfCoefficients svf_highpass(float corner_hz, float sample_rate, float q) noexcept;
SvfCoefficients svf_lowpass(float corner_hz, float sample_rate, float q) noexcept;

inline float svf_tick(const SvfCoefficients& c, SvfState& s, float x) noexcept {
    const float d = x - s.ic2;
    const float band = c.a1 * s.ic1 + c.a2 * d;
    const float low = s.ic2 + c.a2 * s.ic1 + c.a3 * d;
    s.ic1 = 2.0f * band - s.ic1;
    s.ic2 = 2.0f * low - s.ic2;
    return c.m0 * x + c.m1 * band + c.m2 * low;
}

// One band of the Linkwitz-Riley split: the section twice, with a state for each pass.
inline float linkwitz_riley_tick(const SvfCoefficients& c, SvfState (&s)[2], float x) noexcept {
    return svf_tick(c, s[1], svf_tick(c, s[0], x));
}

inline constexpr float CROSSOVER_Q = 0.70710677f;
inline constexpr float CROSSOVER_MIN_HZ = 20.0f;

struct Crossover {
    bool active = false;
    SvfCoefficients high;
    SvfCoefficients low;
};

// Active from 20 Hz; the corner stays below 0.45 of the sample rate.
Crossover design_crossover(float low_cut_hz, float sample_rate) noexcept;

}  // namespace common::dsp
