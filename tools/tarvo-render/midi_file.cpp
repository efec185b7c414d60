/*
 * Reads and writes Standard MIDI Files. read_midi_file checks the header and walks the chunks,
 * giving each MTrk chunk to read_track through a Reader limited to that chunk's bytes. It then
 * joins the notes and tempos of all tracks and sorts them stably by tick. read_track decodes delta
 * times, running status, meta and system exclusive events, pairing note-offs with open note-ons by
 * channel and key. write_midi_file works the other way: it groups timed events into tracks, orders
 * them within each tick and encodes them with put_quantity and put_big_endian.
 */
#include "midi_file.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>

namespace tarvo_render {
namespace {

constexpr std::uint8_t meta_event = 0xff;
constexpr std::uint8_t sysex_event = 0xf0;
constexpr std::uint8_t sysex_escape = 0xf7;
constexpr std::uint8_t meta_end_of_track = 0x2f;
constexpr std::uint8_t meta_tempo = 0x51;
// A variable-length quantity has at most four bytes, so deltas and lengths stay below 2^28.
constexpr int max_quantity_bytes = 4;
// Four 7-bit groups hold at most 2^28 - 1, so write_midi_file bridges any longer wait in steps of
// this size.
constexpr std::uint64_t max_delta = 0x0fffffff;
constexpr std::uint8_t meta_text = 0x01;

// A cursor over a span. byte() and big_endian() index without checks, so the caller must confirm
// has() for the count first. has() also relies on at never passing the span's size.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    // For a track's Reader this is the track's start in the file, so offset() reports positions in
    // the whole file.
    std::size_t base = 0;  // where `bytes` starts in the file, for messages

    bool has(std::size_t n) const { return bytes.size() - at >= n; }
    std::size_t offset() const { return base + at; }
    std::uint8_t byte() { return bytes[at++]; }
    std::uint32_t big_endian(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | bytes[at++];
        return v;
    }
    // Each byte adds 7 bits, and a clear top bit ends the number. For example, 0x81 0x00 gives 1
    // and then (1 << 7) | 0 = 128. The result is nullopt if the bytes run out or if four bytes all
    // carry the continuation bit.
    std::optional<std::uint32_t> quantity() {
        std::uint32_t v = 0;
        for (int i = 0; i < max_quantity_bytes; ++i) {
            if (!has(1)) return std::nullopt;
            const std::uint8_t b = byte();
            v = (v << 7) | (b & 0x7fu);
            if ((b & 0x80u) == 0) return v;
        }
        return std::nullopt;
    }
};

// Program change (0xC0) and channel pressure (0xD0) carry one data byte. Every other channel
// message kind carries two.
std::size_t data_bytes_of(std::uint8_t status) {
    const std::uint8_t kind = status & 0xf0u;
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

struct TrackResult {
    std::vector<MidiNote> notes;
    std::vector<MidiTempo> tempos;
};

// r is taken by value, so this track's reading never moves the caller's cursor. track is the
// 1-based number used in messages.
Parsed<TrackResult> read_track(Reader r, std::size_t track) {
    TrackResult out;
    const auto fail = [&](const std::string& why) {
        return refused("track " + std::to_string(track) + ", byte " + std::to_string(r.offset()) + ": " + why);
    };
    // Open notes by channel and key, earliest first, as indices into out.notes.
    std::map<std::uint16_t, std::deque<std::size_t>> open;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    bool ended = false;
    // Reading stops at the end-of-track meta event or when the bytes run out; any bytes after
    // end-of-track are ignored.
    while (!ended && r.has(1)) {
        const auto delta = r.quantity();
        if (!delta) return fail("an event time runs past the end of the track or over four bytes");
        tick += *delta;
        if (!r.has(1)) return fail("the track ends inside an event");
        // The byte is only peeked here: one with a clear top bit is the first data byte of a
        // running-status message, and it must stay in place for the data loop.
        std::uint8_t status = r.bytes[r.at];
        if (status & 0x80u) {
            ++r.at;
        } else if (running == 0) {
            return fail("a data byte where an event should start (no running status to repeat)");
        } else {
            status = running;
        }

        if (status == meta_event) {
            running = 0;  // meta events and system exclusive cancel running status
            if (!r.has(1)) return fail("the track ends inside a meta event");
            const std::uint8_t type = r.byte();
            const auto length = r.quantity();
            // The length is checked against the bytes that remain before any of them is read or
            // skipped.
            if (!length || !r.has(*length)) return fail("a meta event runs past the end of the track");
            if (type == meta_end_of_track) {
                ended = true;
            } else if (type == meta_tempo) {
                // The three bytes are microseconds per quarter note, big-endian. For example, 0x07
                // 0xA1 0x20 gives 500000, which is 120 quarter notes per minute.
                if (*length != 3) return fail("a tempo event of " + std::to_string(*length) + " bytes instead of 3");
                const std::uint32_t quarter = r.big_endian(3);
                if (quarter == 0) return fail("a tempo of 0 microseconds per quarter note");
                out.tempos.push_back({tick, quarter});
                // big_endian has already moved past the three bytes, so skipping by the length as
                // well would land inside the next event.
                continue;
            }
            r.at += *length;
            continue;
        }
        if (status == sysex_event || status == sysex_escape) {
            running = 0;
            const auto length = r.quantity();
            if (!length || !r.has(*length)) return fail("a system exclusive message runs past the end of the track");
            r.at += *length;
            continue;
        }
        // Meta events (0xFF) and system exclusive (0xF0, 0xF7) were handled above, so any other
        // status from 0xF0 upward is refused rather than guessed at.
        if (status >= 0xf0)
            return fail("system message " + std::to_string(status) + " has no place in a MIDI file track");

        // Only channel messages set running status; meta and system exclusive events clear it.
        running = status;
        const std::size_t n = data_bytes_of(status);
        if (!r.has(n)) return fail("the track ends inside a channel message");
        std::array<std::uint8_t, 2> data{};
        for (std::size_t i = 0; i < n; ++i) {
            data[i] = r.byte();
            if (data[i] & 0x80u) return fail("a data byte above 127 inside a channel message");
        }
        const std::uint8_t kind = status & 0xf0u;
        const auto channel = static_cast<std::uint8_t>(status & 0x0fu);
        // slot puts the channel in the high byte and the key in the low byte; channel 2 with key
        // 60 gives 0x023C.
        const auto slot = static_cast<std::uint16_t>(channel << 8 | data[0]);
        // A note-on of velocity 0 falls to the branch below as a note-off. A new note starts with
        // end_tick equal to its start until its off arrives.
        if (kind == 0x90 && data[1] > 0) {
            open[slot].push_back(out.notes.size());
            out.notes.push_back({tick, tick, channel, data[0], data[1]});
        } else if (kind == 0x80 || kind == 0x90) {
            // A note-off without a note sounding is ignored, as a synthesizer would.
            auto found = open.find(slot);
            if (found == open.end() || found->second.empty()) continue;
            // Pairing is first in, first out: overlapping notes on one channel and key end in the
            // order they started.
            out.notes[found->second.front()].end_tick = tick;
            found->second.pop_front();
        }
    }
    // Notes still open take the tick of the track's last event, usually its end-of-track.
    for (const auto& [slot, indices] : open)
        for (const std::size_t i : indices) out.notes[i].end_tick = tick;
    return out;
}

}  // namespace

bool looks_like_midi(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'M' && bytes[1] == 'T' && bytes[2] == 'h' && bytes[3] == 'd';
}

Parsed<MidiSong> read_midi_file(std::span<const std::uint8_t> bytes) {
    if (!looks_like_midi(bytes)) return refused("not a Standard MIDI File (it does not start with 'MThd')");
    // The cursor starts at 4, past "MThd", with base 0, so offsets are file positions.
    Reader r{bytes, 4};
    if (!r.has(4)) return refused("the MIDI file's header is cut short");
    const std::uint32_t header_length = r.big_endian(4);
    // A header shorter than six bytes cannot hold format, track count and division. Any bytes
    // beyond six are skipped.
    if (header_length < 6 || !r.has(header_length)) return refused("the MIDI file's header is cut short");
    MidiSong song;
    song.format = static_cast<std::uint16_t>(r.big_endian(2));
    const std::uint32_t announced = r.big_endian(2);
    const std::uint32_t division = r.big_endian(2);
    r.at += header_length - 6;
    if (song.format > 1) {
        return refused("MIDI file format " + std::to_string(song.format) +
                       " holds independent patterns, not one song; formats 0 and 1 are read");
    }
    // A set top bit in the division means SMPTE frame timing instead of ticks per quarter note.
    if (division & 0x8000u) {
        return refused("the MIDI file is timed in SMPTE frames, not in beats; export it with ticks per quarter note");
    }
    if (division == 0) return refused("the MIDI file has 0 ticks per quarter note");
    song.ticks_per_quarter = static_cast<std::uint16_t>(division);

    // Reading stops once the announced number of tracks is read or the bytes run out. Chunks other
    // than MTrk do not count towards the tracks.
    while (song.tracks < announced && r.has(1)) {
        // A chunk header is a 4-byte tag followed by a 4-byte big-endian length.
        if (!r.has(8)) return refused("byte " + std::to_string(r.offset()) + ": a chunk header is cut short");
        const bool is_track =
            r.bytes[r.at] == 'M' && r.bytes[r.at + 1] == 'T' && r.bytes[r.at + 2] == 'r' && r.bytes[r.at + 3] == 'k';
        r.at += 4;
        const std::uint32_t length = r.big_endian(4);
        if (!r.has(length)) {
            return refused("byte " + std::to_string(r.offset()) + ": a chunk of " + std::to_string(length) +
                           " bytes runs past the end of the file");
        }
        // Chunks of other kinds may sit between tracks; the standard says to skip them.
        if (is_track) {
            // Limiting the track's Reader to this chunk keeps a faulty track from reading into the
            // next one, and passing r.offset() as base keeps its messages in file positions.
            const Reader track{r.bytes.subspan(r.at, length), 0, r.offset()};
            auto read = read_track(track, song.tracks + 1);
            if (!read) return refused(read.error());
            song.notes.insert(song.notes.end(), read->notes.begin(), read->notes.end());
            song.tempos.insert(song.tempos.end(), read->tempos.begin(), read->tempos.end());
            ++song.tracks;
        }
        r.at += length;
    }
    if (song.tracks < announced) {
        return refused("the MIDI file announces " + std::to_string(announced) + " tracks but holds " +
                       std::to_string(song.tracks));
    }
    // Tracks are appended in file order, so the stable sort leaves notes on one tick in track
    // order and then in their order within each track.
    std::stable_sort(song.notes.begin(), song.notes.end(),
                     [](const MidiNote& a, const MidiNote& b) { return a.start_tick < b.start_tick; });
    std::stable_sort(song.tempos.begin(), song.tempos.end(),
                     [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    return song;
}

namespace {

// The value is split into 7-bit groups, written most significant first, with the top bit set on
// every group but the last. For example, 200 is 1·128 + 72 and is written 0x81 0x48. At most four
// groups are written, so callers keep values within max_delta.
void put_quantity(std::vector<std::uint8_t>& out, std::uint64_t value) {
    std::uint8_t groups[max_quantity_bytes];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(value & 0x7fu);
        value >>= 7;
    } while (value != 0 && n < max_quantity_bytes);
    while (n > 0) {
        --n;
        out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80u : 0u)));
    }
}

// Writes the low `bytes` bytes of value, most significant first.
void put_big_endian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> write_midi_file(const MidiSong& song, const MidiLayout& layout) {
    // index keeps events with the same tick and order in the order of the song's vectors.
    struct Timed {
        std::uint64_t tick;
        int order;  // tempo, then notes ending, then notes starting
        std::size_t index;
        std::array<std::uint8_t, 3> message;
    };
    // Track 0 holds everything, or (format 1) the tempo changes alone, with one track per
    // channel after it.
    std::map<int, std::vector<Timed>> tracks;
    // Key -1 is created even with no tempos, so a first track always exists, and it sorts before
    // channels 0 to 15.
    tracks[-1];
    for (std::size_t i = 0; i < song.tempos.size(); ++i) {
        const auto q = song.tempos[i].microseconds_per_quarter;
        tracks[-1].push_back(
            {song.tempos[i].tick,
             0,
             i,
             {static_cast<std::uint8_t>(q >> 16), static_cast<std::uint8_t>(q >> 8), static_cast<std::uint8_t>(q)}});
    }
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const MidiNote& n = song.notes[i];
        // In one_track layout the notes join the tempo changes in the single -1 track.
        auto& events = tracks[layout.one_track ? -1 : n.channel];
        const auto on = static_cast<std::uint8_t>(0x90 | n.channel);
        events.push_back({n.start_tick, 2, i, {on, n.key, n.velocity}});
        // A note that starts and ends on one tick must still be struck before it ends.
        const int off_order = n.end_tick == n.start_tick ? 3 : 1;
        events.push_back({n.end_tick, off_order, i,
                          layout.zero_velocity_offs
                              ? std::array<std::uint8_t, 3>{on, n.key, 0}
                              : std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(0x80 | n.channel), n.key, 64}});
    }

    // The header chunk is "MThd", then a length of 6, then format 0 for one track or 1 otherwise.
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0,
                                      0,   0,   6,   0,   layout.one_track ? std::uint8_t{0} : std::uint8_t{1}};
    // The track count is the number of map entries: 1 in one_track layout, or else the tempo track
    // plus one track per channel that has notes.
    put_big_endian(file, static_cast<std::uint32_t>(tracks.size()), 2);
    put_big_endian(file, song.ticks_per_quarter, 2);
    for (auto& [channel, events] : tracks) {
        std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
            if (a.tick != b.tick) return a.tick < b.tick;
            if (a.order != b.order) return a.order < b.order;
            return a.index < b.index;
        });
        std::vector<std::uint8_t> track;
        std::uint64_t tick = 0;
        std::uint8_t running = 0;
        for (const Timed& e : events) {
            // A longer wait than one time field holds is bridged by empty text events.
            for (; e.tick - tick > max_delta; tick += max_delta) {
                put_quantity(track, max_delta);
                track.insert(track.end(), {meta_event, meta_text, 0});
                running = 0;
            }
            // The events are sorted by tick, so e.tick is never below tick and the difference
            // cannot wrap.
            put_quantity(track, e.tick - tick);
            tick = e.tick;
            if (e.order == 0) {
                track.insert(track.end(), {meta_event, meta_tempo, 3});
                track.insert(track.end(), e.message.begin(), e.message.end());
                running = 0;
                continue;
            }
            // With running_status the status byte is left out when it repeats the previous one.
            // Because a meta event resets running to 0, the next channel message always writes its
            // status.
            if (!layout.running_status || e.message[0] != running) track.push_back(e.message[0]);
            running = e.message[0];
            track.push_back(e.message[1]);
            track.push_back(e.message[2]);
        }
        // The track ends with a delta of 0 followed by the end-of-track meta event FF 2F 00.
        track.insert(track.end(), {0, meta_event, meta_end_of_track, 0});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        put_big_endian(file, static_cast<std::uint32_t>(track.size()), 4);
        file.insert(file.end(), track.begin(), track.end());
    }
    return file;
}

}  // namespace tarvo_render
