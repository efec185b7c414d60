#pragma once
// Follows the note the input is playing and tells the engine when it starts or moves.
//
// One mono sample goes in per sample period. The tracker low-passes and gates
// it, decimates it to about 6 kHz into a window of about 67 ms, and every 5 ms
// of a sounding note asks the YIN detector what the window holds. Gate and
// MIDI events wait one window length (`latency`) before they act; the engine
// delays its audio by the same amount, so a note decision lands on the sample
// where that note leaves the plug-in, and every analysis already sees the
// 67 ms that follow it.
//
// What the tracker does with events and analyses for each pitch source (the
// note state machine) lives in pitch_sources.cpp; both files describe this
// one object. Audio thread only: nothing here locks or allocates after
// construction.

#include <common/dsp/biquad.hpp>
#include <common/dsp/notes.hpp>
#include <common/dsp/pitch_detector.hpp>
#include <common/dsp/tracker/event_queue.hpp>
#include <common/dsp/tracker/held_notes.hpp>
#include <common/dsp/tracker/tracker_types.hpp>

#include <cstdint>
#include <vector>

namespace common::dsp {

class PitchTracker {
public:
    static PitchTracker create(float sample_rate, const TrackerConfig& config);

    // Input samples an event waits before it acts; the engine's lookahead.
    std::uint32_t latency() const noexcept { return sizes_.latency; }
    const TrackerSizes& sizes() const noexcept { return sizes_; }

    // Takes the engine's settings; a change of source ends the current note at once.
    void set_settings(float gate_db, const Pitch& pitch, Source source) noexcept;

    // One input sample; events for the engine reach `sink` during this call, in order.
    void process(float sample, TrackerEventSink sink) noexcept;

    // MIDI keys, queued at the current sample; notes above 127 count as 127.
    void note_on(std::uint8_t note) noexcept;
    void note_off(std::uint8_t note) noexcept;

    // Forgets the signal history and any note in progress, without sending events.
    void reset() noexcept;

    bool note_active() const noexcept { return note_active_; }
    bool voiced() const noexcept { return voiced_; }
    float current_note() const noexcept { return current_note_; }
    float confidence() const noexcept { return confidence_; }
    bool gate_open() const noexcept { return gate_open_; }
    Source source() const noexcept { return source_; }
    std::size_t queued_events() const noexcept { return queue_.size(); }
    std::uint64_t clock() const noexcept { return clock_; }

private:
    friend struct PitchTrackerTestAccess;  // drives the note rules with chosen analyses

    struct Analysis {
        enum class Kind : std::uint8_t { Pitched, Unsure, Silent };
        Kind kind = Kind::Silent;
        float note = 0.0f;
    };

    PitchTracker(float sample_rate, const TrackerConfig& config);

    // Signal side (pitch_tracker.cpp).
    float condition(float sample) noexcept;
    void run_gate(float filtered) noexcept;
    void queue(QueuedEvent::Kind kind, std::uint8_t note) noexcept;
    Analysis analyse() noexcept;

    // Decisions per source (pitch_sources.cpp).
    void on_event(const QueuedEvent& event, TrackerEventSink& sink) noexcept;
    void on_analysis(const Analysis& analysis, TrackerEventSink& sink) noexcept;
    void follow_sounding_note(float note, TrackerEventSink& sink) noexcept;
    void start_note(float note, bool glide, TrackerEventSink& sink) noexcept;
    void await_pitch() noexcept;
    void end_note() noexcept;
    void update_voiced() noexcept;
    void clear_note_state() noexcept;

    // Fixed at construction.
    float sample_rate_;
    TrackerConfig config_;
    TrackerSizes sizes_;

    // Signal history and analysis scratch, sized once.
    std::vector<float> ring_;
    std::vector<float> window_;
    std::size_t write_index_ = 0;
    PitchDetector detector_;
    Biquad lowpass_[2];
    float envelope_ = 0.0f;
    float gate_threshold_db_ = 1.0f;  // gate_db_ the two linear thresholds below were made for
    float gate_linear_ = 0.0f;
    float floor_linear_ = 0.0f;
    bool gate_open_ = false;
    std::uint64_t hold_ = 0;
    std::uint32_t decimation_counter_ = 0;
    std::uint32_t hop_counter_ = 0;
    std::uint64_t clock_ = 0;
    EventQueue queue_;
    HeldNotes held_notes_;

    // Settings from the engine.
    float gate_db_ = -42.0f;
    Pitch pitch_{};
    Source source_ = Source::Audio;
    bool glide_ = false;

    // Note state.
    bool note_active_ = false;
    bool awaiting_pitch_ = false;
    bool retrigger_pending_ = false;
    bool voiced_ = false;
    float current_note_ = 0.0f;
    float smoothed_note_ = 0.0f;
    float confidence_ = 0.0f;
    std::uint32_t silent_count_ = 0;
    bool candidate_active_ = false;
    float candidate_note_ = 0.0f;
    float candidate_min_ = 0.0f;
    float candidate_max_ = 0.0f;
    std::uint32_t candidate_count_ = 0;
};

}  // namespace common::dsp
