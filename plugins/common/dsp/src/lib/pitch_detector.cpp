/*
 * Estimates a block's period: each lag's squared difference is divided by the running mean of the
 * differences up to that lag. The first lag under threshold_ is walked down to its local minimum;
 * failing that, the global minimum is used if it is at most 0.35. A parabola then refines the
 * period. scratch_ is sized once and reused by every detect call.
 */
#include <common/dsp/pitch_detector.hpp>

#include <common/dsp/numeric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace common::dsp {

PitchDetector PitchDetector::create(std::size_t lag_count) { return PitchDetector(lag_count); }

// Holds one value per lag 1..lag_count+1 plus slot 0, since the curve is read one lag past
// max_lag.
PitchDetector::PitchDetector(std::size_t lag_count) : scratch_(lag_count + 2, 0.0f) {}

// Eight separate sums, then a tail loop; reads x up to index lag + length - 1, which the caller
// keeps inside the block.
float squared_difference(const float* x, std::size_t lag, std::size_t length) noexcept {
    constexpr std::size_t lanes = 8;
    std::array<float, lanes> acc{};
    const float* shifted = x + lag;
    std::size_t k = 0;
    for (; k + lanes <= length; k += lanes) {
        for (std::size_t j = 0; j < lanes; ++j) {
            const float diff = x[k + j] - shifted[k + j];
            acc[j] += diff * diff;
        }
    }
    float tail = 0.0f;
    for (; k < length; ++k) {
        const float diff = x[k] - shifted[k];
        tail += diff * diff;
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7])) + tail;
}

Detection PitchDetector::detect(std::span<const float> x, float rate, float lowest_hz, float highest_hz) noexcept {
    const std::size_t n = x.size();
    // With rate 6000, 30..500 Hz and 202 lags: max_lag = min(200, 202) = 200 and min_lag = 12.
    const std::size_t max_lag = std::min(to_size(std::ceil(rate / lowest_hz)), scratch_.size() - 2);
    const std::size_t min_lag = std::max(to_size(std::floor(rate / highest_hz)), std::size_t{2});
    if (max_lag <= min_lag + 2 || n < max_lag + 2) return {};

    // t + width never exceeds n for t up to max_lag + 1, so the shifted read stays in the block.
    const std::size_t width = n - max_lag - 1;
    if (width < max_lag) return {};

    float energy = 0.0f;
    for (std::size_t k = 0; k < width; ++k) energy += x[k] * x[k];
    // A non-finite block has no period; without this check NaN would slip past
    // every comparison below and come out as a "found" pitch.
    if (!std::isfinite(energy) || energy < static_cast<float>(width) * 1e-9f) return {};

    float* d = scratch_.data();
    d[0] = 1.0f;
    float running = 0.0f;
    for (std::size_t t = 1; t <= max_lag + 1; ++t) {
        const float diff = squared_difference(x.data(), t, width);
        running += diff;
        // diff * t / running is diff over the mean of lags 1..t; a zero running sum gives the
        // neutral 1.
        d[t] = running > 0.0f ? diff * static_cast<float>(t) / running : 1.0f;
    }

    std::size_t best = max_lag;
    // best == max_lag marks that nothing fell under threshold_; the walk stops below max_lag so
    // d[best + 1] stays in range.
    for (std::size_t t = min_lag; t < max_lag; ++t) {
        if (d[t] < threshold_) {
            best = t;
            while (best + 1 < max_lag && d[best + 1] < d[best]) ++best;
            break;
        }
    }
    if (best == max_lag) {
        best = min_lag;
        for (std::size_t t = min_lag + 1; t < max_lag; ++t)
            if (d[t] < d[best]) best = t;
        // The negated test also rejects NaN.
        if (!(d[best] <= 0.35f)) return {};
    }

    const float a = d[best - 1];
    const float b = d[best];
    const float c = d[best + 1];
    const float den = a - 2.0f * b + c;
    // Vertex offset, e.g. a=0.4, b=0.1, c=0.2 gives den 0.4 and shift 0.25; it is clamped to one
    // lag.
    const float shift = std::fabs(den) <= 1e-12f ? 0.0f : std::clamp((a - c) * 0.5f / den, -1.0f, 1.0f);
    const float period = static_cast<float>(best) + shift;

    return Detection{.found = true, .frequency = rate / period, .confidence = std::clamp(1.0f - b, 0.0f, 1.0f)};
}

}  // namespace common::dsp
