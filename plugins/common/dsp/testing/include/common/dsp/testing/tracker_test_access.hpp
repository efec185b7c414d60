/*
 * Gives tests direct access to PitchTracker's private members. They can feed hand-made silent,
 * unsure or pitched analyses into the note rules, start a note, set the confidence, and read the
 * candidate, awaiting and retrigger flags.
 */
#pragma once
// Lets tests feed the note rules chosen analyses and read the candidate,
// which audio alone cannot pin down to the exact hop.

#include <common/dsp/tracker/pitch_tracker.hpp>

#include <vector>

namespace common::dsp {

struct PitchTrackerTestAccess {
    using Analysis = PitchTracker::Analysis;

    static Analysis pitched(float note) { return {Analysis::Kind::Pitched, note}; }
    static Analysis unsure() { return {Analysis::Kind::Unsure, 0.0f}; }
    static Analysis silent() { return {Analysis::Kind::Silent, 0.0f}; }

    // Runs one analysis through the note rules and appends every event they emit to out.
    static void analysis(PitchTracker& t, const Analysis& a, std::vector<TrackerEvent>& out) {
        auto collect = [&](const TrackerEvent& e) { out.push_back(e); };
        TrackerEventSink sink(collect);
        t.on_analysis(a, sink);
    }
    static void start(PitchTracker& t, float note) {
        auto ignore = [](const TrackerEvent&) {};
        TrackerEventSink sink(ignore);
        // Starts the note without a glide and discards its events.
        t.start_note(note, false, sink);
    }
    static void set_confidence(PitchTracker& t, float c) {
        t.confidence_ = c;
        // voiced_ is recomputed at once, so it matches the new confidence.
        t.update_voiced();
    }
    static bool candidate_active(const PitchTracker& t) { return t.candidate_active_; }
    static std::uint32_t candidate_count(const PitchTracker& t) { return t.candidate_count_; }
    static bool awaiting(const PitchTracker& t) { return t.awaiting_pitch_; }
    static bool pending(const PitchTracker& t) { return t.retrigger_pending_; }
};

}  // namespace common::dsp
