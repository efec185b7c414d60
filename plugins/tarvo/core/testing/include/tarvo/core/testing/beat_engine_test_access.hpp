#pragma once
// Lets tests read the engine's inner state: the settings it took, the smoothed
// levels, the glide and the clock, which its output shows only blurred by the
// smoothing and the lookahead.

#include <tarvo/core/beat_engine.hpp>

#include <cstddef>

namespace tarvo {

struct BeatEngineTestAccess {
    static float sample_rate(const BeatEngine& e) { return e.sample_rate_; }
    static const common::dsp::PitchTracker& tracker(const BeatEngine& e) { return e.tracker_; }
    static double tempo_bpm(const BeatEngine& e) { return e.tempo_bpm_; }
    static bool host_synced(const BeatEngine& e) { return e.host_synced_; }
    static const Settings& settings(const BeatEngine& e) { return e.settings_; }
    static std::size_t delay_length(const BeatEngine& e) { return e.delay_.length(); }
    static double position_beats(const BeatEngine& e) { return e.position_beats_; }
    static bool crossover_active(const BeatEngine& e) { return e.crossover_.active; }
    static float target_hz(const BeatEngine& e) { return e.target_hz_; }
    static float glide_hz(const BeatEngine& e) { return e.glide_hz_; }
    static float depth_smoothed(const BeatEngine& e) { return e.depth_s_; }
    static float gain_smoothed(const BeatEngine& e) { return e.gain_s_; }
    static float bypass_smoothed(const BeatEngine& e) { return e.bypass_s_; }
    static const CopyVoice& voice(const BeatEngine& e, unsigned channel) { return e.voices_[channel]; }
};

}  // namespace tarvo
