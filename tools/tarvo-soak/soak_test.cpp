// The soak's own parts: its command line, its output bound, its saved-state model, the
// thread rules of its host (CLAP's extensions and VST3's component handler), and that a
// lockstep run repeats exactly in either format.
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

// Each case is parsed on its own and only success or refusal is checked; a mismatch is tagged with
// the case's first argument.
TEST(SoakOptions, ParsesWhatItPrintsAndRefusesTheRest) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // Refused cases include a negative seed, a missing value, zero or nan seconds, zero steps, an
    // unknown or malformed weight, a negative weight, an unknown flag and an unknown format.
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
        {{"--format", "vst3", "--plugin", "Tarvo.so"}, true},
        {{"--format", "clap"}, true},
        {{"--format", "vst2"}, false},
        {{"--format"}, false},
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
    // The expected line shows the order repeat_command writes in, the path quoted because of its
    // space, and --steps added because lockstep was asked for with 1234 steps.
    const std::string line = repeat_command("tarvo-soak", with_seed, true, 1234);
    EXPECT_EQ(line,
              "tarvo-soak --plugin '/tmp/a b.clap' --seed 7 --seconds 3 --steps 1234 --lockstep --weight reset=0");
    // These are the words a shell would make of that line, quotes removed, and they must give back
    // the same seed, steps, lockstep flag and weights.
    const auto again =
        parse_options(std::vector<std::string>{"--plugin", "/tmp/a b.clap", "--seed", "7", "--seconds", "3", "--steps",
                                               "1234", "--lockstep", "--weight", "reset=0"});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->seed, 7u);
    EXPECT_EQ(again->steps, 1234u);
    EXPECT_TRUE(again->lockstep);
    EXPECT_EQ(again->weights(), with_seed.weights());

    // A format given is repeated; one left to the suffix is left to it again.
    const auto vst3 = parse_options(std::vector<std::string>{"--plugin", "b/Tarvo.so", "--format", "vst3"});
    ASSERT_TRUE(vst3.has_value());
    // The expected line also shows what the parser fills in when nothing is given: seed 0 and 10
    // seconds.
    EXPECT_EQ(repeat_command("tarvo-soak", *vst3, false, 0),
              "tarvo-soak --plugin b/Tarvo.so --format vst3 --seed 0 --seconds 10");
}

TEST(SoakOptions, TheFormatFollowsTheSuffixUnlessGiven) {
    struct Case {
        const char* path;
        const char* format;
        Format expected;
    };
    // A trailing slash still counts as a VST3 bundle; a .so inside a bundle counts as CLAP unless
    // vst3 is given; and a format given always wins over the suffix.
    const Case cases[] = {
        {"build/Tarvo.vst3", "", Format::Vst3},
        {"build/Tarvo.vst3/", "", Format::Vst3},
        {"build/Tarvo.clap", "", Format::Clap},
        {"build/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so", "", Format::Clap},
        {"build/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so", "vst3", Format::Vst3},
        {"build/Tarvo.vst3", "clap", Format::Clap},
    };
    for (const Case& c : cases) {
        Options o;
        o.plugin_path = c.path;
        o.format = c.format;
        EXPECT_EQ(o.plugin_format(), c.expected) << c.path << " " << c.format;
    }
}

// The sums of |impulse response| the bound uses must cover the plug-in's own crossover
// at every corner and rate it can be set to; if the crossover changes, so must the bound.
TEST(SoakOutputBound, FilterSumsCoverTheCrossover) {
    // The same coefficients run through two state-variable stages in series for fs samples, one
    // second of impulse response, and the absolute outputs are summed.
    auto sum = [](const common::dsp::SvfCoefficients& c, float fs) {
        common::dsp::SvfState s[2];
        double total = 0.0;
        for (int i = 0; i < static_cast<int>(fs); ++i) {
            const float x = i == 0 ? 1.0f : 0.0f;
            total += std::fabs(common::dsp::svf_tick(c, s[1], common::dsp::svf_tick(c, s[0], x)));
        }
        return total;
    };
    // Three rates from 8 kHz to 192 kHz, and corners from 20 to 400 Hz at each.
    for (const float fs : {8000.0f, 44100.0f, 192000.0f}) {
        for (const float cut : {20.0f, 100.0f, 400.0f}) {
            const common::dsp::Crossover x = common::dsp::design_crossover(cut, fs);
            ASSERT_TRUE(x.active);
            EXPECT_LE(sum(x.low, fs), OutputBound::LOW_PASS_SUM) << fs << " Hz, cut " << cut;
            EXPECT_LE(sum(x.high, fs), OutputBound::HIGH_PASS_SUM) << fs << " Hz, cut " << cut;
        }
    }
    // Pins factor(12.0) to 29.2 within 0.1, so any change to the factor shows up here.
    EXPECT_NEAR(OutputBound::factor(12.0), 29.2, 0.1);
}

TEST(SoakOutputBound, PeakWindowForgetsBlocksOnceTheyLeaveIt) {
    PeakWindow w;
    // A window of 100 frames; each push gives a block's peak and its length in frames.
    w.reset(100);
    w.push(0.5f, 60);
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.1f, 30);
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.0f, 60);  // the 0.5 block ended 90 frames ago: still within 100
    EXPECT_EQ(w.peak(), 0.5f);
    w.push(0.0f, 11);  // now 101 frames ago
    // The 0.1 block ended 71 frames ago (60 + 11), so it is still inside the window.
    EXPECT_EQ(w.peak(), 0.1f);
    w.push(0.0f, 100);
    // The 0.1 block now ended 171 frames ago, so only the zero blocks remain.
    EXPECT_EQ(w.peak(), 0.0f);
    w.push(2.0f, 1);
    // A new block counts at once, even one frame long.
    EXPECT_EQ(w.peak(), 2.0f);
}

TEST(SoakStateModel, ReadsAndWritesTheSavedShapeExactly) {
    const std::string json =
        R"({"version":"0.2.0","params":{"a":{"f32":70.0},"b":{"i32":-4},"c":{"bool":true},"d":{"string":"1-8"},)"
        R"("e":{"f32":1e-45}},"fields":{"editor":"{\"size\":[980,716]}"}})";
    // The editor field is a JSON string holding JSON; the model must unescape it to its inner
    // text, keep the raw text of each parameter (1e-45 included), and write back the very same
    // bytes.
    const Blob blob = blob_of_json(json);
    const auto model = parse_saved(blob);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(model->params.at("a"), R"({"f32":70.0})");
    EXPECT_EQ(model->params.at("e"), R"({"f32":1e-45})");
    EXPECT_EQ(model->fields.at("editor"), R"({"size":[980,716]})");
    EXPECT_EQ(blob_of(*model), blob);

    // Refused: truncated text, a null value, a value that is not an object, and a duplicated
    // parameter key.
    for (const std::string& bad :
         {json.substr(0, json.size() - 1), std::string(R"({"version":"","params":{"a":{"f32":null}},"fields":{}})"),
          std::string(R"({"version":"","params":{"a":[1]},"fields":{}})"),
          std::string(R"({"version":"","params":{"a":{"f32":1.0},"a":{"f32":1.0}},"fields":{}})")})
        EXPECT_FALSE(parse_saved(blob_of_json(bad)).has_value()) << bad;
    EXPECT_FALSE(parse_saved(blob_of_json(json, json.size() + 1)).has_value());

    // Whole numbers keep ".0", negative zero keeps its sign, and large values use exponent form.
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
    // Latency changes are allowed only on the main thread while activating, tail changes only on
    // the audio thread, and params rescans and state marks only on the main thread.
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
        // The guards are optional, so each case takes only the roles it names and drops them when
        // the iteration ends.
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

    // VST3's component handler: every call belongs to the UI thread, and the restarts count
    // as the CLAP host's callbacks do.
    struct Vst3Case {
        const char* call;
        vst3_abi::int32 flags;
        bool as_audio;
        bool allowed;
        std::uint64_t latency_changes;
        std::uint64_t rescans;
        bool restart;
    };
    // kLatencyChanged counts a latency change and a restart request; kParamValuesChanged counts a
    // rescan without a restart; IO plus titles counts a rescan and a restart. A restart from the
    // audio thread still counts but fails the run, as do performEdit and endEdit there.
    const Vst3Case vst3_cases[] = {
        {"restart", vst3_abi::kLatencyChanged, false, true, 1, 0, true},
        {"restart", vst3_abi::kParamValuesChanged, false, true, 0, 1, false},
        {"restart", vst3_abi::kIoChanged | vst3_abi::kParamTitlesChanged, false, true, 0, 1, true},
        {"restart", vst3_abi::kLatencyChanged, true, false, 1, 0, true},
        {"begin", 0, false, true, 0, 0, false},
        {"perform", 0, true, false, 0, 0, false},
        {"end", 0, true, false, 0, 0, false},
    };
    for (const Vst3Case& c : vst3_cases) {
        Failures failures;
        SoakHost host(failures);
        vst3_abi::IComponentHandler* h = host.vst3_handler();
        std::optional<SoakHost::AudioRole> role;
        if (c.as_audio) role.emplace(host);
        const std::string call = c.call;
        if (call == "restart") h->vtbl->restartComponent(h, c.flags);
        if (call == "begin") h->vtbl->beginEdit(h, 1);
        if (call == "perform") h->vtbl->performEdit(h, 1, 0.5);
        if (call == "end") h->vtbl->endEdit(h, 1);
        EXPECT_EQ(failures.failed(), !c.allowed) << c.call << " " << c.flags;
        EXPECT_EQ(host.counts().latency_changes, c.latency_changes) << c.call << " " << c.flags;
        EXPECT_EQ(host.counts().rescans, c.rescans) << c.call << " " << c.flags;
        EXPECT_EQ(host.take_restart_request(), c.restart) << c.call << " " << c.flags;
    }

    // A thread that is neither is never the main thread.
    Failures failures;
    SoakHost host(failures);
    const auto* h = host.clap_host();
    const auto* state = static_cast<const clap_abi::clap_host_state_t*>(h->get_extension(h, "clap.state"));
    // A fresh thread with no role set; it is joined before the failure is checked.
    std::thread([&] { state->mark_dirty(h); }).join();
    EXPECT_TRUE(failures.failed());
    EXPECT_NE(failures.message().find("neither"), std::string::npos) << failures.message();
}

TEST(SoakWatchdogDeathTest, AnOverdueCallEndsTheRunAndSaysWhichItWas) {
    // The threadsafe style runs the death test in a freshly started copy of the binary, which
    // matters because the watchdog has a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Watchdog watchdog(std::chrono::milliseconds(50), [](const std::string& what) {
                std::fprintf(stderr, "%s\n", what.c_str());
                // Exit code 3, the same one run_soak's watchdog uses.
                std::_Exit(3);
            });
            { const Watchdog::Call quick(watchdog, "a quick call"); }
            const Watchdog::Call slow(watchdog, "a slow call");
            std::this_thread::sleep_for(std::chrono::seconds(5));
        },
        ::testing::ExitedWithCode(3), "a slow call has not returned");
}

// Everything in a lockstep run follows from the seed, so two runs give the same digest of
// all the plug-in returned, through either format. (Whether the checks held is for the soak
// runs of CI to say.)
TEST(SoakLockstep, RepeatsExactlyFromItsSeed) {
    // Both formats must repeat exactly.
    for (const char* path : {TARVO_CLAP_PATH, TARVO_VST3_BUNDLE}) {
        Options o;
        o.plugin_path = path;
        o.seed = 20240611;
        o.seed_given = true;
        o.lockstep = true;
        o.steps = 1500;
        // 600 s is far more than 1500 steps need, so the step limit, not the clock, ends each run.
        o.seconds = 600.0;
        const RunResult first = run_soak(o, "tarvo-soak");
        const RunResult second = run_soak(o, "tarvo-soak");
        EXPECT_EQ(first.steps, second.steps) << path;
        EXPECT_EQ(first.digest, second.digest) << path;
        EXPECT_EQ(first.failure, second.failure) << path;
        // A seed one higher must give a different digest, so the digest does depend on what the
        // seed chose.
        o.seed += 1;
        EXPECT_NE(run_soak(o, "tarvo-soak").digest, first.digest) << path;
    }
}

// The VST3 side's own calls are made and judged: a run made mostly of them, and of the
// layouts and process modes between sessions, holds on the plug-in of this build.
TEST(SoakLockstep, DrivesTheVst3CallsOfItsOwn) {
    Options o;
    o.plugin_path = TARVO_VST3_BUNDLE;
    o.seed = 77;
    o.seed_given = true;
    o.lockstep = true;
    o.steps = 1200;
    o.seconds = 600.0;
    // These weights make the VST3-specific actions and flushes make up most of the run; exit code
    // 0 means every check held, and on failure the message is printed.
    o.weight_changes = {{"format-checks", 200.0}, {"select-config", 50.0}, {"render-mode", 50.0},
                        {"main-flush", 50.0},     {"audio-flush", 100.0},  {"reset", 50.0}};
    const RunResult r = run_soak(o, "tarvo-soak");
    EXPECT_EQ(r.exit_code, 0) << r.failure;
}

// The plug-in is always named: with none, or one that does not load as the format asked
// for, nothing is run.
TEST(SoakLockstep, RunsOnlyThePluginItIsGiven) {
    struct Case {
        const char* path;
        const char* format;
    };
    // An empty path, paths that do not exist, and real builds asked for in the other format.
    const Case cases[] = {{"", ""},
                          {"/nonexistent/Tarvo.clap", ""},
                          {"/nonexistent/Tarvo.vst3", ""},
                          {TARVO_CLAP_PATH, "vst3"},
                          {TARVO_VST3_BUNDLE, "clap"}};
    for (const Case& c : cases) {
        Options o;
        o.plugin_path = c.path;
        o.format = c.format;
        o.seed_given = true;
        o.lockstep = true;
        o.steps = 10;
        const RunResult r = run_soak(o, "tarvo-soak");
        // Each must be refused with exit code 2 before a single step is taken.
        EXPECT_EQ(r.exit_code, 2) << "'" << c.path << "' " << c.format;
        EXPECT_EQ(r.steps, 0u) << "'" << c.path << "' " << c.format;
    }
}

}  // namespace
}  // namespace soak
