// The soak's own parts: its command line, its output bound, its saved-state model, the
// thread rules of its host, and that a lockstep run repeats exactly.
#include "options.hpp"
#include "output_bound.hpp"
#include "soak_host.hpp"
#include "soak_run.hpp"
#include "state_blobs.hpp"
#include "watchdog.hpp"

#include <common/dsp/svf.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soak {
namespace {

TEST(SoakOptions, ParsesWhatItPrintsAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{}, true},
        {{"--seed", "42", "--seconds", "2.5", "--lockstep", "--steps", "100"}, true},
        {{"--weight", "state-own=0", "--weight", "process=10", "--call-limit", "0.5"}, true},
        {{"--seed", "-1"}, false},
        {{"--seed"}, false},
        {{"--seconds", "0"}, false},
        {{"--seconds", "nan"}, false},
        {{"--steps", "0"}, false},
        {{"--weight", "no-such-action=1"}, false},
        {{"--weight", "process"}, false},
        {{"--weight", "process=-1"}, false},
        {{"--frobnicate"}, false},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_options(c.args);
        EXPECT_EQ(parsed.has_value(), c.ok) << (c.args.empty() ? "(none)" : c.args[0]);
    }

    // The command a failure prints parses back to the same run.
    const auto o = parse_options(
        std::vector<std::string>{"--seed", "7", "--seconds", "3", "--weight", "reset=0", "--plugin", "/tmp/a b.clap"});
    ASSERT_TRUE(o.has_value());
    Options with_seed = *o;
    const std::string line = repeat_command("tarvo-soak", with_seed, true, 1234);
    EXPECT_EQ(line,
              "tarvo-soak --plugin '/tmp/a b.clap' --seed 7 --seconds 3 --steps 1234 --lockstep --weight reset=0");
    const auto again =
        parse_options(std::vector<std::string>{"--plugin", "/tmp/a b.clap", "--seed", "7", "--seconds", "3", "--steps",
                                               "1234", "--lockstep", "--weight", "reset=0"});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->seed, 7u);
    EXPECT_EQ(again->steps, 1234u);
    EXPECT_TRUE(again->lockstep);
    EXPECT_EQ(again->weights(), with_seed.weights());
}

// The sums of |impulse response| the bound uses must cover the plug-in's own crossover
// at every corner and rate it can be set to; if the crossover changes, so must the bound.
TEST(SoakOutputBound, FilterSumsCoverTheCrossover) {
    auto sum = [](const common::dsp::SvfCoefficients& c, float fs) {
        common::dsp::SvfState s[2];
        double total = 0.0;
        for (int i = 0; i < static_cast<int>(fs); ++i) {
            const float x = i == 0 ? 1.0f : 0.0f;
            total += std::fabs(common::dsp::svf_tick(c, s[1], common::dsp::svf_tick(c, s[0], x)));
        }
        return total;
    };
    for (const float fs : {8000.0f, 44100.0f, 192000.0f}) {
        for (const float cut : {20.0f, 100.0f, 400.0f}) {
            const common::dsp::Crossover x = common::dsp::design_crossover(cut, fs);
            ASSERT_TRUE(x.active);
            EXPECT_LE(sum(x.low, fs), OutputBound::LOW_PASS_SUM) << fs << " Hz, cut " << cut;
            EXPECT_LE(sum(x.high, fs), OutputBound::HIGH_PASS_SUM) << fs << " Hz, cut " << cut;
        }
    }
    EXPECT_NEAR(OutputBound::factor(12.0), 29.2, 0.1);
}

TEST(SoakOutputBound, PeakWindowForgetsBlocksOnceTheyLeaveIt) {
    PeakWindow w;
    w.reset(100);
    w.push(0.5f, 60);
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.1f, 30);
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.0f, 60);  // the 0.5 block ended 90 frames ago: still within 100
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.0f, 11);  // now 101 frames ago
    EXPECT_EQ(w.peak(), 0.1f);
    w.push(0.0f, 100);
    EXPECT_EQ(w.peak(), 0.0f);
    w.push(2.0f, 1);
    EXPECT_EQ(w.peak(), 2.0f);
}

TEST(SoakStateModel, ReadsAndWritesTheSavedShapeExactly) {
    const std::string json =
        R"({"version":"0.2.0","params":{"a":{"f32":70.0},"b":{"i32":-4},"c":{"bool":true},"d":{"string":"1-8"},)"
        R"("e":{"f32":1e-45}},"fields":{"editor":"{\"size\":[980,716]}"}})";
    const Blob blob = blob_of_json(json);
    const auto model = parse_saved(blob);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->params.at("a"), R"({"f32":70.0})");
    EXPECT_EQ(model->params.at("e"), R"({"f32":1e-45})");
    EXPECT_EQ(model->fields.at("editor"), R"({"size":[980,716]})");
    EXPECT_EQ(blob_of(*model), blob);

    for (const std::string& bad :
         {json.substr(0, json.size() - 1), std::string(R"({"version":"","params":{"a":{"f32":null}},"fields":{}})"),
          std::string(R"({"version":"","params":{"a":[1]},"fields":{}})"),
          std::string(R"({"version":"","params":{"a":{"f32":1.0},"a":{"f32":1.0}},"fields":{}})")})
        EXPECT_FALSE(parse_saved(blob_of_json(bad)).has_value()) << bad;
    EXPECT_FALSE(parse_saved(blob_of_json(json, json.size() + 1)).has_value());

    EXPECT_EQ(f32_text(70.0f), "70.0");
    EXPECT_EQ(f32_text(0.1f), "0.1");
    EXPECT_EQ(f32_text(-0.0f), "-0.0");
    EXPECT_EQ(f32_text(1e30f), "1e+30");
}

TEST(SoakHostRules, CallbacksOnTheWrongThreadAreReported) {
    struct Case {
        const char* extension;
        bool as_audio;
        bool activating;
        bool allowed;
    };
    const Case cases[] = {
        {"clap.latency", false, true, true}, {"clap.latency", false, false, false}, {"clap.latency", true, true, false},
        {"clap.tail", true, false, true},    {"clap.tail", false, false, false},    {"clap.params", false, false, true},
        {"clap.params", true, false, false}, {"clap.state", false, false, true},    {"clap.state", true, false, false},
    };
    for (const Case& c : cases) {
        Failures failures;
        SoakHost host(failures);
        const auto* h = host.clap_host();
        const void* ext = h->get_extension(h, c.extension);
        ASSERT_NE(ext, nullptr) << c.extension;
        std::optional<SoakHost::AudioRole> role;
        std::optional<SoakHost::Activating> activating;
        if (c.as_audio) role.emplace(host);
        if (c.activating) activating.emplace(host);
        const std::string id = c.extension;
        if (id == "clap.latency") static_cast<const clap_abi::clap_host_latency_t*>(ext)->changed(h);
        if (id == "clap.tail") static_cast<const clap_abi::clap_host_tail_t*>(ext)->changed(h);
        if (id == "clap.params")
            static_cast<const clap_abi::clap_host_params_t*>(ext)->rescan(h, clap_abi::param_rescan_values);
        if (id == "clap.state") static_cast<const clap_abi::clap_host_state_t*>(ext)->mark_dirty(h);
        EXPECT_EQ(failures.failed(), !c.allowed)
            << c.extension << (c.as_audio ? " on the audio thread" : " on the main thread");
    }

    // A thread that is neither is never the main thread.
    Failures failures;
    SoakHost host(failures);
    const auto* h = host.clap_host();
    const auto* state = static_cast<const clap_abi::clap_host_state_t*>(h->get_extension(h, "clap.state"));
    std::thread([&] { state->mark_dirty(h); }).join();
    EXPECT_TRUE(failures.failed());
    EXPECT_NE(failures.message().find("neither"), std::string::npos) << failures.message();
}

TEST(SoakWatchdogDeathTest, AnOverdueCallEndsTheRunAndSaysWhichItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Watchdog watchdog(std::chrono::milliseconds(50), [](const std::string& what) {
                std::fprintf(stderr, "%s\n", what.c_str());
                std::_Exit(3);
            });
            { const Watchdog::Call quick(watchdog, "a quick call"); }
            const Watchdog::Call slow(watchdog, "a slow call");
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        ::testing::ExitedWithCode(3), "a slow call has not returned");
}

// Everything in a lockstep run follows from the seed, so two runs give the same digest of
// all the plug-in returned. (Whether the checks held is for the soak runs of CI to say.)
TEST(SoakLockstep, RepeatsExactlyFromItsSeed) {
    Options o;
    o.plugin_path = TARVO_CLAP_PATH;
    o.seed = 20240611;
    o.seed_given = true;
    o.lockstep = true;
    o.steps = 1500;
    o.seconds = 600.0;
    const RunResult first = run_soak(o, "tarvo-soak");
    const RunResult second = run_soak(o, "tarvo-soak");
    EXPECT_EQ(first.steps, second.steps);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(first.failure, second.failure);
    o.seed += 1;
    EXPECT_NE(run_soak(o, "tarvo-soak").digest, first.digest);
}

// The plug-in is always named: with none, or one that does not load, nothing is run.
TEST(SoakLockstep, RunsOnlyThePluginItIsGiven) {
    for (const char* path : {"", "/nonexistent/Tarvo.clap"}) {
        Options o;
        o.plugin_path = path;
        o.seed_given = true;
        o.lockstep = true;
        o.steps = 10;
        const RunResult r = run_soak(o, "tarvo-soak");
        EXPECT_EQ(r.exit_code, 2) << "'" << path << "'";
        EXPECT_EQ(r.steps, 0u) << "'" << path << "'";
    }
}

}  // namespace
}  // namespace soak
