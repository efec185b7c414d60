// The whole plug-in through its ABI, as a host drives it: a parameter change every block,
// the framework's event walk, the bridge and the engine. The same plug-in is measured through
// Tarvo.clap and through Tarvo.vst3, with the same settings, input and automation, one beside
// the other for each block size:
//   tarvo_bench --benchmark_filter=plugin_sounding_reese
// The two should cost the same within noise: each format's front only reads its records.
// Compare the per-frame time with engine_sounding_reese.
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>
#include <test_support/test_signals.hpp>

#include <tarvo/shell/tarvo_plugin.hpp>

#include <plugfw/param.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr double SAMPLE_RATE = 48000.0;
constexpr double TEMPO = 140.0;
constexpr double RATE_STEP = 4.0;  // 1/16: frequent fades

constexpr clap_abi::clap_id param_id(std::string_view id) { return plugfw::clap_param_id(id); }

// What both formats play: a Reese bass, and a depth that the host re-sends every block, as
// automation does.
class HostSide {
public:
    explicit HostSide(std::uint32_t block)
        : block_(block),
          input_(test_support::BassOscillator(test_support::Timbre::Reese, 55.0, SAMPLE_RATE).render(48000)),
          in_left_(block),
          in_right_(block),
          out_left_(block),
          out_right_(block) {}

    // Fills the input, moves the automation on, and returns the depth for this block.
    double next_block() {
        depth_ = depth_ > 0.9 ? 0.5 : depth_ + 0.001;
        if (position_ + block_ > input_.size()) position_ = 0;
        std::copy_n(input_.data() + position_, block_, in_left_.data());
        std::copy_n(input_.data() + position_, block_, in_right_.data());
        position_ += block_;
        return depth_;
    }
    double beats_per_block() const { return block_ * TEMPO / 60.0 / SAMPLE_RATE; }
    std::uint32_t block() const { return block_; }

    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};

    void bind() {
        in[0] = in_left_.data();
        in[1] = in_right_.data();
        out[0] = out_left_.data();
        out[1] = out_right_.data();
    }

private:
    std::uint32_t block_;
    std::vector<float> input_;
    std::vector<float> in_left_, in_right_, out_left_, out_right_;
    std::size_t position_ = 0;
    double depth_ = 0.5;
};

void count(benchmark::State& state, const HostSide& host, std::uint32_t block) {
    // What the last block sounded like, so that two formats doing different work show.
    float peak = 0.0f;
    for (const float* channel : host.out)
        for (std::uint32_t i = 0; i < block; ++i) peak = std::max(peak, std::fabs(channel[i]));
    state.counters["out_peak"] = peak;
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / SAMPLE_RATE, benchmark::Counter::kIsRate);
}

// --- CLAP ----------------------------------------------------------------------------------

// One parameter event per block, handed over the ABI as a host's event list would.
struct OneEventList {
    clap_abi::clap_event_param_value_t event{};
    clap_abi::clap_input_events_t list{this, [](const clap_abi::clap_input_events_t*) -> std::uint32_t { return 1; },
                                       [](const clap_abi::clap_input_events_t* l, std::uint32_t) {
                                           return &static_cast<const OneEventList*>(l->ctx)->event.header;
                                       }};
};

void plugin_sounding_reese_clap(benchmark::State& state) {
    using namespace clap_abi;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    auto library = host::PluginLibrary::load(TARVO_CLAP_PATH);
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    auto instance = std::move(*host::PluginInstance::create(*library, tarvo::PLUGIN_ID));
    const host::Event setup[] = {host::make_param_value_event(0, param_id("rate"), RATE_STEP)};
    (void)instance->flush_params(setup);
    (void)instance->activate(SAMPLE_RATE, block, block);
    (void)instance->start_processing();
    const clap_plugin_t& plugin = instance->clap_plugin();

    HostSide host(block);
    host.bind();
    clap_audio_buffer_t in_buffer{host.in, nullptr, 2, 0, 0};
    clap_audio_buffer_t out_buffer{host.out, nullptr, 2, 0, 0};
    clap_event_transport_t transport = host::to_clap(host::Transport{.tempo = TEMPO});
    OneEventList events;
    events.event.header = {sizeof(clap_event_param_value_t), 0, core_event_space_id, event_param_value, 0};
    events.event.param_id = param_id("depth");
    clap_output_events_t out_events{nullptr,
                                    [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t process{0, block, &transport, &in_buffer, &out_buffer, 1, 1, &events.list, &out_events};

    double beats = 0.0;
    auto run_block = [&] {
        events.event.value = host.next_block();
        benchmark::DoNotOptimize(plugin.process(&plugin, &process));
        process.steady_time += block;
        beats += host.beats_per_block();
        transport.song_pos_beats = static_cast<clap_beattime>(beats * beattime_factor);
    };
    for (int i = 0; i < 48000 / static_cast<int>(block); ++i) run_block();  // get the note sounding
    for (auto _ : state) run_block();
    count(state, host, block);
}

// --- VST3 ----------------------------------------------------------------------------------

// One queue of one point at the block's start, as a host's IParameterChanges hands over the
// automation; built once, as a host keeps its lists between blocks.
struct OnePointChanges {
    struct Queue {
        vst3_abi::IParamValueQueue iface;
        OnePointChanges* owner;
    };
    struct Changes {
        vst3_abi::IParameterChanges iface;
        OnePointChanges* owner;
    };
    static OnePointChanges& of_queue(void* self) { return *static_cast<Queue*>(self)->owner; }
    static OnePointChanges& of_changes(void* self) { return *static_cast<Changes*>(self)->owner; }

    static const vst3_abi::IParamValueQueue::Vtbl queue_vtbl;
    static const vst3_abi::IParameterChanges::Vtbl changes_vtbl;

    vst3_abi::ParamID id = 0;
    double value = 0.0;
    Queue queue{{&queue_vtbl}, this};
    Changes changes{{&changes_vtbl}, this};
};

constexpr vst3_abi::FUnknown::Vtbl no_interfaces{[](void*, const vst3_abi::TUID, void** object)
                                                     VST3_ABI_CALL -> vst3_abi::tresult {
                                                         if (object != nullptr) *object = nullptr;
                                                         return vst3_abi::kNoInterface;
                                                     },
                                                 [](void*) VST3_ABI_CALL -> vst3_abi::uint32 { return 1; },
                                                 [](void*) VST3_ABI_CALL -> vst3_abi::uint32 { return 1; }};
const vst3_abi::IParamValueQueue::Vtbl OnePointChanges::queue_vtbl{
    no_interfaces, [](void* self) VST3_ABI_CALL -> vst3_abi::ParamID { return of_queue(self).id; },
    [](void*) VST3_ABI_CALL -> vst3_abi::int32 { return 1; },
    [](void* self, vst3_abi::int32 index, vst3_abi::int32* offset, vst3_abi::ParamValue* value)
        VST3_ABI_CALL -> vst3_abi::tresult {
            if (index != 0) return vst3_abi::kInvalidArgument;
            if (offset != nullptr) *offset = 0;
            if (value != nullptr) *value = of_queue(self).value;
            return vst3_abi::kResultOk;
        },
    [](void*, vst3_abi::int32, vst3_abi::ParamValue, vst3_abi::int32*)
        VST3_ABI_CALL -> vst3_abi::tresult { return vst3_abi::kResultFalse; }};
const vst3_abi::IParameterChanges::Vtbl OnePointChanges::changes_vtbl{
    no_interfaces, [](void*) VST3_ABI_CALL -> vst3_abi::int32 { return 1; },
    [](void* self, vst3_abi::int32 index)
        VST3_ABI_CALL -> vst3_abi::IParamValueQueue* { return index == 0 ? &of_changes(self).queue.iface : nullptr; },
    [](void*, const vst3_abi::ParamID*, vst3_abi::int32*)
        VST3_ABI_CALL -> vst3_abi::IParamValueQueue* { return nullptr; }};

void plugin_sounding_reese_vst3(benchmark::State& state) {
    using namespace vst3_abi;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    auto module = host::Vst3Module::load(TARVO_VST3_BUNDLE);
    if (!module) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    const auto classes = (*module)->classes();
    const auto component = classes ? std::find_if(classes->begin(), classes->end(),
                                                  [](const auto& c) { return c.category == "Audio Module Class"; })
                                   : std::vector<host::Vst3ClassInfo>::const_iterator{};
    if (!classes || component == classes->end()) {
        state.SkipWithError("Tarvo.vst3 offers no audio module class");
        return;
    }
    auto instance = std::move(*host::Vst3Instance::create(*module, component->class_id));
    (void)instance->activate(SAMPLE_RATE, block);
    (void)instance->start_processing();
    // Tarvo is one object: its controller is also its processor, which is called directly
    // below, as the CLAP benchmark calls clap_plugin.process.
    auto* processor = host::query_interface<IAudioProcessor>(instance->edit_controller());
    if (processor == nullptr) {
        state.SkipWithError("Tarvo.vst3's controller is not its processor");
        return;
    }
    double rate_steps = 1.0;
    if (const auto params = instance->params())
        for (const auto& p : *params)
            if (p.id == param_id("rate")) rate_steps = p.step_count;

    HostSide host(block);
    host.bind();
    AudioBusBuffers in_bus{};
    in_bus.numChannels = 2;
    in_bus.channelBuffers32 = host.in;
    AudioBusBuffers out_bus{};
    out_bus.numChannels = 2;
    out_bus.channelBuffers32 = host.out;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                    ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid | ProcessContext::kContTimeValid;
    context.sampleRate = SAMPLE_RATE;
    context.tempo = TEMPO;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    OnePointChanges changes;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = static_cast<int32>(block);
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &in_bus;
    data.outputs = &out_bus;
    data.inputParameterChanges = &changes.changes.iface;
    data.processContext = &context;

    // The same rate as the CLAP side's flush, as the first block's one change.
    changes.id = param_id("rate");
    changes.value = RATE_STEP / rate_steps;
    data.numSamples = 0;
    processor->vtbl->process(processor, &data);
    data.numSamples = static_cast<int32>(block);
    changes.id = param_id("depth");

    auto run_block = [&] {
        changes.value = host.next_block();
        benchmark::DoNotOptimize(processor->vtbl->process(processor, &data));
        context.continousTimeSamples += block;
        context.projectTimeMusic += host.beats_per_block();
    };
    for (int i = 0; i < 48000 / static_cast<int>(block); ++i) run_block();  // get the note sounding
    for (auto _ : state) run_block();
    count(state, host, block);
    host::release(processor);
}

// Each block size with its two formats next to each other.
const bool registered = [] {
    for (const int block : {32, 64, 512}) {
        benchmark::RegisterBenchmark("plugin_sounding_reese/clap", plugin_sounding_reese_clap)
            ->Arg(block)
            ->ArgName("block");
        benchmark::RegisterBenchmark("plugin_sounding_reese/vst3", plugin_sounding_reese_vst3)
            ->Arg(block)
            ->ArgName("block");
    }
    return true;
}();

}  // namespace
