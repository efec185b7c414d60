// The whole plug-in through the CLAP ABI, as a host drives it: parameter
// events every block, the framework's event walk, the bridge and the engine.
// Compare the per-frame time with engine_sounding_reese.
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>
#include <test_support/test_signals.hpp>

#include <tarvo/shell/tarvo_plugin.hpp>

#include <plugfw/param.hpp>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

constexpr clap_abi::clap_id param_id(std::string_view id) { return plugfw::clap_param_id(id); }

// One parameter event per block, handed over the ABI as a host's event list would.
struct OneEventList {
    clap_abi::clap_event_param_value_t event{};
    clap_abi::clap_input_events_t list{this, [](const clap_abi::clap_input_events_t*) -> std::uint32_t { return 1; },
                                       [](const clap_abi::clap_input_events_t* l, std::uint32_t) {
                                           return &static_cast<const OneEventList*>(l->ctx)->event.header;
                                       }};
};

void plugin_sounding_reese(benchmark::State& state) {
    using namespace clap_abi;
    const auto block = static_cast<std::uint32_t>(state.range(0));
    auto library = host::PluginLibrary::load(TARVO_CLAP_PATH);
    if (!library) {
        state.SkipWithError(library.error().c_str());
        return;
    }
    auto instance = std::move(*host::PluginInstance::create(*library, tarvo::PLUGIN_ID));
    const host::Event setup[] = {host::make_param_value_event(0, param_id("rate"), 4.0)};  // 1/16: frequent fades
    (void)instance->flush_params(setup);
    (void)instance->activate(48000.0, block, block);
    (void)instance->start_processing();
    const clap_plugin_t& plugin = instance->clap_plugin();

    test_support::BassOscillator osc(test_support::Timbre::Reese, 55.0, 48000.0);
    const auto input = osc.render(48000);
    std::vector<float> in_left(block), in_right(block), out_left(block), out_right(block);
    float* in_channels[2] = {in_left.data(), in_right.data()};
    float* out_channels[2] = {out_left.data(), out_right.data()};
    clap_audio_buffer_t in_buffer{in_channels, nullptr, 2, 0, 0};
    clap_audio_buffer_t out_buffer{out_channels, nullptr, 2, 0, 0};
    clap_event_transport_t transport = host::to_clap(host::Transport{.tempo = 140.0});
    OneEventList events;
    events.event.header = {sizeof(clap_event_param_value_t), 0, core_event_space_id, event_param_value, 0};
    events.event.param_id = param_id("depth");
    clap_output_events_t out_events{nullptr,
                                    [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
    clap_process_t process{0, block, &transport, &in_buffer, &out_buffer, 1, 1, &events.list, &out_events};

    std::size_t position = 0;
    double depth = 0.5;
    auto run_block = [&] {
        // The host re-sends a parameter value every block, as automation does.
        depth = depth > 0.9 ? 0.5 : depth + 0.001;
        events.event.value = depth;
        if (position + block > input.size()) position = 0;
        std::copy_n(input.data() + position, block, in_left.data());
        std::copy_n(input.data() + position, block, in_right.data());
        benchmark::DoNotOptimize(plugin.process(&plugin, &process));
        position += block;
        process.steady_time += block;
        transport.song_pos_beats += static_cast<clap_beattime>(block * 140.0 / 60.0 / 48000.0 * beattime_factor);
    };
    for (int i = 0; i < 48000 / static_cast<int>(block); ++i) run_block();  // get the note sounding
    for (auto _ : state) run_block();
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(plugin_sounding_reese)->Arg(32)->Arg(512)->ArgName("block");

}  // namespace
