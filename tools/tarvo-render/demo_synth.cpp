#include "demo_synth.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvo_render {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Band-limited saw by additive synthesis. The harmonics are produced by the Chebyshev
// recurrence sin(k+1)x = 2 cos x sin kx - sin(k-1)x, one multiply-add each, and fade out
// towards `limit_hz` so a glide never switches a harmonic on or off with a click.
double additive_saw(double phase, double hz, double limit_hz) {
    const double twice_cos = 2.0 * std::cos(phase);
    double previous = 0.0;
    double current = std::sin(phase);
    double sum = 0.0;
    const double fade_start = 0.6 * limit_hz;
    for (int k = 1;; ++k) {
        const double harmonic_hz = k * hz;
        if (harmonic_hz >= limit_hz) break;
        double weight = 1.0 / k;
        if (harmonic_hz > fade_start) {
            // A smoothstep, not a cosine: it is evaluated for a third of all harmonics of
            // every sample.
            const double t = (harmonic_hz - fade_start) / (limit_hz - fade_start);
            weight *= 1.0 - t * t * (3.0 - 2.0 * t);
        }
        sum += weight * current;
        const double next = twice_cos * current - previous;
        previous = current;
        current = next;
    }
    return sum * (2.0 / std::numbers::pi);
}

double note_to_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

// One time constant of `seconds` as a per-sample smoothing coefficient.
double smoothing(double seconds, double sample_rate) { return 1.0 - std::exp(-1.0 / (seconds * sample_rate)); }

void wrap(double& phase) {
    if (phase >= two_pi) phase -= two_pi;
}

}  // namespace

DemoSong demo_song() {
    // Two four-bar phrases, A minor then F-G-E, the second time round ending on a held A.
    // Short notes stop a little early so repeated notes are heard as repeats; notes that
    // reach past the next one are played legato.
    DemoSong song;
    const auto add = [&](double start, double length, std::int16_t key) {
        song.notes.push_back({start, length, key, 0.9});
    };
    constexpr std::int16_t E1 = 28, F1 = 29, G1 = 31, A1 = 33, C2 = 36, D2 = 38;
    for (const double offset : {0.0, 16.0}) {
        add(offset + 0.0, 0.4, A1);
        add(offset + 0.5, 0.4, A1);
        add(offset + 1.0, 1.05, C2);
        add(offset + 2.0, 1.5, D2);
        add(offset + 4.0, 2.0, A1);
        add(offset + 6.0, 0.4, A1);
        add(offset + 6.5, 1.0, C2);

        add(offset + 8.0, 0.4, F1);
        add(offset + 8.5, 0.4, F1);
        add(offset + 9.0, 1.05, G1);
        if (offset == 0.0) {
            add(offset + 10.0, 1.5, E1);
            add(offset + 12.0, 3.05, F1);
            add(offset + 15.0, 0.9, E1);
        } else {
            add(offset + 10.0, 2.0, E1);
            add(offset + 12.0, 3.5, A1);
        }
    }
    song.length_beats = 32.0;
    return song;
}

std::vector<float> synthesize_reese(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                    std::uint64_t frames) {
    std::vector<float> out(frames);
    const auto events = schedule_notes(notes, tempo, sample_rate, frames);

    const double limit_hz = std::min(0.45 * sample_rate, 3000.0);
    const double detune_down = std::exp2(-7.0 / 1200.0);
    const double detune_up = std::exp2(7.0 / 1200.0);
    const double glide = smoothing(0.03, sample_rate);
    const double attack = smoothing(0.004, sample_rate);
    const double release = smoothing(0.05, sample_rate);

    double pitch = notes.empty() ? 33.0 : notes.front().key;
    double target = pitch;
    int held_key = -1;  // the key whose note-off ends the sound
    double gate = 0.0;
    double level = 0.0;
    double phase_low = 0.0;
    double phase_high = 0.5;  // apart, so the two saws do not start in unison
    std::size_t next = 0;

    for (std::uint64_t i = 0; i < frames; ++i) {
        for (; next < events.size() && events[next].frame == i; ++next) {
            const ScheduledNote& e = events[next];
            if (e.on) {
                if (held_key < 0) pitch = e.key;  // a fresh note starts on its pitch
                target = e.key;
                held_key = e.key;
                gate = e.velocity;
            } else if (e.key == held_key) {
                held_key = -1;
                gate = 0.0;
            }
        }
        pitch += (target - pitch) * glide;
        level += (gate - level) * (gate > level ? attack : release);

        const double hz = note_to_hz(pitch);
        const double low = hz * detune_down;
        const double high = hz * detune_up;
        const double v = 0.5 * (additive_saw(phase_low, low, limit_hz) + additive_saw(phase_high, high, limit_hz));
        out[i] = static_cast<float>(0.45 * level * v);

        phase_low += two_pi * low / sample_rate;
        phase_high += two_pi * high / sample_rate;
        wrap(phase_low);
        wrap(phase_high);
    }
    return out;
}

}  // namespace tarvo_render
