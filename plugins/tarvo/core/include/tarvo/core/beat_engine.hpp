#pragma once
// The audio engine: adds to the input a detuned copy of itself whose beating
// follows the tempo grid, for whatever note the tracker says is playing.
//
// Built once per activation for a sample rate and channel count; every buffer
// is allocated there. After that the audio thread alone calls it, frame by
// frame, and nothing here allocates, locks or formats text. The whole output
// is delayed by `lookahead` samples so that note decisions, which need that
// much of the future, land on the samples they belong to.

#include <common/dsp/delay_line.hpp>
#include <common/dsp/frame.hpp>
#include <common/dsp/svf.hpp>
#include <common/dsp/tracker/pitch_tracker.hpp>
#include <tarvo/core/copy_voice.hpp>
#include <tarvo/core/engine_status.hpp>
#include <tarvo/core/settings.hpp>

#include <cstdint>
#include <expected>
#include <string_view>

namespace tarvo {

using common::dsp::Frame;

inline constexpr std::string_view UNSUPPORTED_SAMPLE_RATE = "unsupported sample rate";
inline constexpr std::string_view UNSUPPORTED_CHANNEL_COUNT = "unsupported channel count";
inline constexpr float MIN_SAMPLE_RATE = 8000.0f;
inline constexpr float MAX_SAMPLE_RATE = 768000.0f;

// The frame a host's song position belongs to. Most hosts give the position of the block's
// input and move the delayed output back by the reported latency. Some (Ardour and Qtractor
// with latency compensation) give the position the output will have: the input's minus the
// plug-in's latency.
enum class PositionOf : std::uint8_t { Input, Output };

// The tempo range of the free-running clock. While the host plays, its own tempo counts,
// however slow or fast.
inline constexpr double MIN_FREE_BPM = 20.0;
inline constexpr double MAX_FREE_BPM = 999.0;

class BeatEngine {
public:
    // 8000..768000 Hz, one or two channels.
    static std::expected<BeatEngine, std::string_view> create(float sample_rate, unsigned channels);

    // Takes the whole record or, with the validation message, nothing.
    std::expected<void, std::string_view> apply(const Settings& settings) noexcept;

    // Once per block, before its first frame. A missing or unusable tempo is
    // 120 BPM; without a usable position the clock runs on freely, at a tempo within
    // MIN_FREE_BPM..MAX_FREE_BPM. `of` says which frame the host's position belongs to.
    void set_transport(bool has_tempo, double tempo_bpm, bool has_position, double position_beats,
                       PositionOf of = PositionOf::Input) noexcept;

    // MIDI keys for the frame about to be processed.
    void note_on(std::uint8_t note) noexcept { tracker_.note_on(note); }
    void note_off(std::uint8_t note) noexcept { tracker_.note_off(note); }

    Frame process_frame(Frame input) noexcept;

    EngineStatus status() const noexcept;

    // Silences the history and forgets the note; keeps the clock, tempo and settings.
    void reset() noexcept;

    std::size_t lookahead() const noexcept { return lookahead_; }
    unsigned channels() const noexcept { return channels_; }

private:
    friend struct BeatEngineTestAccess;  // reads the smoothing, glide and clock state audio cannot pin down

    BeatEngine(float sample_rate, unsigned channels);

    void on_tracker_event(const common::dsp::TrackerEvent& event) noexcept;
    void smooth_towards(float& value, float target) const noexcept;
    // What every channel's tap placement shares within one frame.
    struct CycleClock {
        double beat_cycles = 0.0;  // note values since the grid origin, phase offset included
        double harmonic = 1.0;
        double expected_step = 0.0;  // cycle phase advance per frame
        float period = 0.0f;         // samples per period of the followed note
        bool gliding = true;         // false when the frequency jumped this frame
    };
    CycleClock cycle_clock(bool gliding) const noexcept;
    float copy_sample(unsigned channel, const CycleClock& clock) noexcept;
    float mix(unsigned channel, float dry, float copy, float norm) noexcept;

    // Fixed at construction.
    float sample_rate_;
    unsigned channels_;
    common::dsp::PitchTracker tracker_;
    std::size_t lookahead_;
    common::dsp::DelayLine delay_;
    float glide_coefficient_;
    float fade_step_;
    float smoothing_coefficient_;

    // Beat clock.
    double position_beats_ = 0.0;
    double tempo_bpm_ = 120.0;
    bool host_synced_ = false;

    // Settings and what follows from them.
    Settings settings_{};
    common::dsp::Crossover crossover_{};
    bool fresh_ = true;
    float gain_target_ = 1.0f;  // 10^(output/20), worked out when the settings change
    float depth_s_ = 0.0f;
    float gain_s_ = 1.0f;
    float bypass_s_ = 0.0f;

    // Followed note.
    float target_hz_ = 0.0f;
    float glide_hz_ = 0.0f;
    bool jump_ = false;
    float published_hz_ = 0.0f;

    CopyVoice voices_[2]{};
};

}  // namespace tarvo
