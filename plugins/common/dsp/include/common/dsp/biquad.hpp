#pragma once
// Second-order IIR section in transposed direct form II.

namespace common::dsp {

struct BiquadCoefficients {
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};

// RBJ cookbook low-pass with Q = 1/sqrt(2); the cutoff is clamped to a safe
// fraction of the sample rate so that any rate gives a stable filter.
BiquadCoefficients butterworth_lowpass(float cutoff_hz, float sample_rate) noexcept;

struct Biquad {
    BiquadCoefficients c;
    float s1 = 0.0f, s2 = 0.0f;

    float tick(float x) noexcept {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
    void clear() noexcept { s1 = s2 = 0.0f; }
};

}  // namespace common::dsp
