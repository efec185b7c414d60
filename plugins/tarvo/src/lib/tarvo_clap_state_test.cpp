// Saved state through the built plug-in: exact bytes, round trips, hostile blobs.
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

namespace {

using tarvo::testing::param_id;

std::unique_ptr<host::PluginInstance> create() { return tarvo::testing::create_instance(); }

std::vector<std::uint8_t> blob(std::string_view json, std::uint64_t claimed) {
    // Sized once and filled in place: with insert() at the end of an 8-byte vector,
    // GCC 12 at -O3 sees a copy past its end that cannot happen (-Warray-bounds).
    std::vector<std::uint8_t> out(8 + json.size());
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    std::copy(json.begin(), json.end(), out.begin() + 8);
    return out;
}
std::vector<std::uint8_t> blob(std::string_view json) { return blob(json, json.size()); }

std::vector<double> values(host::PluginInstance& p) {
    std::vector<double> out;
    const auto infos = p.params().value();
    for (const auto& info : infos) out.push_back(p.param_value(info.id).value());
    return out;
}

const std::string DEFAULT_JSON =
    R"({"version":"0.2.0","params":{"bends":{"bool":false},"bypass":{"bool":false},"depth":{"f32":70.0},)"
    R"("gate":{"f32":-48.0},"harmonic":{"i32":4},"low_cut":{"f32":100.0},"note":{"i32":29},"output":{"f32":0.0},)"
    R"("phase":{"f32":0.0},"rate":{"string":"1-8"},"scale":{"string":"free"},"snap":{"bool":false},)"
    R"("source":{"string":"audio"},"width":{"f32":0.0}},"fields":{"editor":"{\"size\":[980,716]}"}})";

TEST(TarvoState, DefaultStateHasExactBytesAndIdenticalValuesSaveIdentically) {
    auto p = create();
    const auto saved = p->save_state().value();
    EXPECT_EQ(saved, blob(DEFAULT_JSON));
    EXPECT_EQ(p->save_state(3).value(), saved) << "short writes give the same bytes";
}

TEST(TarvoState, RoundTripIntoAnotherInstanceWithShortReads) {
    auto a = create();
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.123),
                                  host::make_param_value_event(0, param_id("rate"), 7.0),
                                  host::make_param_value_event(0, param_id("note"), 11.0),
                                  host::make_param_value_event(0, param_id("snap"), 1.0),
                                  host::make_param_value_event(0, param_id("low_cut"), 0.3)};
    ASSERT_TRUE(a->flush_params(events).has_value());
    const auto saved = a->save_state().value();
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{0}}) {
        auto b = create();
        ASSERT_TRUE(b->load_state(saved, chunk).has_value()) << chunk;
        EXPECT_EQ(values(*b), values(*a)) << chunk;
        EXPECT_EQ(b->save_state().value(), saved) << "a loaded state saves byte for byte";
    }
}

TEST(TarvoState, BadBlobsFailAndChangeNothing) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {1, 2, 3},
        blob(""),
        blob("{}"),
        blob(R"({"params":{}})"),
        blob(R"({"fields":{}})"),
        blob(R"({"params":{},"fields":{},"params":{}})"),
        blob(R"({"params":{"depth":{"f32":"70"}},"fields":{}})"),
        blob(R"({"params":{"depth":{"f32":null}},"fields":{}})"),  // null is no number: a wrong type
        blob(R"({"params":{"depth":{"f32":1,"i32":2}},"fields":{}})"),
        blob(R"({"params":{"depth":{"float":1}},"fields":{}})"),
        blob(R"({"params":{"harmonic":{"i32":4294967296}},"fields":{}})"),
        blob(R"({"params":{},"fields":{"editor":5}})"),
        blob(R"({"params":{},"fields":{}})", 1ull << 40),  // the prefix claims a terabyte
        blob(R"({"params":{},"fields":{})"),
        blob("{\"params\":{\"x\":{\"string\":\"\xff\"}},\"fields\":{}}"),
        blob(R"({"params":{"a":)" + deep + R"(},"fields":{}})"),
        blob("not json at all"),
    };
    auto p = create();
    const host::Event events[] = {host::make_param_value_event(0, param_id("depth"), 0.5)};
    ASSERT_TRUE(p->flush_params(events).has_value());
    const auto before = values(*p);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_FALSE(p->load_state(bad[i]).has_value()) << "blob " << i;
        EXPECT_EQ(values(*p), before) << "blob " << i;
    }
}

TEST(TarvoState, PartialAndForeignStatesLoadWhatFits) {
    struct Case {
        const char* json;
        const char* param;
        double expected;  // host value after the load
    };
    const Case cases[] = {
        {R"({"params":{"source":{"string":"midi"}},"fields":{}})", "source", 1.0},
        {R"({"params":{"source":{"string":"MIDI"}},"fields":{}})", "source", 0.0},  // a display name is not an id
        {R"({"params":{"source":{"i32":2}},"fields":{}})", "source", 2.0},
        {R"({"params":{"harmonic":{"f32":4.0},"depth":{"f32":10.0}},"fields":{}})", "harmonic", 3.0},
        {R"({"params":{"harmonic":{"f32":4.0},"depth":{"f32":10.0}},"fields":{}})", "depth", 0.1},
        {R"({"params":{"depth":{"f32":250.0}},"fields":{}})", "depth", 1.0},
        {R"({"params":{"note":{"i32":5}},"fields":{}})", "note", 0.0},
        {R"({"extra":1,"params":{"unknown":{"bool":true},"bypass":{"bool":true}},"fields":{"other":"x"}})", "bypass",
         1.0},
        {R"({"version":"9.9.9","params":{"rate":{"string":"1-16t"}},"fields":{"editor":"junk"}})", "rate", 8.0},
    };
    for (const auto& c : cases) {
        auto p = create();
        ASSERT_TRUE(p->load_state(blob(c.json)).has_value()) << c.json;
        EXPECT_NEAR(p->param_value(param_id(c.param)).value(), c.expected, 1e-6) << c.json;
    }
    // Extra bytes after the JSON are not read.
    auto p = create();
    auto extended = blob(R"({"params":{"snap":{"bool":true}},"fields":{}})");
    extended.insert(extended.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e'});
    ASSERT_TRUE(p->load_state(extended).has_value());
    EXPECT_EQ(p->param_value(param_id("snap")).value(), 1.0);
}

TEST(TarvoState, EditorSizeTravelsWithTheState) {
    auto p = create();
    ASSERT_TRUE(p->load_state(blob(R"({"params":{},"fields":{"editor":"{\"size\":[1200,800]}"}})")).has_value());
    const auto saved = p->save_state().value();
    const std::string json(saved.begin() + 8, saved.end());
    EXPECT_NE(json.find(R"("editor":"{\"size\":[1200,800]}")"), std::string::npos) << json;
    ASSERT_TRUE(p->load_state(blob(R"({"params":{},"fields":{}})")).has_value());
    EXPECT_EQ(p->save_state().value(), saved) << "no editor field keeps the size";
}

TEST(TarvoState, LoadWhileActiveRebuildsAndAsksTheHostToRescan) {
    auto p = create();
    ASSERT_TRUE(p->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    p->host().clear_calls();
    ASSERT_TRUE(
        p->load_state(blob(R"({"params":{"depth":{"f32":0.0},"low_cut":{"f32":0.0}},"fields":{}})")).has_value());
    ASSERT_FALSE(p->host().calls().param_rescans.empty());
    EXPECT_TRUE(p->host().calls().param_rescans.back() & clap_abi::param_rescan_values);
    EXPECT_EQ(p->host().calls().latency_changes, 0) << "same rate, same latency";

    // The new values act from the next block: depth 0 gives the delayed input exactly.
    std::vector<float> input(8000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    std::vector<float> left(input.size()), right(input.size());
    for (std::size_t done = 0; done < input.size(); done += 500) {
        host::ProcessBlock piece;
        piece.frames = 500;
        piece.inputs = {
            {std::span<const float>(input).subspan(done, 500), std::span<const float>(input).subspan(done, 500)}};
        piece.outputs = {{std::span<float>(left).subspan(done, 500), std::span<float>(right).subspan(done, 500)}};
        ASSERT_TRUE(p->process(piece).has_value());
    }
    for (std::size_t i = 3224; i < input.size(); ++i) ASSERT_EQ(left[i], input[i - 3224]) << i;
}

}  // namespace

// Opening a saved project. One host counts a rescan made inside its own load call as an edit
// and would open the project modified; another insists on a values rescan after a load that
// changed values; a third never answers request_callback and runs only timers; the attentive
// one does both. All are satisfied: the rescan comes from the main-thread callback or the
// timer after load has returned, whichever comes first, once, and only when a value changed.
TEST(TarvoState, OpeningAProjectLeavesItUnmodifiedAndStillTellsTheHostOfNewValues) {
    using namespace std::chrono_literals;
    const auto stored = blob(R"({"params":{"depth":{"f32":30.0},"rate":{"string":"1-16"}},"fields":{}})");
    for (const host::HostProfile& profile :
         {host::profiles::rescan_in_load_marks_modified, host::profiles::conformance_checker,
          host::profiles::never_answers_callbacks, host::profiles::attentive}) {
        for (const bool active : {false, true}) {
            SCOPED_TRACE(std::string(profile.name) + (active ? ", active" : ", inactive"));
            auto p = create();
            p->set_profile(profile);
            if (active) {
                ASSERT_TRUE(p->activate(48000.0, 1, 512).has_value());
                ASSERT_TRUE(p->start_processing().has_value());
            }
            ASSERT_TRUE(p->load_state(blob(DEFAULT_JSON)).has_value());
            p->idle_for(150ms);
            EXPECT_TRUE(p->host().calls().param_rescans.empty()) << "the defaults change nothing";

            ASSERT_TRUE(p->load_state(stored).has_value());
            p->idle_for(250ms);  // five timer periods of the host's main loop
            EXPECT_NEAR(p->param_value(param_id("depth")).value(), 0.30, 1e-6) << "30 %, normalised";
            EXPECT_FALSE(p->host().project_modified());
            EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});
            const auto rescans = p->host().calls().param_rescans;
            ASSERT_EQ(rescans.size(), 1u);
            EXPECT_TRUE(rescans.front() & clap_abi::param_rescan_values);
            EXPECT_EQ(p->host().registered_timer_count(), 0u) << "no timer once the rescan ran";

            p->host().clear_calls();
            ASSERT_TRUE(p->load_state(stored).has_value());
            p->idle_for(150ms);
            EXPECT_TRUE(p->host().calls().param_rescans.empty()) << "the same values again";
            EXPECT_FALSE(p->host().project_modified());
        }
    }
}
