// tarvo-render's batches: eight one-minute stereo files at 48 kHz through the built
// Tarvo.clap, one file at a time and two at a time (-j). Each file gets an instance of
// its own and the instances share nothing, so two at a time should come close to twice
// the files a second on two free cores. Reading, rendering, writing and the fsync before
// each file is put in place are all counted, as a user waits for them.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <tarvo-render/app.hpp>
#include <tarvo-render/wav_io.hpp>
#include <test_support/test_signals.hpp>

namespace {

namespace fs = std::filesystem;

constexpr int file_count = 8;
constexpr double seconds_per_file = 60.0;
constexpr double sample_rate = 48000.0;

// Written once per run of the benchmark program: a reese bass on a different note in
// each file, the same on both channels.
struct Inputs {
    fs::path dir;
    std::vector<std::string> files;

    Inputs() : dir(fs::temp_directory_path() / ("tarvo_render_batch_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(dir);
        for (int i = 0; i < file_count; ++i) {
            test_support::BassOscillator osc(test_support::Timbre::Reese, 41.2 * (1.0 + i / 12.0), sample_rate);
            const auto mono = osc.render(static_cast<std::size_t>(seconds_per_file * sample_rate));
            const std::string file = (dir / ("bass" + std::to_string(i) + ".wav")).string();
            if (!tarvo_render::write_wav_file(file, {mono, mono}, sample_rate)) return;
            files.push_back(file);
        }
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void render_batch(benchmark::State& state) {
    static const Inputs inputs;
    if (inputs.files.size() != file_count) {
        state.SkipWithError("could not write the input files");
        return;
    }
    const fs::path out = inputs.dir / "out";
    std::vector<std::string> args = {"--plugin", TARVO_CLAP_PATH, "-j", std::to_string(state.range(0)),
                                     "-o",       out.string()};
    args.insert(args.end(), inputs.files.begin(), inputs.files.end());
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        std::ostringstream said, complained;
        if (tarvo_render::run(args, said, complained) != tarvo_render::exit_ok) {
            state.SkipWithError(complained.str().c_str());
            return;
        }
    }
    state.counters["files_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * file_count, benchmark::Counter::kIsRate);
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * file_count * seconds_per_file, benchmark::Counter::kIsRate);
}
BENCHMARK(render_batch)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("jobs")
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
