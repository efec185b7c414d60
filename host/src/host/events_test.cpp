/*
 * Tests that events keep their own bytes and sysex payload, that the input list presents events in
 * stable time order, that the output collector copies events and rejects bad ones, and that
 * transport records are converted to fixed point. The transport case also checks the flags and the
 * default time signature.
 */
#include <host/events.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace host {
namespace {

using clap_abi::clap_event_header_t;
using clap_abi::clap_event_midi_sysex_t;
using clap_abi::clap_event_param_value_t;

TEST(Event, KeepsTheWholeEventAndOnlyViewsItAsTypesItIsLargeEnoughFor) {
    const Event event = make_param_value_event(17, 42, 0.25);

    EXPECT_EQ(event.time(), 17u);
    EXPECT_TRUE(event.is_core(clap_abi::event_param_value));
    EXPECT_EQ(event.header().size, sizeof(clap_event_param_value_t));
    const auto* value = event.as<clap_event_param_value_t>();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->param_id, 42u);
    EXPECT_EQ(value->value, 0.25);
    EXPECT_EQ(value->note_id, -1);

    // A gesture record is smaller than a value record, so as<> must refuse to view it as one.
    clap_abi::clap_event_param_gesture_t gesture{};
    gesture.header = {sizeof(gesture), 0, clap_abi::core_event_space_id, clap_abi::event_param_gesture_begin, 0};
    const Event short_event = Event::of(gesture);
    EXPECT_EQ(short_event.as<clap_event_param_value_t>(), nullptr);
    EXPECT_NE(short_event.as<clap_abi::clap_event_param_gesture_t>(), nullptr);
}

// The sender's sysex buffer dies with the call that delivered it.
TEST(Event, OwnsACopyOfASysexPayloadThatSurvivesTheSenderAndCopies) {
    // Kept outside the inner scope so that the copy outlives both the original event and the
    // sender's buffer.
    std::optional<Event> copy;
    {
        std::vector<std::uint8_t> bytes = {0xF0, 0x7E, 0x01, 0xF7};
        const Event original = make_midi_sysex_event(3, bytes);
        // Zeroing the sender's bytes after building the event would show up in the result if the
        // event only pointed at them.
        bytes.assign(bytes.size(), 0x00);
        copy = original;
    }
    const auto* sysex = copy->as<clap_event_midi_sysex_t>();
    ASSERT_NE(sysex, nullptr);
    ASSERT_EQ(sysex->size, 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(sysex->buffer, sysex->buffer + sysex->size),
              (std::vector<std::uint8_t>{0xF0, 0x7E, 0x01, 0xF7}));
}

TEST(InputEventsView, PresentsEventsInTimeOrderKeepingTheOrderOfSimultaneousOnes) {
    // Each event's param_id names its position in the input, so the order read back reveals the
    // sort.
    const std::vector<Event> events = {make_param_value_event(5, 1, 0.0), make_param_value_event(0, 2, 0.0),
                                       make_param_value_event(5, 3, 0.0), make_param_value_event(2, 4, 0.0)};
    const InputEventsView view(events);
    const clap_abi::clap_input_events_t* list = view.get();

    ASSERT_EQ(list->size(list), 4u);
    std::vector<clap_abi::clap_id> order;
    for (std::uint32_t i = 0; i < list->size(list); ++i) {
        order.push_back(reinterpret_cast<const clap_event_param_value_t*>(list->get(list, i))->param_id);
    }
    EXPECT_EQ(order, (std::vector<clap_abi::clap_id>{2, 4, 1, 3}));
    // One past the end yields null rather than reading out of range.
    EXPECT_EQ(list->get(list, 4), nullptr);
}

TEST(OutputEventsCollector, CopiesWellFormedEventsAndRefusesMalformedOnes) {
    OutputEventsCollector collector;
    const clap_abi::clap_output_events_t* list = collector.get();

    clap_event_param_value_t event = *make_param_value_event(9, 7, 0.5).as<clap_event_param_value_t>();
    EXPECT_TRUE(list->try_push(list, &event.header));
    // Changing the pushed record after try_push would show up in the taken event if the collector
    // had kept the pointer.
    event.value = 1.0;  // the collector must have taken a copy, not kept the pointer

    // A size of 4 is below the header's own size, so the collector must refuse the event.
    clap_event_header_t truncated{4, 0, clap_abi::core_event_space_id, clap_abi::event_note_on, 0};
    EXPECT_FALSE(list->try_push(list, &truncated));
    EXPECT_FALSE(list->try_push(list, nullptr));

    std::vector<Event> taken = collector.take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].as<clap_event_param_value_t>()->value, 0.5);
    // take() hands over the events and leaves the collector empty.
    EXPECT_TRUE(collector.take().empty());
}

TEST(Transport, ConvertsPositionsToFixedPointAndSetsFlagsFromTheRecord) {
    struct Case {
        Transport transport;
        std::int64_t beats;
        std::int64_t seconds;
        bool playing;
    };
    // None of the cases set the time signature, so the expected 4/4 comes from the record's
    // defaults. The expected values use a factor of 2^31 for both beats and seconds, so 1.0 s
    // becomes 2^31 and 2.5 s becomes 5·2^30.
    const Case cases[] = {
        {{.tempo = 90.0, .song_pos_beats = 1.5, .song_pos_seconds = 1.0, .playing = true},
         3 * (std::int64_t{1} << 30),
         std::int64_t{1} << 31,
         true},
        {{.tempo = 120.0, .song_pos_beats = 0.0, .song_pos_seconds = 0.0, .playing = false}, 0, 0, false},
        {{.tempo = 60.0, .song_pos_beats = -0.25, .song_pos_seconds = 2.5, .playing = true},
         -(std::int64_t{1} << 29),
         5 * (std::int64_t{1} << 30),
         true},
    };
    for (const Case& c : cases) {
        const auto t = to_clap(c.transport, 11);
        EXPECT_EQ(t.header.type, clap_abi::event_transport);
        EXPECT_EQ(t.header.size, sizeof(t));
        EXPECT_EQ(t.header.time, 11u);
        EXPECT_EQ(t.song_pos_beats, c.beats);
        EXPECT_EQ(t.song_pos_seconds, c.seconds);
        EXPECT_EQ(t.tempo, c.transport.tempo);
        EXPECT_EQ((t.flags & clap_abi::transport_is_playing) != 0, c.playing);
        EXPECT_NE(t.flags & clap_abi::transport_has_tempo, 0u);
        EXPECT_EQ(t.tsig_num, 4);
        EXPECT_EQ(t.tsig_denom, 4);
    }
}

}  // namespace
}  // namespace host
