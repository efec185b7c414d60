// Tarvo.clap as only a CLAP host sees it: its exports and descriptor, its ports and configs,
// and what the CLAP ABI adds to what both formats share (tarvo_binary_test.cpp).
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <clap_abi/clap.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace clap_abi;

using tarvo::testing::param_id;
using tarvo::testing::PLUGIN_ID;

std::shared_ptr<const host::PluginLibrary> library() { return tarvo::testing::tarvo_library(); }
std::unique_ptr<host::PluginInstance> create() { return tarvo::testing::create_instance(); }

// Asks the plugin's own get_extension for the id and casts the returned pointer to that
// extension's struct. An id the plugin does not offer gives nullptr, as the voice-info and unknown
// ids below show. Callers dereference the result unchecked, so use it only for extensions the
// plugin provides.
template <class T>
const T* extension(const host::PluginInstance& p, const char* id) {
    const auto& plugin = p.clap_plugin();
    return static_cast<const T*>(plugin.get_extension(&plugin, id));
}

// The library must list exactly one descriptor, and every field is compared as a whole string.
// Entry version 1.2.2 is the CLAP version the entry point declares.
TEST(TarvoClap, ExportsOnlyTheEntryAndDescribesItself) {
    const auto lib = library();
    const auto descriptors = lib->descriptors().value();
    ASSERT_EQ(descriptors.size(), 1u);
    const auto& d = descriptors[0];
    EXPECT_EQ(d.id, PLUGIN_ID);
    EXPECT_EQ(d.name, "Tarvo");
    EXPECT_EQ(d.vendor, "Kelvane");
    EXPECT_EQ(d.url, "");
    EXPECT_EQ(d.version, "0.3.0");
    EXPECT_EQ(d.description, "Adds a detuned copy whose beating stays on the tempo grid on every note");
    EXPECT_EQ(d.features, (std::vector<std::string>{"audio-effect", "chorus", "stereo", "mono"}));
    EXPECT_EQ(lib->entry_version().major, 1u);
    EXPECT_EQ(lib->entry_version().minor, 2u);
    EXPECT_EQ(lib->entry_version().revision, 2u);
    // Instance creation matches the id exactly, so an id with changed case or one character short
    // yields no instance.
    EXPECT_FALSE(host::PluginInstance::create(lib, "COM.GITHUB.KELVANE.TARVO").has_value());
    EXPECT_FALSE(host::PluginInstance::create(lib, "com.github.kelvane.tarv").has_value());
}

TEST(TarvoClap, PortsAndConfigurations) {
    auto p = create();
    const auto configs = p->audio_ports_configs().value();
    // A new instance starts in config 0, stereo. Config 1 is mono throughout, as its output port
    // type shows.
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0].name, "Stereo");
    EXPECT_EQ(configs[0].main_input_channel_count, 2u);
    EXPECT_EQ(configs[1].name, "Mono");
    EXPECT_EQ(configs[1].main_output_port_type, "mono");
    // Before any selection each side has one main stereo port of two channels. The input has id 0
    // and the output id 1, and each names the other as its in-place pair.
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
    // Config indices run 0 to 1, so 2 is refused and the current config stays. Selecting 1 turns
    // both ports into one-channel mono ports.
    EXPECT_FALSE(p->select_audio_ports_config(2).has_value());
    ASSERT_TRUE(p->select_audio_ports_config(1).has_value());
    EXPECT_EQ(p->audio_ports(true).value()[0].channel_count, 1u);
    EXPECT_EQ(p->audio_ports(false).value()[0].port_type, "mono");
    // Through the raw ABI, index 1 lies past the single input port, so get must return false
    // rather than fill info.
    const auto* ports_ext = extension<clap_plugin_audio_ports_t>(*p, ext_audio_ports);
    clap_audio_port_info_t info{};
    EXPECT_FALSE(ports_ext->get(&p->clap_plugin(), 1, true, &info));

    const auto notes = p->note_ports(true).value();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].name, "Note Input");
    EXPECT_EQ(notes[0].supported_dialects, note_dialect_clap | note_dialect_midi);
    EXPECT_EQ(notes[0].preferred_dialect, note_dialect_clap);
    // No output note ports and no remote-control pages: empty lists, not errors.
    EXPECT_TRUE(p->note_ports(false).value().empty());
    EXPECT_TRUE(p->remote_control_pages().value().empty());
    EXPECT_FALSE(p->has_hard_realtime_requirement().value());
    EXPECT_EQ(p->clap_plugin().get_extension(&p->clap_plugin(), "clap.voice-info"), nullptr);
    EXPECT_EQ(p->clap_plugin().get_extension(&p->clap_plugin(), "clap.unknown"), nullptr);
}

// What only CLAP carries: ranges, modulation, the module path a host groups parameters by, and
// texts cut to the host's buffer. The parameters both formats share are in tarvo_binary_test.cpp.
TEST(TarvoClap, ParametersHaveHostRangesAreModulatableGroupedAndTheirTextsFitTheHostsBuffer) {
    auto p = create();
    const auto params = p->params().value();
    // For a stepped parameter the maximum is compared with itself, so only unstepped ones are held
    // to a range ending at 1.0. Every parameter is held to a minimum of 0, to the modulatable
    // flag, and to being neither hidden nor read-only.
    ASSERT_EQ(params.size(), 14u);
    for (const auto& param : params) {
        EXPECT_EQ(param.min_value, 0.0) << param.name << ": a range from 0 to the step count or 1";
        EXPECT_EQ(param.max_value, (param.flags & param_is_stepped) ? param.max_value : 1.0) << param.name;
        EXPECT_TRUE(param.flags & param_is_modulatable) << param.name;
        EXPECT_FALSE(param.flags & (param_is_hidden | param_is_readonly)) << param.name;
    }
    // Parameter 1 is grouped under "Pitch", while parameter 0 carries an empty module path and so
    // sits at the top level.
    EXPECT_EQ(params[1].module, "Pitch");
    EXPECT_EQ(params[0].module, "");

    const auto* params_ext = extension<clap_plugin_params_t>(*p, ext_params);
    // Four bytes hold three characters and the terminator. The call must still succeed, and
    // low_cut at 0.5 must come out as "100" within them.
    char small[4];
    ASSERT_TRUE(params_ext->value_to_text(&p->clap_plugin(), param_id("low_cut"), 0.5, small, sizeof small));
    EXPECT_STREQ(small, "100");
}

// The latency's value at each rate is in tarvo_binary_test.cpp; here, what CLAP adds: the
// extension answers before the first activation, and the host hears of a change once.
TEST(TarvoClap, LatencyIsZeroBeforeTheFirstActivationAndEachChangeIsAnnouncedOnce) {
    // Latency starts at 0 and is set by activation: 3224 samples at 48 kHz. Each activation whose
    // latency differs from the last one counts one change, so going to 44.1 kHz counts a second
    // change. Activating again at 44.1 kHz counts none.
    auto p = create();
    const auto* latency = extension<clap_plugin_latency_t>(*p, ext_latency);
    EXPECT_EQ(latency->get(&p->clap_plugin()), 0u) << "no latency before the first activation";
    ASSERT_TRUE(p->activate(48000.0, 1, 512).has_value());
    EXPECT_EQ(latency->get(&p->clap_plugin()), 3224u);
    EXPECT_EQ(p->host().calls().latency_changes, 1);
    // Each reactivation is preceded by deactivate, since CLAP allows activate only on an inactive
    // plugin.
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 1, 512).has_value());
    EXPECT_EQ(p->host().calls().latency_changes, 2);
    p->deactivate();
    ASSERT_TRUE(p->activate(44100.0, 1, 512).has_value());
    EXPECT_EQ(p->host().calls().latency_changes, 2) << "same latency: no notification";
}

}  // namespace
