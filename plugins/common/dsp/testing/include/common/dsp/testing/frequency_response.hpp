#pragma once
// Frequency response of a filter block measured on the block itself: a unit
// impulse goes through it, and the response's DFT is taken at the frequencies
// of interest, in double. The response must have died away within its length.

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace common::dsp::testing {

// `tick` takes one input sample and returns one output sample.
template <class Tick>
std::vector<double> impulse_response(Tick&& tick, std::size_t length) {
    std::vector<double> h(length);
    for (std::size_t n = 0; n < length; ++n) h[n] = tick(n == 0 ? 1.0f : 0.0f);
    return h;
}

inline std::complex<double> gain_at(std::span<const double> h, double hz, double sample_rate) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / sample_rate);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n) {
        sum += h[n] * phasor;
        phasor *= step;
        // Keeps the phasor on the unit circle over long responses.
        if (n % 1024 == 1023) phasor /= std::abs(phasor);
    }
    return sum;
}

inline double level_db(std::span<const double> h, double hz, double sample_rate) {
    return 20.0 * std::log10(std::abs(gain_at(h, hz, sample_rate)));
}

struct ResponsePoint {
    double hz;
    double db;
};

// Log-spaced frequencies from `lo` to `hi`, both included.
inline std::vector<double> log_sweep(double lo, double hi, std::size_t count) {
    std::vector<double> hz(count);
    for (std::size_t i = 0; i < count; ++i)
        hz[i] = lo * std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(count - 1));
    return hz;
}

inline std::vector<ResponsePoint> measure(std::span<const double> h, std::span<const double> frequencies,
                                          double sample_rate) {
    std::vector<ResponsePoint> points;
    for (const double hz : frequencies) points.push_back({hz, level_db(h, hz, sample_rate)});
    return points;
}

// One "frequency  level" line per point, for failure messages.
inline std::string describe(std::span<const ResponsePoint> points) {
    std::string text;
    char line[64];
    for (const ResponsePoint& p : points) {
        std::snprintf(line, sizeof line, "%12.2f Hz %+10.5f dB\n", p.hz, p.db);
        text += line;
    }
    return text;
}

}  // namespace common::dsp::testing
