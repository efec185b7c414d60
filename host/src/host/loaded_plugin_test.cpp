// LoadedPlugin over the two probes, which mirror each other: a gain from 0 to 2 (default 1) and a
// mode of four steps. On the face's scale both formats must give the same numbers, while each
// format's own instance sees its own terms: CLAP's value in the range, VST3's normalised value.
#include <host/loaded_plugin.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Parameter ids the probes expose; the tests use 99 as an id that neither lists.
constexpr std::uint32_t GAIN = 10;
constexpr std::uint32_t MODE = 20;

// For VST3 the plug-in is found by the text of the first class id the module lists, for CLAP by a
// fixed id; failures are reported with EXPECT and give nullptr, so the caller's ASSERT_NE stops
// the test.
std::unique_ptr<LoadedPlugin> open_probe(PluginFormat format) {
    std::string name = "tarvo.test.probe";
    if (format == PluginFormat::vst3) {
        const auto module = Vst3Module::load(TARVO_VST3_PROBE_BUNDLE);
        EXPECT_TRUE(module.has_value()) << module.error();
        if (!module) return nullptr;
        name = uid_text((*module)->classes().value().front().class_id);
    }
    auto plugin = LoadedPlugin::open(
        format, format == PluginFormat::clap ? TARVO_PROBE_PLUGIN_PATH : TARVO_VST3_PROBE_BUNDLE, name);
    EXPECT_TRUE(plugin.has_value()) << plugin.error();
    return plugin ? std::move(*plugin) : nullptr;
}

class LoadedPluginProbe : public ::testing::TestWithParam<PluginFormat> {};

TEST_P(LoadedPluginProbe, ParametersAreStepsOrPositionsWhateverTheFormatsOwnTerms) {
    const auto p = open_probe(GetParam());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->format(), GetParam());
    EXPECT_EQ(p->clap() != nullptr, GetParam() == PluginFormat::clap);
    EXPECT_EQ(p->vst3() != nullptr, GetParam() == PluginFormat::vst3);
    const auto params = p->params().value();
    ASSERT_GE(params.size(), 2u);
    EXPECT_EQ(params[0].id, GAIN);
    EXPECT_EQ(params[0].name, "Gain");
    EXPECT_FALSE(params[0].is_stepped());
    EXPECT_EQ(params[0].default_value, 0.5) << "1 of 0 .. 2";
    EXPECT_EQ(params[1].id, MODE);
    EXPECT_EQ(params[1].step_count, 3u);
    EXPECT_EQ(params[1].max_value(), 3.0);
    EXPECT_EQ(params[1].default_value, 0.0);

    // Gain at its default reads 0.5 on the face in both formats.
    EXPECT_EQ(p->param_value(GAIN).value(), 0.5);
    EXPECT_EQ(p->value_to_text(MODE, 2.0).value(), "Hot");
    EXPECT_EQ(p->text_to_value(MODE, "Warm").value(), 1.0);
    // A face value of 0.25 is 0.5 in gain's own range of 0..2, so its text starts with 0.50.
    EXPECT_EQ(p->value_to_text(GAIN, 0.25).value().substr(0, 4), "0.50");
    EXPECT_EQ(p->text_to_value(GAIN, "1.5").value(), 0.75);
    EXPECT_FALSE(p->param_value(99).has_value());
    EXPECT_FALSE(p->value_to_text(99, 0.0).has_value());
    EXPECT_FALSE(p->text_to_value(99, "1").has_value());

    // A flush outside processing, in either format; each instance holds the value in its terms.
    const Event events[] = {make_param_value_event(0, GAIN, 0.25), make_param_value_event(0, MODE, 2.0)};
    // The plug-in was never activated, so VST3 goes through the temporary activate and start in
    // flush_params; the next line checks that it was undone.
    ASSERT_TRUE(p->flush_params(events).has_value());
    EXPECT_FALSE(p->is_active()) << "put back as it was";
    EXPECT_EQ(p->param_value(GAIN).value(), 0.25);
    EXPECT_EQ(p->param_value(MODE).value(), 2.0);
    // Same face values, different instance terms: CLAP holds 0.5 in 0..2, while VST3 holds 0.25
    // normalised.
    if (p->clap()) {
        EXPECT_EQ(p->clap()->param_value(GAIN).value(), 0.5);
    } else {
        EXPECT_EQ(p->vst3()->param_normalized(GAIN), 0.25);
    }
}

TEST_P(LoadedPluginProbe, ABlocksValueEventsAreOnTheFacesScale) {
    const auto p = open_probe(GetParam());
    ASSERT_NE(p, nullptr);
    // The plug-in must be active and processing before process, and the 16-frame block fits within
    // the 64 maximum.
    ASSERT_TRUE(p->activate(48000.0, 64).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    std::vector<float> left(16, 1.0f), right(16, 1.0f);
    const Event events[] = {make_param_value_event(0, GAIN, 0.25)};
    ProcessBlock block;
    block.frames = 16;
    // Inputs and outputs share the same buffers, so the processed samples land in left.
    block.inputs = {{left, right}};
    block.outputs = {{left, right}};
    block.events = events;
    const auto result = p->process(block);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->status, clap_abi::process_continue);
    EXPECT_FLOAT_EQ(left.back(), 0.5f) << "a quarter of the way to 2";
    EXPECT_EQ(p->param_value(GAIN).value(), 0.25);
    EXPECT_TRUE(p->latency().has_value());
    EXPECT_TRUE(p->tail().has_value());
    // The saved bytes must load back into the same instance.
    const auto saved = p->save_state().value();
    ASSERT_TRUE(p->load_state(saved).has_value());
}

// Each format's error names the missing plug-in, and a VST3 bundle opened as CLAP fails.
TEST(LoadedPlugin, OpeningNamesWhatIsMissing) {
    const auto clap = LoadedPlugin::open(PluginFormat::clap, TARVO_PROBE_PLUGIN_PATH, "no.such.plugin");
    ASSERT_FALSE(clap.has_value());
    EXPECT_NE(clap.error().find("no.such.plugin"), std::string::npos) << clap.error();
    const auto vst3 = LoadedPlugin::open(PluginFormat::vst3, TARVO_VST3_PROBE_BUNDLE, "No Such Plug-in");
    ASSERT_FALSE(vst3.has_value());
    EXPECT_NE(vst3.error().find("No Such Plug-in"), std::string::npos) << vst3.error();
    EXPECT_FALSE(LoadedPlugin::open(PluginFormat::clap, TARVO_VST3_PROBE_BUNDLE, "x").has_value());
    EXPECT_EQ(format_name(PluginFormat::clap), "CLAP");
    EXPECT_EQ(format_name(PluginFormat::vst3), "VST3");
}

// Runs each parameterised test once per format, naming the cases Clap and Vst3.
INSTANTIATE_TEST_SUITE_P(Formats, LoadedPluginProbe, ::testing::Values(PluginFormat::clap, PluginFormat::vst3),
                         [](const auto& info) { return info.param == PluginFormat::clap ? "Clap" : "Vst3"; });

}  // namespace
}  // namespace host
