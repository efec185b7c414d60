// Tarvo.vst3 as only a VST3 host sees it: its class in the factory, its buses and arrangements,
// its parameters in VST3's own terms held against the CLAP build's, and its state crossing from
// one format to the other. What both formats share is in tarvo_binary_test.cpp.
#include <tarvo/shell/testing/tarvo_binary_testing.hpp>

#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>
#include <host/vst3_text.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace vst3_abi;
using tarvo::testing::param_id;

// The class id a host stores: fixed once for Tarvo (the framework's tests pin its words).
const Uid TARVO_CLASS = make_uid(0x5262ECDA, 0x2160EC83, 0x2A3E5BD5, 0x55E2F266);

std::unique_ptr<host::Vst3Instance> create() {
    const auto module = tarvo::testing::tarvo_vst3_module();
    if (!module) return nullptr;
    auto instance = host::Vst3Instance::create(module, TARVO_CLASS);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

TEST(TarvoVst3, ClassIsTarvoAsAModulationEffectOfTheProjectVersion) {
    const auto module = tarvo::testing::tarvo_vst3_module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->factory_level(), 3);
    const auto classes = module->classes().value();
    ASSERT_EQ(classes.size(), 1u);
    const auto& info = classes[0];
    EXPECT_TRUE(TARVO_CLASS.matches(info.class_id.bytes));
    EXPECT_EQ(info.info_level, 3) << "names and version in UTF-16, from PClassInfoW";
    EXPECT_EQ(info.category, "Audio Module Class");
    EXPECT_EQ(info.name, "Tarvo");
    EXPECT_EQ(info.vendor, "Kelvane");
    EXPECT_EQ(info.subcategories, (std::vector<std::string>{"Fx", "Modulation"}));
    EXPECT_EQ(info.version, TARVO_PROJECT_VERSION);
    EXPECT_EQ(module->find_component_class("Tarvo").value().class_id, TARVO_CLASS);
}

TEST(TarvoVst3, BusesAreAStereoPairAndANoteInputThatTakeMonoOrStereo) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->has_separate_controller());
    EXPECT_EQ(p->event_bus_count(true), 1);
    EXPECT_EQ(p->event_bus_count(false), 0);
    BusInfo bus{};
    ASSERT_EQ(p->component()->vtbl->getBusInfo(p->component(), kEvent, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(host::utf8_from_utf16(bus.name), "Note Input");
    for (const bool input : {true, false}) {
        const auto buses = p->audio_buses(input);
        ASSERT_EQ(buses.size(), 1u);
        EXPECT_EQ(buses[0].channel_count, 2);
        EXPECT_EQ(buses[0].bus_type, kMain);
    }
    const SpeakerArrangement mono = SpeakerArr::kMono;
    const SpeakerArrangement stereo = SpeakerArr::kStereo;
    EXPECT_FALSE(p->set_bus_arrangements(std::span(&mono, 1), std::span(&stereo, 1)).has_value());
    ASSERT_TRUE(p->set_bus_arrangements(std::span(&mono, 1), std::span(&mono, 1)).has_value());
    EXPECT_EQ(p->audio_buses(true)[0].channel_count, 1);
    EXPECT_EQ(p->audio_buses(false)[0].channel_count, 1);
}

// The parameters in VST3's terms: the step count a stepped parameter's CLAP range gives, its
// default normalised over that range, and the CLAP build's text for its default.
TEST(TarvoVst3, ParametersAreTheClapParametersInVst3Terms) {
    const auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    const auto clap_params = clap->params().value();
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const auto params = p->params().value();
    ASSERT_EQ(clap_params.size(), 14u);
    ASSERT_EQ(params.size(), 14u);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& c = clap_params[i];
        const auto& info = params[i];
        EXPECT_EQ(info.id, c.id) << c.name;
        EXPECT_EQ(info.title, c.name);
        const bool stepped = (c.flags & clap_abi::param_is_stepped) != 0;
        EXPECT_EQ(info.step_count, stepped ? static_cast<std::int32_t>(c.max_value) : 0) << c.name;
        EXPECT_DOUBLE_EQ(info.default_normalized, stepped ? c.default_value / c.max_value : c.default_value) << c.name;
        EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, (c.flags & clap_abi::param_is_bypass) != 0) << c.name;
        EXPECT_NE(info.flags & ParameterInfo::kCanAutomate, 0) << c.name;
        EXPECT_EQ(p->value_to_text(info.id, info.default_normalized).value(),
                  clap->value_to_text(c.id, c.default_value).value())
            << c.name;
        const bool choice =
            info.id == param_id("source") || info.id == param_id("scale") || info.id == param_id("rate");
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, choice) << c.name << ": a choice is shown as its list";
    }
}

// The CLAP build's parameter groups (its module paths) are VST3 units under the root, which
// hosts show as folders.
TEST(TarvoVst3, ParameterGroupsAreUnitsUnderTheRoot) {
    const auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    const auto clap_params = clap->params().value();
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const auto units = p->units().value();
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.front().id, kRootUnitId);
    EXPECT_EQ(units.front().parent_id, kNoParentUnitId);
    std::map<UnitID, std::string> names;
    for (std::size_t i = 1; i < units.size(); ++i) {
        EXPECT_EQ(units[i].parent_id, kRootUnitId) << units[i].name;
        EXPECT_NE(units[i].id, kRootUnitId) << units[i].name;
        EXPECT_TRUE(names.emplace(units[i].id, units[i].name).second) << "unit ids are unique: " << units[i].id;
    }
    std::set<std::string> groups;
    const auto params = p->params().value();
    ASSERT_EQ(params.size(), clap_params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::string module = clap_params[i].module;
        if (!module.empty()) groups.insert(module);
        if (module.empty()) {
            EXPECT_EQ(params[i].unit_id, kRootUnitId) << params[i].title;
        } else {
            ASSERT_TRUE(names.contains(params[i].unit_id)) << params[i].title;
            EXPECT_EQ(names.at(params[i].unit_id), module) << params[i].title;
        }
    }
    EXPECT_FALSE(groups.empty());
    EXPECT_EQ(names.size(), groups.size()) << "one unit per group, none empty";
}

// A project moves between formats: the CLAP build's bytes load into the VST3 build, which
// saves them unchanged, and the VST3 build's bytes load back into the CLAP build.
TEST(TarvoVst3, StateBytesCrossBetweenTheFormatsBothWays) {
    const auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.123),
                                  host::make_param_value_event(0, param_id("rate"), 7.0),
                                  host::make_param_value_event(0, param_id("snap"), 1.0)};
    ASSERT_TRUE(clap->flush_params(events).has_value());
    const auto clap_bytes = clap->save_state().value();

    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->load_state(clap_bytes, 5).has_value());
    EXPECT_EQ(p->save_state(3).value(), clap_bytes);
    EXPECT_DOUBLE_EQ(p->param_normalized(param_id("depth")), clap->param_value(param_id("depth")).value());

    const auto other = tarvo::testing::create_instance();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->load_state(p->save_state().value()).has_value());
    EXPECT_EQ(other->save_state().value(), clap_bytes);
}

// A host learns at setupProcessing what it can run the plug-in at, and offers another setup
// when refused: a setup activation would refuse is refused there, and the setup accepted before
// stays, as the latency for its rate shows before and after activation.
TEST(TarvoVst3, SetupProcessingRefusesWhatActivationWouldAndKeepsTheSetupBefore) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->setup_processing(48000.0, 512).has_value());
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Setup {
        double rate;
        std::int32_t frames;
        std::int32_t size;
        const char* why;
    };
    const Setup refused[] = {
        {1234.5678, 4096, kSample32, "a rate the engine does not run at"},
        {7999.0, 4096, kSample32, "just below the lowest rate"},
        {768001.0, 4096, kSample32, "just above the highest rate"},
        {1e300, 4096, kSample32, "beyond any float"},
        {0.0, 4096, kSample32, "no rate"},
        {-48000.0, 4096, kSample32, "a negative rate"},
        {nan, 4096, kSample32, "not a number"},
        {inf, 4096, kSample32, "an infinite rate"},
        {44100.0, 0, kSample32, "blocks of nothing"},
        {44100.0, -1, kSample32, "a negative block"},
        {44100.0, 4096, kSample64, "doubles"},
    };
    for (const Setup& s : refused) {
        const auto r = p->setup_processing(s.rate, s.frames, kRealtime, s.size);
        ASSERT_FALSE(r.has_value()) << s.why;
        EXPECT_NE(r.error().find("(kResultFalse)"), std::string::npos) << s.why << ": " << r.error();
    }
    // Hosts may read the latency before they activate (and keep it): it is 48 kHz's already.
    EXPECT_EQ(p->latency(), 3224u) << "48 kHz's, before activation";
    ASSERT_TRUE(p->activate().has_value());
    EXPECT_EQ(p->latency(), 3224u) << "48 kHz's";
    p->deactivate();

    // What is accepted activates, at both ends of the range and in every process mode.
    struct Accepted {
        double rate;
        std::int32_t mode;
    };
    for (const Accepted a : {Accepted{8000.0, kRealtime}, Accepted{768000.0, kOffline}, Accepted{44100.0, kPrefetch}}) {
        ASSERT_TRUE(p->setup_processing(a.rate, 4096, a.mode).has_value()) << a.rate;
        EXPECT_TRUE(p->activate().has_value()) << a.rate;
        p->deactivate();
    }
    EXPECT_FALSE(p->setup_processing(1234.5678, 4096).has_value());
    ASSERT_TRUE(p->activate().has_value());
    EXPECT_EQ(p->latency(), 2961u) << "44.1 kHz's, accepted last";
}

// A host that hands over a longer block than it set up (512 here) hears exactly what a host
// that keeps to its promise hears: the block plays in pieces of 512, as that host's blocks.
TEST(TarvoVst3, ABlockLongerThanTheSetupSoundsAsTheSetupsBlocks) {
    constexpr std::int32_t frames = 3 * 512 + 1;
    std::vector<float> input(frames);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(0.0115f * static_cast<float>(i));
    const auto render = [&](std::initializer_list<std::int32_t> blocks) {
        const auto p = create();
        EXPECT_NE(p, nullptr);
        std::vector<float> left = input, right = input;
        if (!p || !p->activate(48000.0, 512).has_value() || !p->start_processing().has_value()) return left;
        std::int32_t at = 0;
        for (const std::int32_t length : blocks) {
            float* channels[] = {left.data() + at, right.data() + at};
            AudioBusBuffers bus{};
            bus.numChannels = 2;
            bus.channelBuffers32 = channels;
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numSamples = length;
            data.numInputs = data.numOutputs = 1;
            data.inputs = data.outputs = &bus;
            EXPECT_EQ(p->audio_processor()->vtbl->process(p->audio_processor(), &data), kResultOk) << length;
            at += length;
        }
        return left;
    };
    const std::vector<float> kept = render({512, 512, 512, 1});
    const std::vector<float> long_block = render({frames});
    EXPECT_EQ(long_block, kept);
    EXPECT_NE(kept, input) << "Tarvo processed it";
}

// The values a host sets on the controller while nothing processes (a generic editor, undo,
// a snapshot, the bypass switch): each is reported as set (a step for a stepped parameter),
// its text is the CLAP build's for the value, the saved state holds it, and the first block
// plays it.
TEST(TarvoVst3, ValuesAHostSetsWhileNothingProcessesAreReportedSavedAndPlayed) {
    const auto p = create();
    ASSERT_NE(p, nullptr);
    const ParamID bypass = param_id("bypass");
    ASSERT_TRUE(p->set_param_normalized(bypass, 1.0).has_value());
    EXPECT_EQ(p->param_normalized(bypass), 1.0);
    EXPECT_EQ(p->value_to_text(bypass, p->param_normalized(bypass)).value(), "On");

    const auto params = p->params().value();
    ASSERT_EQ(params.size(), 14u);
    std::vector<double> expected;
    for (const auto& info : params) {
        // Away from the default, between two steps of a stepped parameter.
        const double told = info.default_normalized < 0.5 ? 0.8 + 0.1 / (info.step_count + 1) : 0.2;
        const double steps = info.step_count;
        expected.push_back(info.step_count > 0 ? std::round(told * steps) / steps : told);
        ASSERT_TRUE(p->set_param_normalized(info.id, told).has_value()) << info.title;
    }
    const auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    ASSERT_TRUE(clap->load_state(p->save_state().value()).has_value());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& info = params[i];
        const double shown = p->param_normalized(info.id);
        EXPECT_EQ(shown, expected[i]) << info.title;
        const double max = info.step_count > 0 ? info.step_count : 1.0;
        const double clap_value = clap->param_value(info.id).value();
        EXPECT_NEAR(clap_value, expected[i] * max, 1e-6) << info.title << ": the saved state holds the value";
        EXPECT_EQ(p->value_to_text(info.id, shown).value(), clap->value_to_text(info.id, clap_value).value())
            << info.title;
    }

    // The first block plays what was set: bypassed from its first frame, the input delayed by
    // the latency and nothing else.
    const auto q = create();
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->set_param_normalized(bypass, 1.0).has_value());
    ASSERT_TRUE(q->activate(48000.0, 512).has_value());
    ASSERT_TRUE(q->start_processing().has_value());
    const std::uint32_t latency = q->latency();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(latency + 2048);
    for (float& s : input) s = noise(rng);
    std::vector<float> left(input.size()), right(input.size());
    for (std::size_t done = 0; done < input.size(); done += 512) {
        const std::size_t frames = std::min<std::size_t>(512, input.size() - done);
        host::ProcessBlock block;
        block.frames = static_cast<std::uint32_t>(frames);
        block.inputs = {
            {std::span<const float>(input.data() + done, frames), std::span<const float>(input.data() + done, frames)}};
        block.outputs = {{std::span<float>(left.data() + done, frames), std::span<float>(right.data() + done, frames)}};
        ASSERT_TRUE(q->process(block).has_value());
    }
    for (std::size_t i = 0; i < input.size(); ++i) {
        const float dry = i < latency ? 0.0f : input[i - latency];
        ASSERT_EQ(left[i], dry) << "frame " << i;
        ASSERT_EQ(right[i], dry) << "frame " << i;
    }
}

}  // namespace
