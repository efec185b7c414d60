/*
 * Generates test bass tones sample by sample through BassOscillator, which sums sine harmonics up
 * to a cap computed from the sample rate and the frequency. next() reads the current phase and
 * then advances it, and render() calls next() to fill a buffer. The reese timbre averages two saws
 * with their own phases, detuned 7 cents down and 7 cents up, while every other timbre uses one
 * phase.
 */
#pragma once
// Synthetic bass tones for tests and benchmarks: band-limited saw, square,
// a reese (two saws a few cents apart) and a tone whose fundamental is weak.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_support {

enum class Timbre { Sine, Saw, Square, Reese, WeakFundamental };

inline const char* timbre_name(Timbre t) {
    switch (t) {
        case Timbre::Sine: return "sine";
        case Timbre::Saw: return "saw";
        case Timbre::Square: return "square";
        case Timbre::Reese: return "reese";
        case Timbre::WeakFundamental: return "weak_fundamental";
    }
    return "?";
}

// Note 69 gives 440 Hz, and each 12 notes doubles or halves it, so note 33 gives 55 Hz.
inline double midi_to_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// Additive synthesis up to min(Nyquist, 2 kHz) keeps the tones free of aliasing.
class BassOscillator {
public:
    BassOscillator(Timbre timbre, double hz, double sample_rate, double amplitude = 0.5)
        : timbre_(timbre), hz_(hz), fs_(sample_rate), amplitude_(amplitude) {}

    void set_frequency(double hz) { hz_ = hz; }

    float next() {
        double v = 0.0;
        if (timbre_ == Timbre::Reese) {
            v = 0.5 * (saw(phase_a_) + saw(phase_b_));
            // A ratio of exp2(±7/1200) is about 1.00405, so at 55 Hz the two saws run near 54.78
            // and 55.22 Hz and beat about 0.45 times a second.
            advance(phase_a_, hz_ * std::exp2(-7.0 / 1200.0));
            advance(phase_b_, hz_ * std::exp2(7.0 / 1200.0));
        } else {
            v = shape(phase_a_);
            advance(phase_a_, hz_);
        }
        return static_cast<float>(amplitude_ * v);
    }

    std::vector<float> render(std::size_t n) {
        std::vector<float> out(n);
        for (auto& s : out) s = next();
        return out;
    }

private:
    static constexpr double two_pi = 2.0 * std::numbers::pi;

    int harmonics() const {
        // At 48 kHz the 0.45 limit is 21.6 kHz, so the 2 kHz cap wins; 2000 / 55 Hz truncates to
        // 36 harmonics, and any tone above 2 kHz still keeps its fundamental.
        const double limit = std::min(fs_ * 0.45, 2000.0);
        return std::max(1, static_cast<int>(limit / hz_));
    }
    double saw(double phase) const {
        double v = 0.0;
        for (int k = 1; k <= harmonics(); ++k) v += std::sin(k * phase) / k;
        // The sine series of a saw peaks near ±π/2, so the 2/π factor brings it to about ±1 before
        // the 0.9 scale.
        return v * (2.0 / std::numbers::pi) * 0.9;
    }
    double shape(double phase) const {
        switch (timbre_) {
            case Timbre::Sine: return std::sin(phase);
            case Timbre::Saw: return saw(phase);
            case Timbre::Square: {
                double v = 0.0;
                for (int k = 1; k <= harmonics(); k += 2) v += std::sin(k * phase) / k;
                // Odd harmonics alone sum to about ±π/4, which 4/π brings to about ±1 before the
                // 0.8 scale.
                return v * (4.0 / std::numbers::pi) * 0.8;
            }
            case Timbre::WeakFundamental: {
                // Fundamental at -20 dB against the second and third harmonics.
                double v = 0.1 * std::sin(phase);
                // Harmonic k gets weight 1/(k-1), so the second is 1 and the third 0.5, and the
                // series never goes past the eighth harmonic.
                for (int k = 2; k <= std::min(harmonics(), 8); ++k) v += std::sin(k * phase) / (k - 1);
                return v * 0.5;
            }
            // Reese never reaches shape(), because next() builds it from saw() directly.
            case Timbre::Reese: break;
        }
        return 0.0;
    }
    void advance(double& phase, double hz) const {
        phase += two_pi * hz / fs_;
        // A single subtraction keeps the phase in [0, 2π) only while each step is below 2π, that
        // is, while hz stays under the sample rate.
        if (phase >= two_pi) phase -= two_pi;
    }

    Timbre timbre_;
    double hz_;
    double fs_;
    double amplitude_;
    double phase_a_ = 0.0;
    double phase_b_ = 0.0;
};

}  // namespace test_support
