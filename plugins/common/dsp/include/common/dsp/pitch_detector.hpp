#pragma once
// YIN period detector for short blocks of mono audio.
//
// The tracker runs it on every analysis window (about 400 samples at 6 kHz),
// so the scratch is sized once at construction and `detect` never allocates.
// Silence, noise and blocks too short for the lag range give "not found"
// rather than a guess.

#include <cstddef>
#include <span>
#include <vector>

namespace common::dsp {

struct Detection {
    bool found = false;
    float frequency = 0.0f;   // Hz, when found
    float confidence = 0.0f;  // 0..1, when found
};

class PitchDetector {
public:
    // Scratch for lags up to lag_count (the normalised difference keeps lag_count + 2 values).
    static PitchDetector create(std::size_t lag_count);

    Detection detect(std::span<const float> samples, float sample_rate, float lowest_hz, float highest_hz) noexcept;

    float threshold() const noexcept { return threshold_; }
    std::size_t scratch_size() const noexcept { return scratch_.size(); }

private:
    explicit PitchDetector(std::size_t lag_count);

    std::vector<float> scratch_;  // normalised difference d'(t)
    float threshold_ = 0.15f;
};

// Squared difference of a block against itself shifted by `lag`, over `length` samples.
// Summed in eight interleaved lanes so the compiler can keep it in vector registers.
float squared_difference(const float* x, std::size_t lag, std::size_t length) noexcept;

}  // namespace common::dsp
