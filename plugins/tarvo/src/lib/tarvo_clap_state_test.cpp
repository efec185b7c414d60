// Saved state through the built .clap, as only a CLAP host sees it: what the host is told of a
// load, by hosts that behave differently. The bytes, round trips and hostile blobs are the same
// in both formats (tarvo_binary_test.cpp).
#include <tarvo/shell/testing/tarvo_binary_testing.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using tarvo::testing::DEFAULT_STATE_JSON;
using tarvo::testing::param_id;
using tarvo::testing::state_blob;

std::unique_ptr<host::PluginInstance> create() { return tarvo::testing::create_instance(); }

// The sound after such a load is in tarvo_binary_test.cpp; here, what a CLAP host is told.
TEST(TarvoClapState, LoadWhileActiveAsksTheHostToRescanValuesAndKeepsTheLatency) {
    auto p = create();
    ASSERT_TRUE(p->activate(48000.0, 1, 512).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    p->host().clear_calls();
    ASSERT_TRUE(
        p->load_state(state_blob(R"({"params":{"depth":{"f32":0.0},"low_cut":{"f32":0.0}},"fields":{}})")).has_value());
    ASSERT_FALSE(p->host().calls().param_rescans.empty());
    EXPECT_TRUE(p->host().calls().param_rescans.back() & clap_abi::param_rescan_values);
    EXPECT_EQ(p->host().calls().latency_changes, 0) << "same rate, same latency";
}

}  // namespace

// Opening a saved project. One host counts a rescan made inside its own load call as an edit
// and would open the project modified; another insists on a values rescan after a load that
// changed values; a third never answers request_callback and runs only timers; the attentive
// one does both. All are satisfied: the rescan comes from the main-thread callback or the
// timer after load has returned, whichever comes first, once, and only when a value changed.
TEST(TarvoClapState, OpeningAProjectLeavesItUnmodifiedAndStillTellsTheHostOfNewValues) {
    using namespace std::chrono_literals;
    const auto stored = state_blob(R"({"params":{"depth":{"f32":30.0},"rate":{"string":"1-16"}},"fields":{}})");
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
            ASSERT_TRUE(p->load_state(state_blob(DEFAULT_STATE_JSON)).has_value());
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
            // Qtractor's rescan ran inside the timer's own callback, where the timer must not go.
            EXPECT_EQ(p->host().registered_timer_count(), profile.answers_callbacks ? 0u : 1u);

            p->host().clear_calls();
            ASSERT_TRUE(p->load_state(stored).has_value());
            p->idle_for(150ms);
            EXPECT_TRUE(p->host().calls().param_rescans.empty()) << "the same values again";
            EXPECT_FALSE(p->host().project_modified());
            EXPECT_EQ(p->host().registered_timer_count(), 0u) << "released by the next call outside the timer";
            EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{});
        }
    }
}
