#pragma once
// Test helper: runs a tracker over samples and keeps every event with the
// clock value of the call that produced it.

#include <common/dsp/tracker/pitch_tracker.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace common::dsp {

struct TimedEvent {
    std::uint64_t clock;
    TrackerEvent event;
};

struct TrackerRecorder {
    std::vector<TimedEvent> events;
    std::uint64_t now = 0;

    void operator()(const TrackerEvent& e) { events.push_back({now, e}); }

    void feed(PitchTracker& tracker, std::span<const float> samples) {
        for (const float s : samples) step(tracker, s);
    }
    void silence(PitchTracker& tracker, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) step(tracker, 0.0f);
    }
    void step(PitchTracker& tracker, float s) {
        now = tracker.clock();
        tracker.process(s, *this);
    }
};

}  // namespace common::dsp
