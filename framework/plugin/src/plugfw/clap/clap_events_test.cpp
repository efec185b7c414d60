/*
 * Feeds handmade CLAP note and MIDI events through translate_note_event, and transport events
 * through transport_from_clap, then checks what comes out.
 */
#include "clap_events.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plugfw {
namespace {

using namespace clap_abi;

// A note_id of -1 leaves the emitted voice empty, and channel 0 is always used.
clap_event_note_t note_event(std::uint16_t type, std::int16_t key, double velocity,
                             std::uint16_t space = core_event_space_id) {
    clap_event_note_t e{};
    e.header.size = sizeof e;
    e.header.space_id = space;
    e.header.type = type;
    e.key = key;
    e.channel = 0;
    e.note_id = -1;
    e.velocity = velocity;
    return e;
}

// The status byte carries the channel in its low nibble: 0x93 is a note-on on channel 3.
clap_event_midi_t midi_event(std::uint8_t status, std::uint8_t key, std::uint8_t value, std::uint16_t port = 0) {
    clap_event_midi_t e{};
    e.header.size = sizeof e;
    e.header.space_id = core_event_space_id;
    e.header.type = event_midi;
    e.port_index = port;
    e.data[0] = status;
    e.data[1] = key;
    e.data[2] = value;
    return e;
}

// One HeldKeys object persists across feeds, so wildcard releases see the keys pressed earlier.
struct Collected {
    HeldKeys held;
    std::vector<NoteEvent> events;
    template <class E>
    void feed(const E& e, std::uint32_t timing = 0) {
        translate_note_event(e.header, timing, held, [&](const NoteEvent& n) { events.push_back(n); });
    }
};

// Six inputs yield six events, one each, including the zero-velocity note-on and the poly pressure
// message.
TEST(NoteTranslation, ClapAndMidiNotesBecomeNoteEvents) {
    Collected c;
    c.feed(note_event(event_note_on, 40, 0.8), 5);
    c.feed(midi_event(0x93, 45, 127));
    c.feed(midi_event(0x93, 45, 0));  // note-on with velocity 0 is a release
    c.feed(midi_event(0x83, 40, 64));
    c.feed(midi_event(0xA0, 40, 10));  // polyphonic pressure arrives but is not a note change
    c.feed(note_event(event_note_choke, 41, 0.0));
    ASSERT_EQ(c.events.size(), 6u);
    EXPECT_EQ(c.events[0].kind, NoteEvent::Kind::NoteOn);
    EXPECT_EQ(c.events[0].timing, 5u);
    EXPECT_FLOAT_EQ(c.events[0].velocity, 0.8f);
    EXPECT_EQ(c.events[1].kind, NoteEvent::Kind::NoteOn);
    EXPECT_EQ(c.events[1].channel, 3);
    EXPECT_FLOAT_EQ(c.events[1].velocity, 1.0f);
    EXPECT_EQ(c.events[2].kind, NoteEvent::Kind::NoteOff);
    EXPECT_EQ(c.events[3].kind, NoteEvent::Kind::NoteOff);
    EXPECT_EQ(c.events[4].kind, NoteEvent::Kind::PolyPressure);
    EXPECT_EQ(c.events[5].kind, NoteEvent::Kind::Choke);
}

TEST(NoteTranslation, WildcardsAndOutOfRangeKeysNeverBecomeAWrongNote) {
    Collected c;
    // A wildcard key (-1) on a note-on is dropped, since there is no single key to press.
    c.feed(note_event(event_note_on, -1, 1.0));
    // The out-of-range keys here are dropped and never pressed, so nothing is held after these
    // feeds.
    c.feed(note_event(event_note_on, 128, 1.0));
    c.feed(note_event(event_note_off, 300, 1.0));
    c.feed(midi_event(0x90, 200, 100));             // malformed data byte
    c.feed(midi_event(0x90, 40, 100, 1));           // another port
    c.feed(note_event(event_note_on, 40, 1.0, 1));  // another event space
    c.feed(midi_event(0xB0, 7, 100));               // controllers are not notes
    EXPECT_TRUE(c.events.empty());

    // A wildcard note-off releases exactly the keys that are down.
    c.feed(note_event(event_note_on, 36, 1.0));
    c.feed(note_event(event_note_on, 43, 1.0));
    c.feed(note_event(event_note_off, 36, 1.0));
    c.events.clear();
    // Key 36 was released, so 43 is the only key left to release.
    c.feed(note_event(event_note_off, -1, 0.0));
    ASSERT_EQ(c.events.size(), 1u);
    EXPECT_EQ(c.events[0].note, 43);
    EXPECT_EQ(c.events[0].kind, NoteEvent::Kind::NoteOff);
    c.events.clear();
    // The wildcard note-off released 43, so nothing is held and the choke emits nothing.
    c.feed(note_event(event_note_choke, -1, 0.0));
    EXPECT_TRUE(c.events.empty());
}

TEST(TransportTranslation, ReadsOnlyWhatTheFlagsSay) {
    clap_event_transport_t t{};
    t.flags = transport_has_tempo | transport_is_playing | transport_has_seconds_timeline;
    t.tempo = 140.0;
    // The beats are set but not flagged, so they must be ignored.
    t.song_pos_beats = 8 * beattime_factor;
    // 1.5 seconds in CLAP's fixed-point seconds.
    t.song_pos_seconds = 3 * sectime_factor / 2;
    const Transport r = transport_from_clap(&t, 48000.0f);
    EXPECT_EQ(r.tempo, 140.0);
    EXPECT_TRUE(r.playing);
    EXPECT_FALSE(r.position_beats.has_value());
    EXPECT_EQ(r.position_seconds, 1.5);
    EXPECT_EQ(r.sample_rate, 48000.0f);

    const Transport none = transport_from_clap(nullptr, 44100.0f);
    EXPECT_FALSE(none.tempo || none.playing || none.position_beats || none.position_seconds);
}

}  // namespace
}  // namespace plugfw
