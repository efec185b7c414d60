// The audio thread's slowest process calls while the main thread loads states, as a host does
// during playback (REAPER on every undo, a preset or snapshot browser): Tarvo.clap and
// Tarvo.vst3 each process a Reese bass in blocks of 64 frames, one every block period, on an
// audio thread of their own, while the benchmark's thread loads a state (two states one value
// apart, in turn) about once a millisecond:
//   tarvo_bench --benchmark_filter=state_load_while_playing
// The time is the load's, on the main thread. The counters are the audio thread's: its
// slowest call that met a load (worst_during_load_us), its slowest call otherwise
// (worst_otherwise_us, the reference), the mean call, and how many calls met a load. A load
// that makes the audio thread wait, say while it builds a new engine under the plug-in lock,
// shows as worst_during_load_us far above the reference.
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>
#include <test_support/test_signals.hpp>

#include <tarvo/shell/tarvo_plugin.hpp>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr double SAMPLE_RATE = 48000.0;
constexpr double TEMPO = 120.0;
constexpr std::uint32_t BLOCK = 64;

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> blob(const std::string& json) {
    std::vector<std::uint8_t> out(8 + json.size());
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(json.size() >> (8 * i));
    std::copy(json.begin(), json.end(), out.begin() + 8);
    return out;
}

// Two states one value apart, as an undo step leaves them.
const std::vector<std::uint8_t>& saved_state(std::size_t i) {
    static const std::vector<std::uint8_t> states[2] = {
        blob(R"({"params":{"depth":{"f32":70.0}},"fields":{}})"),
        blob(R"({"params":{"depth":{"f32":40.0}},"fields":{}})"),
    };
    return states[i % 2];
}

// The audio side: the input, and a thread that calls `process` once per block period until
// stopped, timing every call into storage reserved before it starts. It asks for a real-time
// priority, as hosts give their audio threads, so that other work on the machine does not
// stand in for what the plug-in makes it wait for; where it cannot have one, the counter
// realtime is 0 and the worst calls show the machine's scheduling too.
class AudioThread {
public:
    AudioThread() : input_(test_support::BassOscillator(test_support::Timbre::Reese, 41.2, SAMPLE_RATE).render(48000)) {
        calls_.reserve(1'000'000);
        in[0] = in_left_.data();
        in[1] = in_right_.data();
        out[0] = out_left_.data();
        out[1] = out_right_.data();
    }

    void start(std::function<void()> process) {
        thread_ = std::thread([this, process = std::move(process)] {
            sched_param priority{};
            priority.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
            realtime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
            const auto period =
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(BLOCK / SAMPLE_RATE));
            auto next = Clock::now();
            while (!stop_.load(std::memory_order_relaxed)) {
                next_input();
                const bool loading_before = loading.load(std::memory_order_acquire);
                const auto begun = Clock::now();
                process();
                const auto took = Clock::now() - begun;
                const bool during_load = loading_before || loading.load(std::memory_order_acquire);
                if (calls_.size() < calls_.capacity())
                    calls_.push_back({std::chrono::duration<double, std::micro>(took).count(), during_load});
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stop_and_count(benchmark::State& state) {
        stop_.store(true);
        thread_.join();
        double worst_during = 0.0, worst_otherwise = 0.0, sum = 0.0;
        std::size_t during = 0;
        for (const Call& c : calls_) {
            (c.during_load ? worst_during : worst_otherwise) =
                std::max(c.us, c.during_load ? worst_during : worst_otherwise);
            during += c.during_load ? 1 : 0;
            sum += c.us;
        }
        state.counters["worst_during_load_us"] = worst_during;
        state.counters["worst_otherwise_us"] = worst_otherwise;
        state.counters["mean_call_us"] = calls_.empty() ? 0.0 : sum / static_cast<double>(calls_.size());
        state.counters["calls_during_loads"] = static_cast<double>(during);
        state.counters["calls"] = static_cast<double>(calls_.size());
        state.counters["realtime"] = realtime_ ? 1.0 : 0.0;
    }

    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    std::atomic<bool> loading{false};  // set by the main thread around each load

private:
    struct Call {
        double us;
        bool during_load;  // a load ran when the call began or ended
    };

    void next_input() {
        if (position_ + BLOCK > input_.size()) position_ = 0;
        std::copy_n(input_.data() + position_, BLOCK, in_left_.data());
        std::copy_n(input_.data() + position_, BLOCK, in_right_.data());
        position_ += BLOCK;
    }

    std::vector<float> input_;
    std::vector<float> in_left_ = std::vector<float>(BLOCK), in_right_ = std::vector<float>(BLOCK);
    std::vector<float> out_left_ = std::vector<float>(BLOCK), out_right_ = std::vector<float>(BLOCK);
    std::size_t position_ = 0;
    std::vector<Call> calls_;
    bool realtime_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One iteration: a load, timed, then a wait of a block period or so, so that loads meet calls
// at every point of them.
template <class Load>
void main_thread_loop(benchmark::State& state, AudioThread& audio, Load load) {
    std::size_t n = 0;
    for (auto _ : state) {
        audio.loading.store(true, std::memory_order_release);
        const auto begun = Clock::now();
        const bool loaded = load(saved_state(n++));
        const auto took = Clock::now() - begun;
        audio.loading.store(false, std::memory_order_release);
        if (!loaded) {
            state.SkipWithError("a load failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 97 * (n % 13)));
    }
}

void state_load_while_playing_clap(benchmark::State& state) {
    using namespace clap_abi;
    auto library = host::PluginLibrary::load(TARVO_CLAP_PATH);
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    auto instance = std::move(*host::PluginInstance::create(*library, tarvo::PLUGIN_ID));
    (void)instance->activate(SAMPLE_RATE, BLOCK, BLOCK);
    (void)instance->start_processing();
    const clap_plugin_t& plugin = instance->clap_plugin();

    AudioThread audio;
    clap_audio_buffer_t in_buffer{audio.in, nullptr, 2, 0, 0};
    clap_audio_buffer_t out_buffer{audio.out, nullptr, 2, 0, 0};
    clap_event_transport_t transport = host::to_clap(host::Transport{.tempo = TEMPO});
    clap_input_events_t no_events{
        nullptr, [](const clap_input_events_t*) -> std::uint32_t { return 0; },
        [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t* { return nullptr; }};
    clap_output_events_t out_events{nullptr,
                                    [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t process{0, BLOCK, &transport, &in_buffer, &out_buffer, 1, 1, &no_events, &out_events};
    double beats = 0.0;
    audio.start([&] {
        benchmark::DoNotOptimize(plugin.process(&plugin, &process));
        process.steady_time += BLOCK;
        beats += BLOCK * TEMPO / 60.0 / SAMPLE_RATE;
        transport.song_pos_beats = static_cast<clap_beattime>(beats * beattime_factor);
    });
    main_thread_loop(state, audio, [&](const std::vector<std::uint8_t>& bytes) {
        const bool loaded = instance->load_state(bytes).has_value();
        instance->run_main_thread_callback();  // the rescan the load asks for
        return loaded;
    });
    audio.stop_and_count(state);
}

void state_load_while_playing_vst3(benchmark::State& state) {
    using namespace vst3_abi;
    auto module = host::Vst3Module::load(TARVO_VST3_BUNDLE);
    if (!module) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    const auto found = (*module)->find_component_class("Tarvo");
    if (!found) {
        state.SkipWithError(found.error().c_str());
        return;
    }
    auto instance = std::move(*host::Vst3Instance::create(*module, found->class_id));
    (void)instance->activate(SAMPLE_RATE, BLOCK);
    (void)instance->start_processing();
    // Tarvo is one object: its controller is also its processor.
    auto* processor = host::query_interface<IAudioProcessor>(instance->edit_controller());
    if (processor == nullptr) {
        state.SkipWithError("Tarvo.vst3's controller is not its processor");
        return;
    }

    AudioThread audio;
    AudioBusBuffers in_bus{};
    in_bus.numChannels = 2;
    in_bus.channelBuffers32 = audio.in;
    AudioBusBuffers out_bus{};
    out_bus.numChannels = 2;
    out_bus.channelBuffers32 = audio.out;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = SAMPLE_RATE;
    context.tempo = TEMPO;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(BLOCK);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.processContext = &context;
    audio.start([&] {
        benchmark::DoNotOptimize(processor->vtbl->process(processor, &data));
        context.continousTimeSamples += BLOCK;
        context.projectTimeMusic += BLOCK * TEMPO / 60.0 / SAMPLE_RATE;
    });
    main_thread_loop(state, audio,
                     [&](const std::vector<std::uint8_t>& bytes) { return instance->load_state(bytes).has_value(); });
    audio.stop_and_count(state);
    host::release(processor);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("state_load_while_playing/clap", state_load_while_playing_clap)
        ->Iterations(3000)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("state_load_while_playing/vst3", state_load_while_playing_vst3)
        ->Iterations(3000)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    return true;
}();

}  // namespace
