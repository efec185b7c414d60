// Pitch detection and tracking cost with the numbers the engine uses.
#include <common/dsp/pitch_detector.hpp>
#include <common/dsp/tracker/pitch_tracker.hpp>
#include <test_support/test_signals.hpp>

#include <benchmark/benchmark.h>

namespace {

using test_support::BassOscillator;
using test_support::Timbre;

// One analysis: 6000 Hz, window 403, lags up to 201.
void detector_analysis(benchmark::State& state) {
    BassOscillator osc(Timbre::Reese, 55.0, 6000.0);
    const auto window = osc.render(403);
    auto detector = common::dsp::PitchDetector::create(202);
    for (auto _ : state) {
        auto d = detector.detect(window, 6000.0f, 30.0f, 500.0f);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(detector_analysis);

// The whole tracker per input sample at 48 kHz while a note sounds (an analysis every hop).
// The "realtime" counter is seconds of input handled per second of CPU.
void tracker_sounding_note(benchmark::State& state) {
    constexpr float rate = 48000.0f;
    auto tracker = common::dsp::PitchTracker::create(rate, common::dsp::TrackerConfig{});
    tracker.set_settings(-48.0f, common::dsp::Pitch{}, common::dsp::Source::Audio);
    BassOscillator osc(Timbre::Reese, 55.0, rate);
    const auto input = osc.render(48000);
    int events = 0;
    auto sink = [&](const common::dsp::TrackerEvent&) { ++events; };
    for (float s : input) tracker.process(s, sink);  // get the note sounding
    std::size_t i = 0;
    for (auto _ : state) {
        tracker.process(input[i], sink);
        i = i + 1 == input.size() ? 0 : i + 1;
    }
    if (!tracker.note_active()) state.SkipWithError("no note sounding");
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(tracker_sounding_note);

}  // namespace
