// Tarvo.clap as a host sees it: loaded over the ABI by the project's own host library.
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <clap_abi/clap.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

using namespace clap_abi;

using tarvo::testing::param_id;
using tarvo::testing::PLUGIN_ID;

std::shared_ptr<const host::PluginLibrary> library() { return tarvo::testing::tarvo_library(); }
std::unique_ptr<host::PluginInstance> create() { return tarvo::testing::create_instance(); }

template <class T>
const T* extension(const host::PluginInstance& p, const char* id) {
    const auto& plugin = p.clap_plugin();
    return static_cast<const T*>(plugin.get_extension(&plugin, id));
}

// Runs `input` (one vector per channel) through the plug-in in blocks of the given sizes.
std::vector<std::vector<float>> render(host::PluginInstance& p, const std::vector<std::vector<float>>& input,
                                       const std::vector<std::uint32_t>& block_sizes,
                                       std::span<const host::Event> first_block_events = {},
                                       std::optional<host::Transport> transport = std::nullopt) {
    const std::size_t channels = input.size();
    const std::size_t total = input[0].size();
    std::vector<std::vector<float>> output(channels, std::vector<float>(total));
    std::size_t done = 0;
    std::size_t block = 0;
    while (done < total) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::size_t>(block_sizes[block % block_sizes.size()], total - done));
        std::vector<std::span<const float>> in;
        std::vector<std::span<float>> out;
        for (std::size_t c = 0; c < channels; ++c) {
            in.emplace_back(input[c].data() + done, frames);
            out.emplace_back(output[c].data() + done, frames);
        }
        host::ProcessBlock b;
        b.frames = frames;
        b.inputs = {in};
        b.outputs = {out};
        b.transport = transport;
        if (block == 0) b.events = first_block_events;
        const auto result = p.process(b);
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
        if (transport) transport->song_pos_beats += frames * transport->tempo / 60.0 / 48000.0;
        done += frames;
        ++block;
    }
    return output;
}

TEST(TarvoClap, ExportsOnlyTheEntryAndDescribesItself) {
    const auto lib = library();
    const auto descriptors = lib->descriptors().value();
    ASSERT_EQ(descriptors.size(), 1u);
    const auto& d = descriptors[0];
    EXPECT_EQ(d.id, PLUGIN_ID);
    EXPECT_EQ(d.name, "Tarvo");
    EXPECT_EQ(d.vendor, "Kelvane");
    EXPECT_EQ(d.url, "");
    EXPECT_EQ(d.version, "0.2.0");
    EXPECT_EQ(d.description, "Adds a detuned copy whose beating stays on the tempo grid on every note");
    EXPECT_EQ(d.features, (std::vector<std::string>{"audio-effect", "chorus", "stereo", "mono"}));
    EXPECT_EQ(lib->entry_version().major, 1u);
    EXPECT_EQ(lib->entry_version().minor, 2u);
    EXPECT_EQ(lib->entry_version().revision, 2u);
    EXPECT_FALSE(host::PluginInstance::create(lib, "COM.GITHUB.KELVANE.TARVO").has_value());
    EXPECT_FALSE(host::PluginInstance::create(lib, "com.github.kelvane.tarv").has_value());
}

TEST(TarvoClap, PortsAndConfigurations) {
    auto p = create();
    const auto configs = p->audio_ports_configs().value();
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].name, "Stereo");
    EXPECT_EQ(configs[0].main_input_channel_count, 2u);
    EXPECT_EQ(configs[1].name, "Mono");
    EXPECT_EQ(configs[1].main_output_port_type, "mono");
    for (const bool input : {true, false}) {
        const auto ports = p->audio_ports(input).value();
        ASSERT_EQ(ports.size(), 1u);
        EXPECT_EQ(ports[0].name, input ? "Input" : "Output");
        EXPECT_EQ(ports[0].id, input ? 0u : 1u);
        EXPECT_EQ(ports[0].in_place_pair, input ? 1u : 0u);
        EXPECT_EQ(ports[0].flags & audio_port_is_main, audio_port_is_main);
        EXPECT_EQ(ports[0].channel_count, 2u);
        EXPECT_EQ(ports[0].port_type, "stereo");
    }
    EXPECT_FALSE(p->select_audio_ports_config(2).has_value());
    ASSERT_TRUE(p->select_audio_ports_config(1).has_value());
    EXPECT_EQ(p->audio_ports(true).value()[0].channel_count, 1u);
    EXPECT_EQ(p->audio_ports(false).value()[0].port_type, "mono");
    const auto* ports_ext = extension<clap_plugin_audio_ports_t>(*p, ext_audio_ports);
    clap_audio_port_info_t info{};
    EXPECT_FALSE(ports_ext->get(&p->clap_plugin(), 1, true, &info));

    const auto notes = p->note_ports(true).value();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, "Note Input");
    EXPECT_EQ(notes[0].supported_dialects, note_dialect_clap | note_dialect_midi);
    EXPECT_EQ(notes[0].preferred_dialect, note_dialect_clap);
    EXPECT_TRUE(p->note_ports(false).value().empty());
    EXPECT_TRUE(p->remote_control_pages().value().empty());
    EXPECT_FALSE(p->has_hard_realtime_requirement().value());
    EXPECT_EQ(p->clap_plugin().get_extension(&p->clap_plugin(), "clap.voice-info"), nullptr);
    EXPECT_EQ(p->clap_plugin().get_extension(&p->clap_plugin(), "clap.unknown"), nullptr);
}

TEST(TarvoClap, ParametersOverTheAbi) {
    auto p = create();
    const auto params = p->params().value();
    ASSERT_EQ(params.size(), 14u);
    const char* ids[] = {"source",  "note",  "scale", "bends", "rate", "harmonic", "depth",
                         "low_cut", "width", "phase", "gate",  "snap", "output",   "bypass"};
    for (std::size_t i = 0; i < params.size(); ++i) {
        EXPECT_EQ(params[i].id, param_id(ids[i])) << ids[i];
        EXPECT_TRUE(params[i].flags & param_is_automatable);
        EXPECT_TRUE(params[i].flags & param_is_modulatable);
        EXPECT_FALSE(params[i].flags & (param_is_hidden | param_is_readonly));
        EXPECT_EQ(params[i].min_value, 0.0);
    }
    EXPECT_EQ(params[1].module, "Pitch");
    EXPECT_EQ(params[0].module, "");
    EXPECT_TRUE(params[13].flags & param_is_bypass);
    EXPECT_TRUE(params[5].flags & param_is_stepped);
    EXPECT_FALSE(params[6].flags & param_is_stepped);
    EXPECT_EQ(params[1].max_value, 60.0);
    EXPECT_EQ(params[1].default_value, 17.0);

    EXPECT_EQ(p->value_to_text(param_id("note"), 17.0).value(), "F1");
    EXPECT_EQ(p->value_to_text(param_id("gate"), 0.3).value(), "-48 dB");
    EXPECT_EQ(p->text_to_value(param_id("rate"), "1/16T").value(), 8.0);
    EXPECT_FALSE(p->text_to_value(param_id("rate"), "fast").has_value());
    EXPECT_FALSE(p->value_to_text(12345, 0.0).has_value());
    EXPECT_FALSE(p->param_value(12345).has_value());

    // The text is cut to the host's buffer.
    const auto* params_ext = extension<clap_plugin_params_t>(*p, ext_params);
    char small[4];
    ASSERT_TRUE(params_ext->value_to_text(&p->clap_plugin(), param_id("low_cut"), 0.5, small, sizeof small));
    EXPECT_STREQ(small, "100");

    // Values set by flush are what the host reads back.
    const host::Event events[] = {host::make_param_value_event(0, param_id("harmonic"), 1.0),
                                  host::make_param_value_event(0, param_id("depth"), 0.25)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    EXPECT_EQ(p->param_value(param_id("harmonic")).value(), 1.0);
    EXPECT_EQ(p->param_value(param_id("depth")).value(), 0.25);
}

TEST(TarvoClap, LifecycleLatencyAndTail) {
    auto p = create();
    const auto* latency = extension<clap_plugin_latency_t>(*p, ext_latency);
    EXPECT_EQ(latency->get(&p->clap_plugin()), 0u) << "no latency before the first activation";
    EXPECT_FALSE(p->activate(7999.0, 1, 512).has_value());
    ASSERT_TRUE(p->activate(48000.0, 1, 512).has_value());
    EXPECT_EQ(latency->get(&p->clap_plugin()), 3224u);
    EXPECT_EQ(p->host().calls().latency_changes, 1);
    ASSERT_TRUE(p->start_processing().has_value());
    EXPECT_EQ(p->tail().value(), 0u);
    render(*p, {std::vector<float>(64), std::vector<float>(64)}, {64});
    EXPECT_EQ(p->tail().value(), 0xFFFFFFFFu);

    // Some hosts deactivate without stopping first; the next activation at
    // another rate builds a new engine and reports its latency.
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 1, 512).has_value());
    EXPECT_EQ(latency->get(&p->clap_plugin()), 2961u);
    EXPECT_EQ(p->host().calls().latency_changes, 2);
    EXPECT_FALSE(p->select_audio_ports_config(1).has_value()) << "layouts change only while inactive";
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 1, 512).has_value());
    EXPECT_EQ(p->host().calls().latency_changes, 2) << "same latency: no notification";
    ASSERT_TRUE(p->start_processing().has_value());
    EXPECT_EQ(p->tail().value(), 0u);
}

class ExactDelay : public ::testing::TestWithParam<std::tuple<double, std::uint32_t>> {};

TEST_P(ExactDelay, DepthZeroGivesTheInputDelayedByTheLatency) {
    const auto [rate, channels] = GetParam();
    auto p = create();
    if (channels == 1) {
        ASSERT_TRUE(p->select_audio_ports_config(1).has_value());
    }
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.0),
                                  host::make_param_value_event(0, param_id("low_cut"), 0.0)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    ASSERT_TRUE(p->activate(rate, 1, 4096).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    const std::uint32_t latency = p->latency().value();

    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<std::vector<float>> input(channels, std::vector<float>(latency + 20000));
    for (auto& ch : input)
        for (auto& s : ch) s = noise(rng);
    // Odd block sizes from 1 frame up, with a tempo in every block.
    const auto output = render(*p, input, {1, 7, 512, 333, 4096, 2, 1000}, {}, host::Transport{.tempo = 128.0});
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < input[c].size(); ++i)
            ASSERT_EQ(output[c][i], i < latency ? 0.0f : input[c][i - latency]) << "channel " << c << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P(RatesAndLayouts, ExactDelay,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0), ::testing::Values(1u, 2u)));

TEST(TarvoClap, ProcessesNotesWithTransportAndWritesNoSubnormals) {
    auto p = create();
    const host::Event settings[] = {host::make_param_value_event(0, param_id("source"), 1.0),  // MIDI
                                    host::make_param_value_event(0, param_id("depth"), 1.0)};
    ASSERT_TRUE(p->flush_params(settings).has_value());
    ASSERT_TRUE(p->activate(48000.0, 1, 256).has_value());
    ASSERT_TRUE(p->start_processing().has_value());

    constexpr std::size_t frames = 48000;
    std::vector<float> tone(frames);
    for (std::size_t i = 0; i < frames; ++i) tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 55.0f * i / 48000.0f);
    const host::Event notes[] = {host::make_note_event(event_note_on, 0, 33, 1.0)};
    const auto out = render(*p, {tone, tone}, {256}, notes, host::Transport{.tempo = 120.0});
    double difference = 0.0;
    for (std::size_t i = 10000; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(out[0][i]));
        difference = std::max(difference, double(std::fabs(out[0][i] - tone[i - 3224])));
    }
    EXPECT_GT(difference, 0.05) << "the copy is mixed in";

    // Denormal input through the whole path comes out as zeros, never as subnormals.
    const std::vector<float> tiny(20000, std::numeric_limits<float>::denorm_min());
    const auto quiet = render(*p, {tiny, tiny}, {256});
    for (const auto& ch : quiet)
        for (const float s : ch) ASSERT_FALSE(std::fpclassify(s) == FP_SUBNORMAL);
}

}  // namespace
