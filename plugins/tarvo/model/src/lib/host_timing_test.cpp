/*
 * Checks the host classification against names real hosts give and against near misses, and checks
 * that position_is_output follows from it. On Auto the position is the output's only for a known
 * host, while Input and Output force their answer for every host. Every timing also round-trips
 * through its id, and ids compare exactly.
 */
#include <tarvo/model/host_timing.hpp>

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

// The names real hosts give, and near misses that must stay on the input's position.
TEST(HostTiming, AutoKnowsArdourMixbusAndQtractorByTheirNames) {
    struct Case {
        std::string_view name;
        KnownHost expected;
    };
    // "Ardour\0" keeps its trailing NUL in a 7-byte view; the prefix still matches, so the extra
    // byte does not stop recognition. "Ardou" is one byte short of the prefix, and "Ardour Mixbus"
    // shows that Mixbus wins over Ardour.
    const Case cases[] = {
        {"Ardour", KnownHost::Ardour},
        {"ardour", KnownHost::Ardour},
        {"Ardour 8.4", KnownHost::Ardour},
        {"ARDOUR", KnownHost::Ardour},
        {"Mixbus", KnownHost::Mixbus},
        {"Harrison Mixbus 32C", KnownHost::Mixbus},
        {"Ardour Mixbus", KnownHost::Mixbus},
        {"qtractorClapPlugin", KnownHost::Qtractor},
        {"Qtractor", KnownHost::Qtractor},
        {"", KnownHost::Other},
        {"Ardou", KnownHost::Other},
        {"Not Ardour", KnownHost::Other},
        {"REAPER", KnownHost::Other},
        {"Bitwig Studio", KnownHost::Other},
        {"Cubase", KnownHost::Other},
        {"tarvo-host", KnownHost::Other},
        {std::string_view("Ardour\0", 7), KnownHost::Ardour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(known_host(c.name), c.expected);
        // On Auto, any recognised host reads the position as the output's and only Other reads it
        // as the input's.
        const bool output = c.expected != KnownHost::Other;
        EXPECT_EQ(position_is_output(HostTiming::Auto, known_host(c.name)), output);
        EXPECT_FALSE(position_is_output(HostTiming::Input, known_host(c.name)));
        EXPECT_TRUE(position_is_output(HostTiming::Output, known_host(c.name)));
        // A name exists exactly for the known hosts, so an empty name matches Other.
        EXPECT_EQ(known_host_name(c.expected).empty(), !output);
    }
}

TEST(HostTiming, IdsAndLabelsRoundTripAndUnknownIdsAreNothing) {
    for (const HostTiming t : {HostTiming::Auto, HostTiming::Input, HostTiming::Output}) {
        // Going from id to timing and back must give each enumerator again, which holds only while
        // the table order follows the enum.
        EXPECT_EQ(host_timing_from_id(host_timing_id(t)), t);
        EXPECT_FALSE(host_timing_label(t).empty());
    }
    EXPECT_EQ(host_timing_id(HostTiming::Auto), "auto");
    EXPECT_EQ(host_timing_id(HostTiming::Output), "output");
    EXPECT_EQ(host_timing_label(HostTiming::Input), "INPUT");
    // Near misses: wrong case, the label instead of the id, a prefix and a trailing space all give
    // nullopt.
    for (const std::string_view unknown : {"", "Auto", "OUTPUT", "out", "input "})
        EXPECT_EQ(host_timing_from_id(unknown), std::nullopt) << unknown;
}

}  // namespace
}  // namespace tarvo
