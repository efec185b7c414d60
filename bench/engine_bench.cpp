// Whole-engine cost per frame on a sounding reese note (the worst case:
// analyses every hop, crossover on, a fade at every period jump).
#include <tarvo/core/beat_engine.hpp>
#include <test_support/test_signals.hpp>

#include <benchmark/benchmark.h>

namespace {

using test_support::BassOscillator;
using test_support::Timbre;

void engine_sounding_reese(benchmark::State& state) {
    constexpr float rate = 48000.0f;
    const auto channels = static_cast<unsigned>(state.range(0));
    auto engine = tarvo::BeatEngine::create(rate, channels).value();
    tarvo::Settings settings;
    settings.rate = tarvo::Rate::Sixteenth;  // short cycles: frequent tap jumps and fades
    (void)engine.apply(settings);
    engine.set_transport(true, 140.0, true, 0.0);
    BassOscillator osc(Timbre::Reese, 55.0, rate);
    const auto input = osc.render(48000);
    for (float s : input) engine.process_frame({s, s});
    std::size_t i = 0;
    for (auto _ : state) {
        const auto out = engine.process_frame({input[i], input[i]});
        benchmark::DoNotOptimize(out);
        i = i + 1 == input.size() ? 0 : i + 1;
    }
    if (!engine.status().has_note) state.SkipWithError("no note sounding");
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(engine_sounding_reese)->Arg(2)->Arg(1)->ArgName("channels");

}  // namespace
