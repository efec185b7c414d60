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
    // Two four-bar phrases in A minor: A and C, then F, G and E; the second time A, C and D,
    // then F and G sliding up to a held A. Most notes are held for two beats or more, so the
    // beating has time to be heard on each of them; short repeated notes stop a little early
    // so they are heard as repeats, and notes that reach past the next one are played legato.
    DemoSong song;
    const auto add = [&](double start, double length, std::int16_t key) {
        song.notes.push_back({start, length, key, 0.9});
    };
    constexpr std::int16_t E1 = 28, F1 = 29, G1 = 31, A1 = 33, C2 = 36, D2 = 38;
    add(0.0, 3.5, A1);
    add(4.0, 0.4, A1);
    add(4.5, 0.4, A1);
    add(5.0, 2.5, C2);
    add(7.5, 0.4, G1);

    add(8.0, 3.05, F1);
    add(11.0, 1.0, G1);
    add(12.0, 3.5, E1);

    add(16.0, 2.05, A1);
    add(18.0, 2.05, C2);
    add(20.0, 2.5, D2);
    add(22.5, 0.4, C2);
    add(23.0, 0.4, A1);
    add(23.5, 0.4, G1);

    add(24.0, 2.05, F1);
    add(26.0, 2.05, G1);
    add(28.0, 3.5, A1);
    song.length_beats = 32.0;
    return song;
}

std::vector<float> synthesize_bass(std::span<const NoteSpan> notes, double tempo, double sample_rate,
                                   std::uint64_t frames) {
    std::vector<float> out(frames);
    const auto events = schedule_notes(notes, tempo, sample_rate, frames);

    const double limit_hz = std::min(0.45 * sample_rate, 3000.0);
    // The sine on the fundamental gives the weight of a layered sub; it is in phase with the
    // saw's own first harmonic, so the two are one steady tone.
    constexpr double sub_level = 0.5;
    constexpr double gain = 0.3;
    const double glide = smoothing(0.03, sample_rate);
    const double attack = smoothing(0.004, sample_rate);
    const double release = smoothing(0.05, sample_rate);

    double pitch = notes.empty() ? 33.0 : notes.front().key;
    double target = pitch;
    int held_key = -1;  // the key whose note-off ends the sound
    double gate = 0.0;
    double level = 0.0;
    double phase = 0.0;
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
        const double v = additive_saw(phase, hz, limit_hz) + sub_level * std::sin(phase);
        out[i] = static_cast<float>(gain * level * v);

        phase += two_pi * hz / sample_rate;
        wrap(phase);
    }
    return out;
}

}  // namespace tarvo_render
