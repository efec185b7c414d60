// The framework's VST3 front through the built module: the test plug-in's bundle is loaded as a
// host loads it, and a small host made here on vst3_abi drives it. Channel 0 shows the gain in
// force at each frame and each note-on's velocity at its frame, channel 1 the tempo of the
// piece holding the frame (see test_plugin.cpp).
#include <host/plugin_instance.hpp>
#include <host/plugin_library.hpp>

#include <plugfw/param.hpp>
#include <plugfw/testing/vst3_test_host.hpp>
#include "vst3_class_id.hpp"

#include <vst3_abi/vst3.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vst3_abi;
using namespace plugfw::testing;
const ParamID GAIN = plugfw::clap_param_id("gain");
const ParamID LATENCY = plugfw::clap_param_id("latency");

IPluginFactory* factory() {
    static const Vst3Module module(PLUGFW_TEST_PLUGIN_VST3_PATH);
    return module.factory();
}

// An instance of the test plug-in.
struct Instance : Vst3TestInstance {
    Instance() : Vst3TestInstance(factory(), plugfw::vst3_class_id("plugfw.test-plugin")) {}
};

std::string ascii(const char* text) { return text; }

TEST(Vst3Module, FactoryNamesOneAudioEffectClassWithThePinnedId) {
    IPluginFactory* f = factory();
    ASSERT_NE(f, nullptr);
    PFactoryInfo info{};
    ASSERT_EQ(f->vtbl->getFactoryInfo(f, &info), kResultOk);
    EXPECT_EQ(ascii(info.vendor), "plugfw");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ(f->vtbl->countClasses(f), 1);

    auto* f3 = query<IPluginFactory3>(reinterpret_cast<FUnknown*>(f));
    ASSERT_NE(f3, nullptr);
    PClassInfoW w{};
    ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, 0, &w), kResultOk);
    EXPECT_TRUE(plugfw::vst3_class_id("plugfw.test-plugin").matches(w.cid));
    EXPECT_EQ(ascii(w.category), "Audio Module Class");
    EXPECT_EQ(narrow(w.name), "Framework test plug-in");
    EXPECT_EQ(ascii(w.subCategories), "Fx|Analyzer");
    EXPECT_EQ(narrow(w.version), "1.0.0");
    EXPECT_EQ(narrow(w.vendor), "plugfw");
    EXPECT_EQ(w.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(w.classFlags, 0u);  // one object in one process: not distributable

    PClassInfo2 two{};
    ASSERT_EQ(f3->vtbl->factory2.getClassInfo2(f3, 0, &two), kResultOk);
    EXPECT_EQ(std::memcmp(two.cid, w.cid, sizeof two.cid), 0);
    EXPECT_EQ(ascii(two.subCategories), "Fx|Analyzer");
    EXPECT_EQ(ascii(two.version), "1.0.0");
    EXPECT_EQ(f3->vtbl->factory2.getClassInfo2(f3, 1, &two), kInvalidArgument);

    // Only our class is made, and only through an interface it has.
    void* object = reinterpret_cast<void*>(1);
    const auto other = plugfw::vst3_class_id("someone.else");
    EXPECT_NE(f->vtbl->createInstance(f, other.bytes, IComponent::iid.bytes, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    const auto cid = plugfw::vst3_class_id("plugfw.test-plugin");
    EXPECT_EQ(f->vtbl->createInstance(f, cid.bytes, IPluginFactory::iid.bytes, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
}

TEST(Vst3Module, OneObjectServesComponentProcessorAndController) {
    Instance p;
    ASSERT_TRUE(p.ok());
    auto* unknown = reinterpret_cast<FUnknown*>(p.component);
    auto* requirements = query<IProcessContextRequirements>(unknown);
    ASSERT_NE(requirements, nullptr);
    EXPECT_EQ(requirements->vtbl->getProcessContextRequirements(requirements),
              IProcessContextRequirements::kNeedTempo | IProcessContextRequirements::kNeedProjectTimeMusic |
                  IProcessContextRequirements::kNeedTransportState);
    release(requirements);
    // From the controller face back to the component: the same object.
    auto* again = query<IComponent>(reinterpret_cast<FUnknown*>(p.controller));
    EXPECT_EQ(again, p.component);
    release(again);
    EXPECT_EQ(query<IPluginFactory>(unknown), nullptr);

    TUID controller_class{};
    EXPECT_EQ(p.component->vtbl->getControllerClassId(p.component, controller_class), kResultFalse);
    EXPECT_EQ(p.controller->vtbl->createView(p.controller, "editor"), nullptr);
}

TEST(Vst3Module, BusesFollowTheLayoutsAndRefuseOthers) {
    Instance p;
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.component->vtbl->getBusCount(p.component, kAudio, kInput), 1);
    EXPECT_EQ(p.component->vtbl->getBusCount(p.component, kAudio, kOutput), 1);
    EXPECT_EQ(p.component->vtbl->getBusCount(p.component, kEvent, kInput), 1);
    EXPECT_EQ(p.component->vtbl->getBusCount(p.component, kEvent, kOutput), 0);
    BusInfo bus{};
    ASSERT_EQ(p.component->vtbl->getBusInfo(p.component, kEvent, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(narrow(bus.name), "Notes");
    ASSERT_EQ(p.component->vtbl->getBusInfo(p.component, kAudio, kOutput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);
    EXPECT_EQ(bus.busType, kMain);

    struct Proposal {
        SpeakerArrangement in, out;
        tresult result;
        int32 channels;  // what the buses have afterwards
    };
    const Proposal proposals[] = {
        {SpeakerArr::kMono, SpeakerArr::kMono, kResultTrue, 1},
        {SpeakerArr::kStereo, SpeakerArr::kStereo, kResultTrue, 2},
        {SpeakerArr::kMono, SpeakerArr::kStereo, kResultFalse, 2},
        {kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, kSpeakerL | kSpeakerR | kSpeakerLs | kSpeakerRs, kResultFalse,
         2},
        {SpeakerArr::kMono, SpeakerArr::kMono, kResultTrue, 1},
    };
    for (Proposal pr : proposals) {
        EXPECT_EQ(p.processor->vtbl->setBusArrangements(p.processor, &pr.in, 1, &pr.out, 1), pr.result);
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(p.processor->vtbl->getBusArrangement(p.processor, kOutput, 0, &arrangement), kResultOk);
        EXPECT_EQ(arrangement, pr.channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo);
        ASSERT_EQ(p.component->vtbl->getBusInfo(p.component, kAudio, kInput, 0, &bus), kResultOk);
        EXPECT_EQ(bus.channelCount, pr.channels);
    }
}

TEST(Vst3Module, RefusesWhatTheAbiForbids) {
    Instance p;
    ASSERT_TRUE(p.ok());
    tresult result = kResultOk;
    p.run(nullptr, nullptr, nullptr, &result);
    EXPECT_EQ(result, kNotInitialized);  // not active yet
    EXPECT_EQ(p.processor->vtbl->canProcessSampleSize(p.processor, kSample32), kResultTrue);
    EXPECT_EQ(p.processor->vtbl->canProcessSampleSize(p.processor, kSample64), kResultFalse);
    ProcessSetup doubles{kRealtime, kSample64, FRAMES, 48000.0};
    EXPECT_EQ(p.processor->vtbl->setupProcessing(p.processor, &doubles), kResultFalse);
    ASSERT_EQ(p.start(), kResultOk);
    SpeakerArrangement mono = SpeakerArr::kMono;
    EXPECT_EQ(p.processor->vtbl->setBusArrangements(p.processor, &mono, 1, &mono, 1), kResultFalse);  // active
    EXPECT_EQ(p.processor->vtbl->process(p.processor, nullptr), kInvalidArgument);
    // A block longer than setupProcessing promised would overrun the plug-in's buffers.
    std::vector<float> left(FRAMES + 1), right(FRAMES + 1);
    float* channels[2] = {left.data(), right.data()};
    AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = FRAMES + 1;
    data.numInputs = data.numOutputs = 1;
    data.inputs = data.outputs = &bus;
    EXPECT_EQ(p.processor->vtbl->process(p.processor, &data), kInvalidArgument);
    data.symbolicSampleSize = kSample64;
    data.numSamples = FRAMES;
    EXPECT_EQ(p.processor->vtbl->process(p.processor, &data), kInvalidArgument);
}

TEST(Vst3Module, ParameterPointsLandOnTheirFramesInTimeOrderAcrossQueues) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.start(), kResultOk);
    // Gain is 0 .. 2, so normalized 0.25 is 0.5. The latency queue comes first and its points
    // interleave with the gain's: a front that took the queues one after the other would cut
    // the block out of order.
    Changes changes;
    changes.queues.emplace_back(LATENCY, std::vector<std::pair<int32, double>>{{8, 0.0}, {30, 0.0}});
    changes.queues.emplace_back(GAIN, std::vector<std::pair<int32, double>>{{0, 0.25}, {16, 0.5}, {40, 0.0}});
    const auto [left, right] = p.run(&changes, nullptr, nullptr);
    for (int32 i = 0; i < FRAMES; ++i) {
        const float expected = i < 16 ? 0.5f : i < 40 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], expected) << "frame " << i;
    }
    // The last point stays in force, and the controller shows it.
    EXPECT_DOUBLE_EQ(p.controller->vtbl->getParamNormalized(p.controller, GAIN), 0.0);
}

TEST(Vst3Module, AFlushWithoutFramesTakesTheChangesAndTouchesNoAudio) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.start(), kResultOk);
    Changes changes;
    changes.queues.emplace_back(GAIN, std::vector<std::pair<int32, double>>{{0, 0.125}, {0, 0.375}});
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.inputParameterChanges = &changes.iface;
    ASSERT_EQ(p.processor->vtbl->process(p.processor, &data), kResultOk);
    EXPECT_DOUBLE_EQ(p.controller->vtbl->getParamNormalized(p.controller, GAIN), 0.375);
    const auto [left, right] = p.run(nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(left.front(), 0.75f);
}

TEST(Vst3Module, AMonoArrangementProcessesOneChannelInPlaceOfSeparateBuffers) {
    Instance p;
    ASSERT_TRUE(p.ok());
    SpeakerArrangement mono = SpeakerArr::kMono;
    ASSERT_EQ(p.processor->vtbl->setBusArrangements(p.processor, &mono, 1, &mono, 1), kResultTrue);
    ASSERT_EQ(p.start(), kResultOk);
    Changes changes;
    changes.queues.emplace_back(GAIN, std::vector<std::pair<int32, double>>{{32, 0.25}});
    std::vector<float> input(FRAMES, 1.0f), output(FRAMES, 9.0f);
    float* in_channels[1] = {input.data()};
    float* out_channels[1] = {output.data()};
    AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 1;
    in.channelBuffers32 = in_channels;
    out.channelBuffers32 = out_channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = FRAMES;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.inputParameterChanges = &changes.iface;
    ASSERT_EQ(p.processor->vtbl->process(p.processor, &data), kResultOk);
    for (int32 i = 0; i < FRAMES; ++i)
        EXPECT_FLOAT_EQ(output[static_cast<std::size_t>(i)], i < 32 ? 1.0f : 0.5f) << "frame " << i;
    EXPECT_EQ(input, std::vector<float>(FRAMES, 1.0f));  // the host's input stays its own
}

TEST(Vst3Module, ReactivationReportsTheLatencyTheStateAsksFor) {
    Instance p;
    ASSERT_TRUE(p.ok());
    MemoryStream in(std::vector<std::uint8_t>{'1', ' ', '3', '2'});
    ASSERT_EQ(p.component->vtbl->setState(p.component, &in.iface), kResultOk);  // inactive: no restart needed
    EXPECT_EQ(p.processor->vtbl->getLatencySamples(p.processor), 0u);
    ASSERT_EQ(p.start(), kResultOk);
    EXPECT_EQ(p.processor->vtbl->getLatencySamples(p.processor), 32u);
    ASSERT_EQ(p.processor->vtbl->setProcessing(p.processor, 0), kResultOk);
    ASSERT_EQ(p.component->vtbl->setActive(p.component, 0), kResultOk);
    ProcessSetup setup{kOffline, kSample32, FRAMES, 96000.0};
    ASSERT_EQ(p.processor->vtbl->setupProcessing(p.processor, &setup), kResultOk);
    ASSERT_EQ(p.component->vtbl->setActive(p.component, 1), kResultOk);
    EXPECT_EQ(p.processor->vtbl->getLatencySamples(p.processor), 32u);
}

TEST(Vst3Module, NotesPlayAtTheirOffsetsOnTheEventBusOnly) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.start(), kResultOk);
    Events events;
    events.events = {note_on(0, 10, 40, 0.5f), note_on(1, 12, 40, 0.25f), note_on(0, 20, 200, 0.25f),
                     note_on(0, 33, 41, 0.75f)};
    Changes changes;  // a cut between the notes keeps each at its frame
    changes.queues.emplace_back(GAIN, std::vector<std::pair<int32, double>>{{16, 0.5}});
    const auto [left, right] = p.run(&changes, &events, nullptr);
    for (int32 i = 0; i < FRAMES; ++i) {
        const float expected = 1.0f + (i == 10 ? 0.5f : i == 33 ? 0.75f : 0.0f);
        EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(i)], expected) << "frame " << i;
    }
}

TEST(Vst3Module, TempoReachesThePluginOnlyWhenTheHostSaysItIsValid) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.start(), kResultOk);
    struct Row {
        uint32 state;
        float tempo;
    };
    const Row rows[] = {
        {vst3_abi::ProcessContext::kTempoValid | vst3_abi::ProcessContext::kPlaying, 132.0f},
        {vst3_abi::ProcessContext::kPlaying, 0.0f},
    };
    for (const Row& row : rows) {
        vst3_abi::ProcessContext context{};
        context.state = row.state;
        context.sampleRate = 48000.0;
        context.tempo = 132.0;
        const auto [left, right] = p.run(nullptr, nullptr, &context);
        EXPECT_FLOAT_EQ(right.front(), row.tempo);
        EXPECT_FLOAT_EQ(right.back(), row.tempo);
    }
}

TEST(Vst3Module, StateBytesAreTheClapStateBytes) {
    const auto library = host::PluginLibrary::load(PLUGFW_TEST_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto clap = host::PluginInstance::create(*library, "plugfw.test-plugin");
    ASSERT_TRUE(clap.has_value()) << clap.error();
    const std::string text = "0.500000 12";
    const std::vector<std::uint8_t> saved(text.begin(), text.end());
    ASSERT_TRUE((*clap)->load_state(saved).has_value());
    const auto clap_bytes = (*clap)->save_state();
    ASSERT_TRUE(clap_bytes.has_value());

    Instance p;
    ASSERT_TRUE(p.ok());
    EXPECT_NE(p.state(), *clap_bytes);  // the defaults differ from the loaded state
    MemoryStream in(saved, 1);          // one byte a read
    ASSERT_EQ(p.component->vtbl->setState(p.component, &in.iface), kResultOk);
    EXPECT_EQ(p.state(), *clap_bytes);
    EXPECT_DOUBLE_EQ(p.controller->vtbl->getParamNormalized(p.controller, GAIN), 0.25);
    // Single component: the controller's copy of the state changes nothing.
    MemoryStream defaults(std::vector<std::uint8_t>{'1', ' ', '0'});
    EXPECT_EQ(p.controller->vtbl->setComponentState(p.controller, &defaults.iface), kResultOk);
    EXPECT_EQ(p.state(), *clap_bytes);
}

TEST(Vst3Module, ALoadTellsTheHostWhatChangedAndNothingElse) {
    Instance p;
    ASSERT_TRUE(p.ok());
    Handler handler;
    ASSERT_EQ(p.controller->vtbl->setComponentHandler(p.controller, &handler.iface), kResultOk);
    ASSERT_EQ(p.start(), kResultOk);
    EXPECT_EQ(p.processor->vtbl->getLatencySamples(p.processor), 0u);
    struct Load {
        std::string state;
        tresult result;
        std::vector<int32> restarts;
        uint32 latency;
    };
    const Load loads[] = {
        {"1.000000 0", kResultOk, {}, 0},                     // the values it has
        {"0.500000 0", kResultOk, {kParamValuesChanged}, 0},  // a value
        {"0.500000 12", kResultOk, {kParamValuesChanged | kLatencyChanged}, 12},
        {"0.500000 12", kResultOk, {}, 12},
        {"not a state", kResultFalse, {}, 12},
        {"throw", kResultFalse, {}, 12},  // the plug-in's exception stays inside
    };
    for (const Load& load : loads) {
        handler.restarts.clear();
        MemoryStream in(std::vector<std::uint8_t>(load.state.begin(), load.state.end()));
        EXPECT_EQ(p.component->vtbl->setState(p.component, &in.iface), load.result) << load.state;
        EXPECT_EQ(handler.restarts, load.restarts) << load.state;
        EXPECT_EQ(p.processor->vtbl->getLatencySamples(p.processor), load.latency) << load.state;
    }
    ASSERT_EQ(p.controller->vtbl->setComponentHandler(p.controller, nullptr), kResultOk);
}

TEST(Vst3Module, ParametersShowTheirInfoValuesAndTexts) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.controller->vtbl->getParameterCount(p.controller), 2);
    struct Expected {
        ParamID id;
        std::string title, units;
        int32 steps;
        double default_normalized;
    };
    const Expected expected[] = {{GAIN, "Gain", "x", 0, 0.5}, {LATENCY, "Latency", "", 4800, 0.0}};
    for (int32 i = 0; i < 2; ++i) {
        const Expected& e = expected[i];
        ParameterInfo info{};
        ASSERT_EQ(p.controller->vtbl->getParameterInfo(p.controller, i, &info), kResultOk);
        EXPECT_EQ(info.id, e.id);
        EXPECT_EQ(narrow(info.title), e.title);
        EXPECT_EQ(narrow(info.units), e.units);
        EXPECT_EQ(info.stepCount, e.steps);
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, e.default_normalized);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        EXPECT_DOUBLE_EQ(p.controller->vtbl->getParamNormalized(p.controller, e.id), e.default_normalized);
    }
    ParameterInfo info{};
    EXPECT_EQ(p.controller->vtbl->getParameterInfo(p.controller, 2, &info), kInvalidArgument);

    // Normalized and plain through the Param: a step is index / step count.
    struct Value {
        ParamID id;
        double normalized, plain;
    };
    const Value values[] = {{GAIN, 0.25, 0.5}, {GAIN, 1.0, 2.0}, {LATENCY, 0.5, 2400.0}, {LATENCY, 1.0, 4800.0}};
    for (const Value& v : values) {
        EXPECT_DOUBLE_EQ(p.controller->vtbl->normalizedParamToPlain(p.controller, v.id, v.normalized), v.plain);
        EXPECT_DOUBLE_EQ(p.controller->vtbl->plainParamToNormalized(p.controller, v.id, v.plain), v.normalized);
    }

    // Texts are the Param's own, both ways.
    static constexpr plugfw::ParamSpec gain_spec = plugfw::ParamSpec::linear("gain", "Gain", 0.0f, 2.0f, 1.0f, " x");
    const plugfw::Param gain(gain_spec);
    String128 text{};
    ASSERT_EQ(p.controller->vtbl->getParamStringByValue(p.controller, GAIN, 0.25, text), kResultOk);
    EXPECT_EQ(narrow(text), gain.host_value_to_text(0.25));
    ParamValue back = -1.0;
    ASSERT_EQ(p.controller->vtbl->getParamValueByString(p.controller, GAIN, text, &back), kResultOk);
    EXPECT_NEAR(back, 0.25, 1e-6);
    ASSERT_EQ(p.controller->vtbl->getParamStringByValue(p.controller, LATENCY, 0.5, text), kResultOk);
    EXPECT_EQ(narrow(text), "2400");
    std::u16string typed = u"12";
    ASSERT_EQ(p.controller->vtbl->getParamValueByString(p.controller, LATENCY, typed.data(), &back), kResultOk);
    EXPECT_DOUBLE_EQ(back, 12.0 / 4800.0);
    typed = u"loud";
    EXPECT_EQ(p.controller->vtbl->getParamValueByString(p.controller, GAIN, typed.data(), &back), kResultFalse);
    EXPECT_EQ(p.controller->vtbl->getParamStringByValue(p.controller, 1234, 0.5, text), kInvalidArgument);
}

}  // namespace
