// Tarvo.vst3 through the built bundle, beside Tarvo.clap: the same plug-in in both formats, so
// its class, its parameters (ids equal to the CLAP ids, which users' projects store) and its
// saved bytes must agree with the CLAP build's.
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <plugfw/testing/vst3_test_host.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace plugfw::testing;
using tarvo::testing::param_id;

IPluginFactory* factory() {
    static const Vst3Module module(TARVO_VST3_PATH);
    return module.factory();
}

// The class id a host stores: fixed once for Tarvo (the framework's tests pin its words).
const Uid TARVO_CLASS = make_uid(0x5262ECDA, 0x2160EC83, 0x2A3E5BD5, 0x55E2F266);

struct Instance : Vst3TestInstance {
    Instance() : Vst3TestInstance(factory(), TARVO_CLASS) {}
};

TEST(TarvoVst3, ClassIsTarvoAsAModulationEffectOfTheProjectVersion) {
    IPluginFactory* f = factory();
    ASSERT_NE(f, nullptr);
    auto* f3 = query<IPluginFactory3>(reinterpret_cast<FUnknown*>(f));
    ASSERT_NE(f3, nullptr);
    ASSERT_EQ(f->vtbl->countClasses(f), 1);
    PClassInfoW info{};
    ASSERT_EQ(f3->vtbl->getClassInfoUnicode(f3, 0, &info), kResultOk);
    EXPECT_TRUE(TARVO_CLASS.matches(info.cid));
    EXPECT_EQ(std::string(info.category), "Audio Module Class");
    EXPECT_EQ(narrow(info.name), "Tarvo");
    EXPECT_EQ(narrow(info.vendor), "Kelvane");
    EXPECT_EQ(std::string(info.subCategories), "Fx|Modulation");
    EXPECT_EQ(narrow(info.version), TARVO_PROJECT_VERSION);

    Instance p;
    ASSERT_TRUE(p.ok());
    BusInfo bus{};
    ASSERT_EQ(p.component->vtbl->getBusInfo(p.component, kEvent, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(narrow(bus.name), "Note Input");
}

TEST(TarvoVst3, ParametersAreTheClapParametersWithTheirIds) {
    auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    const auto clap_params = clap->params().value();
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(clap_params.size(), 14u);
    ASSERT_EQ(p.controller->vtbl->getParameterCount(p.controller), 14);
    int bypasses = 0;
    for (int32 i = 0; i < 14; ++i) {
        const auto& c = clap_params[static_cast<std::size_t>(i)];
        ParameterInfo info{};
        ASSERT_EQ(p.controller->vtbl->getParameterInfo(p.controller, i, &info), kResultOk);
        EXPECT_EQ(info.id, c.id) << c.name;
        EXPECT_EQ(narrow(info.title), c.name);
        const bool stepped = (c.flags & clap_abi::param_is_stepped) != 0;
        EXPECT_EQ(info.stepCount, stepped ? static_cast<int32>(c.max_value) : 0) << c.name;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, stepped ? c.default_value / c.max_value : c.default_value)
            << c.name;
        const bool bypass = (c.flags & clap_abi::param_is_bypass) != 0;
        EXPECT_EQ((info.flags & ParameterInfo::kIsBypass) != 0, bypass) << c.name;
        bypasses += bypass ? 1 : 0;
        EXPECT_NE(info.flags & ParameterInfo::kCanAutomate, 0) << c.name;
        // The same text for the same value in both formats.
        String128 text{};
        ASSERT_EQ(p.controller->vtbl->getParamStringByValue(p.controller, info.id, info.defaultNormalizedValue, text),
                  kResultOk);
        EXPECT_EQ(narrow(text), clap->value_to_text(c.id, c.default_value).value()) << c.name;
    }
    EXPECT_EQ(bypasses, 1);
    ParameterInfo rate{};
    for (int32 i = 0; i < 14; ++i) {
        ASSERT_EQ(p.controller->vtbl->getParameterInfo(p.controller, i, &rate), kResultOk);
        if (rate.id == param_id("rate")) break;
    }
    EXPECT_NE(rate.flags & ParameterInfo::kIsList, 0);  // a choice
}

TEST(TarvoVst3, StateBytesAreTheClapBuildsBothWays) {
    auto clap = tarvo::testing::create_instance();
    ASSERT_NE(clap, nullptr);
    Instance p;
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.state(), clap->save_state().value());

    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.123),
                                  host::make_param_value_event(0, param_id("rate"), 7.0),
                                  host::make_param_value_event(0, param_id("snap"), 1.0)};
    ASSERT_TRUE(clap->flush_params(events).has_value());
    const auto clap_bytes = clap->save_state().value();
    MemoryStream in(clap_bytes, 5);
    ASSERT_EQ(p.component->vtbl->setState(p.component, &in.iface), kResultOk);
    EXPECT_EQ(p.state(), clap_bytes);
    EXPECT_DOUBLE_EQ(p.controller->vtbl->getParamNormalized(p.controller, param_id("depth")),
                     clap->param_value(param_id("depth")).value());

    // And back: a state the VST3 build saved loads into the CLAP build as the same values.
    auto other = tarvo::testing::create_instance();
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(other->load_state(p.state()).has_value());
    EXPECT_EQ(other->save_state().value(), clap_bytes);
}

TEST(TarvoVst3, ProcessesABlockInPlaceWithTheHostsTempo) {
    Instance p;
    ASSERT_TRUE(p.ok());
    ASSERT_EQ(p.start(), kResultOk);
    vst3_abi::ProcessContext context{};
    context.state = vst3_abi::ProcessContext::kTempoValid | vst3_abi::ProcessContext::kPlaying |
                    vst3_abi::ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    for (int block = 0; block < 8; ++block) {
        tresult result = kInternalError;
        const auto [left, right] = p.run(nullptr, nullptr, &context, &result);
        ASSERT_EQ(result, kResultOk);
        for (const float v : left) ASSERT_TRUE(std::isfinite(v));
        for (const float v : right) ASSERT_TRUE(std::isfinite(v));
        context.projectTimeMusic += FRAMES * 120.0 / 60.0 / 48000.0;
    }
}

}  // namespace
