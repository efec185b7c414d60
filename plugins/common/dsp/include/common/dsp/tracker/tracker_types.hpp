#pragma once
// Values that cross the border between the pitch tracker and its user.

#include <cstdint>

namespace common::dsp {

// Where the followed note comes from.
enum class Source : std::uint8_t { Audio = 0, Midi = 1, Note = 2 };

// What the tracker tells the engine about the note it follows.
struct TrackerEvent {
    enum class Kind : std::uint8_t {
        NewNote = 0,  // a note starts (glide false) or a continuing line moves to another note (glide true)
        Bend = 1,     // the current note's pitch moved; never a different note
    };
    Kind kind = Kind::NewNote;
    float note = 0.0f;  // fractional MIDI note
    bool glide = false;

    friend bool operator==(const TrackerEvent&, const TrackerEvent&) = default;
};

// Non-owning reference to whatever callable receives the tracker's events.
// Events are rare, so one indirect call each costs nothing worth a template.
class TrackerEventSink {
public:
    template <class F>
    TrackerEventSink(F& receiver) noexcept  // NOLINT(google-explicit-constructor): a view, like std::span
        : context_(&receiver), call_([](void* c, const TrackerEvent& e) { (*static_cast<F*>(c))(e); }) {}

    void operator()(const TrackerEvent& event) const { call_(context_, event); }

private:
    void* context_;
    void (*call_)(void*, const TrackerEvent&);
};

// Construction parameters of the tracker.
struct TrackerConfig {
    float min_hz = 30.0f;        // lowest pitch the detector looks for
    float max_hz = 500.0f;       // highest pitch the detector looks for
    float lowpass_hz = 1000.0f;  // input low-pass before decimation
    float analysis_rate = 6000.0f;
};

// Everything the tracker derives from the sample rate, fixed at construction.
struct TrackerSizes {
    std::uint32_t decimation = 1;  // input samples per decimated sample
    float decimated_rate = 0.0f;   // Hz
    std::uint32_t max_lag = 0;     // longest period looked for, decimated samples
    std::uint32_t window_len = 0;  // analysis window, decimated samples
    std::uint32_t latency = 0;     // window length in input samples
    std::uint32_t hop = 1;         // decimated samples between analyses (5 ms)
    float hop_ms = 0.0f;
    std::uint32_t octave_up_hops = 2;    // 200 ms to confirm an octave up
    std::uint32_t octave_down_hops = 2;  // 80 ms to confirm an octave down
    std::uint32_t switch_hops = 2;       // 40 ms to confirm any other change of note
    std::uint32_t silence_hops = 1;      // 20 ms of silence ends a sounding note
    std::uint64_t gate_hold = 0;         // 20 ms, input samples
    float release = 0.0f;                // envelope decay per sample (30 ms)
};

TrackerSizes tracker_sizes(float sample_rate, const TrackerConfig& config) noexcept;

}  // namespace common::dsp
