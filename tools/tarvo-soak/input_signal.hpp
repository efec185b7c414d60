#pragma once
// What the soak feeds the plug-in: a run of segments, each a few milliseconds to a few
// seconds long, of silence, bass notes, full-scale noise, DC, impulses, denormals and
// non-finite samples, at levels from -80 dBFS to +60 dBFS. Long silences matter as much
// as loud notes: whatever a plug-in plays out of silence has nowhere to hide.

#include "random.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace soak {

class InputSignal {
public:
    void begin(float sample_rate);
    // Fills the first `frames` samples of each channel (one or two).
    void fill(Random& rng, std::span<float* const> channels, std::uint32_t frames);
    std::string describe() const;

private:
    enum class Kind { Silence, Note, Noise, Dc, Impulses, Denormals, NonFinite, NoteWithNans };
    enum class Timbre { Sine, Saw, Square, Reese };
    struct Segment {
        Kind kind = Kind::Silence;
        std::uint64_t frames_left = 0;
        float level = 0.0f;
        double hz = 55.0;
        Timbre timbre = Timbre::Saw;
        float dc[2] = {0.0f, 0.0f};
        double density = 0.0;  // impulses and sprinkled non-finite samples per frame
        bool right_silent = false;
    };

    void next_segment(Random& rng);
    float oscillator(int channel);

    float sample_rate_ = 48000.0f;
    Segment segment_;
    double phase_[2][2] = {};  // channel, oscillator (the reese has two)
};

}  // namespace soak
