/*
 * Generates the soak's input as a chain of segments: fill draws a new segment whenever the current
 * one has run out, even in the middle of a block, then writes one sample per channel per frame
 * according to the segment's kind. next_segment draws all of a segment's settings at once, even
 * those its kind does not use. oscillator keeps a phase per channel and per oscillator that
 * carries over from one segment to the next. begin sets the sample rate and drops the current
 * segment, so the first fill starts a fresh one; describe names the current segment for the log.
 */
#include "input_signal.hpp"

#include "report.hpp"

#include <cmath>
#include <limits>
#include <numbers>

namespace soak {
namespace {

// Relative weights indexed by Kind's enumerator order, which KIND_NAMES also follows; silence and
// notes together take 60 of the 88.
constexpr double KIND_WEIGHTS[] = {30, 30, 8, 5, 6, 4, 3, 2};
constexpr const char* KIND_NAMES[] = {"silence",  "note",      "noise",      "dc",
                                      "impulses", "denormals", "non-finite", "note with NaNs"};
constexpr const char* TIMBRE_NAMES[] = {"sine", "saw", "square", "reese"};

// 1.0 is listed twice, so it appears twice among the eight entries.
float level(Random& rng) {
    // Mostly ordinary levels; now and then the hot signal of a floating-point bus.
    return static_cast<float>(rng.pick({1e-4, 0.01, 0.3, 0.5, 1.0, 1.0, 4.0, 1000.0}));
}

// Both signs of quiet NaN, both infinities and a signalling NaN.
float non_finite(Random& rng) {
    return rng.pick({std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                     std::numeric_limits<float>::signaling_NaN()});
}

// Keeps a phase in [0, 1): 1.3 becomes 0.3, and -0.2 becomes 0.8.
double wrap(double phase) { return phase - std::floor(phase); }

}  // namespace

void InputSignal::begin(float sample_rate) {
    sample_rate_ = sample_rate;
    segment_ = Segment{};
}

void InputSignal::next_segment(Random& rng) {
    Segment s;
    s.kind = static_cast<Kind>(rng.weighted(KIND_WEIGHTS));
    double seconds = 0.0;
    switch (s.kind) {
        case Kind::Silence: seconds = rng.log_uniform(0.02, 3.0); break;
        case Kind::Note:
        case Kind::NoteWithNans: seconds = rng.log_uniform(0.05, 4.0); break;
        default: seconds = rng.log_uniform(0.005, 1.0); break;
    }
    // The +1 guarantees at least one frame; 0.005 s at 48000 Hz gives 240 + 1 = 241 frames.
    s.frames_left = static_cast<std::uint64_t>(seconds * sample_rate_) + 1;
    s.level = level(rng);
    s.hz = rng.log_uniform(25.0, 400.0);
    s.timbre = static_cast<Timbre>(rng.below(4));
    s.dc[0] = static_cast<float>(rng.uniform(-1.0, 1.0)) * s.level;
    // Half the time both channels share one DC offset; otherwise the right channel gets its own.
    s.dc[1] = rng.chance(0.5) ? s.dc[0] : static_cast<float>(rng.uniform(-1.0, 1.0)) * s.level;
    s.density = s.kind == Kind::Impulses ? rng.log_uniform(1e-4, 0.05) : rng.log_uniform(1e-5, 1e-2);
    s.right_silent = rng.chance(0.1);
    segment_ = s;
}

float InputSignal::oscillator(int c) {
    // The right channel runs 0.2 % sharp, so the two channels slowly drift apart in phase.
    const double hz = segment_.hz * (c == 0 ? 1.0 : 1.002);
    double& a = phase_[c][0];
    double& b = phase_[c][1];
    float v = 0.0f;
    switch (segment_.timbre) {
        // Each shape is read from phase a before it advances: the saw maps [0, 1) to [-1, 1), and
        // the reese adds two such ramps.
        case Timbre::Sine: v = static_cast<float>(std::sin(2.0 * std::numbers::pi * a)); break;
        case Timbre::Saw: v = static_cast<float>(2.0 * a - 1.0); break;
        case Timbre::Square: v = a < 0.5 ? 1.0f : -1.0f; break;
        case Timbre::Reese: v = static_cast<float>(a + b - 1.0); break;
    }
    a = wrap(a + hz / sample_rate_);
    b = wrap(b + hz * 1.0081 / sample_rate_);  // about 14 cents apart
    return v * segment_.level;
}

void InputSignal::fill(Random& rng, std::span<float* const> channels, std::uint32_t frames) {
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Checked once per frame and shared by every channel, so both channels switch segments on
        // the same frame.
        if (segment_.frames_left == 0) next_segment(rng);
        --segment_.frames_left;
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const int ch = static_cast<int>(c);
            float v = 0.0f;
            switch (segment_.kind) {
                case Kind::Silence: break;
                case Kind::Note: v = oscillator(ch); break;
                case Kind::Noise: v = static_cast<float>(rng.uniform(-1.0, 1.0)) * segment_.level; break;
                case Kind::Dc: v = segment_.dc[c]; break;
                case Kind::Impulses:
                    v = rng.chance(segment_.density) ? (rng.chance(0.5) ? 1.0f : -1.0f) * segment_.level : 0.0f;
                    break;
                case Kind::Denormals:
                    // The multiplier is below 2^22, so the magnitude stays under 2^22 times the
                    // smallest denormal, which is below the smallest normal float; each sample is
                    // therefore a denormal or zero.
                    v = static_cast<float>(rng.uniform(-1.0, 1.0)) * std::numeric_limits<float>::denorm_min() *
                        static_cast<float>(rng.below(1u << 22));
                    break;
                // Seven samples in ten are non-finite, the rest zero.
                case Kind::NonFinite: v = rng.chance(0.7) ? non_finite(rng) : 0.0f; break;
                case Kind::NoteWithNans:
                    v = oscillator(ch);
                    // The oscillator still advances on a replaced sample, so the note continues
                    // past each NaN.
                    if (rng.chance(segment_.density)) v = non_finite(rng);
                    break;
            }
            // The sample is computed before it is zeroed, so the right channel's phase and the
            // random draws advance exactly as they would if it were audible.
            if (c == 1 && segment_.right_silent) v = 0.0f;
            channels[c][i] = v;
        }
    }
}

// Notes report timbre, pitch and level; kinds without a meaningful level report only their name.
std::string InputSignal::describe() const {
    const auto& s = segment_;
    switch (s.kind) {
        case Kind::Note:
        case Kind::NoteWithNans:
            return format("%s %s %.1f Hz level %g", KIND_NAMES[static_cast<int>(s.kind)],
                          TIMBRE_NAMES[static_cast<int>(s.timbre)], s.hz, static_cast<double>(s.level));
        case Kind::Silence:
        case Kind::NonFinite:
        case Kind::Denormals: return KIND_NAMES[static_cast<int>(s.kind)];
        default: return format("%s level %g", KIND_NAMES[static_cast<int>(s.kind)], static_cast<double>(s.level));
    }
}

}  // namespace soak
