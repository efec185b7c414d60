#pragma once
// Turns CLAP input events into the framework's note and transport records.

#include <plugfw/plugin.hpp>

#include <clap_abi/clap.hpp>

#include <bitset>
#include <cstdint>
#include <optional>

namespace plugfw {

Transport transport_from_clap(const clap_abi::clap_event_transport_t* event, float sample_rate) noexcept;

// Keys currently down, so that a note-off or choke for "any key" (key -1)
// releases exactly the keys that are held instead of becoming a wrong note.
class HeldKeys {
public:
    void press(std::uint8_t key) noexcept { keys_.set(key); }
    void release(std::uint8_t key) noexcept { keys_.reset(key); }
    void clear() noexcept { keys_.reset(); }
    bool held(std::uint8_t key) const noexcept { return keys_.test(key); }
    bool any() const noexcept { return keys_.any(); }

private:
    std::bitset<128> keys_;
};

// Calls `emit(NoteEvent)` for each note event a CLAP event stands for, with
// `timing` as its frame. CLAP note-on/off/choke and MIDI 1.0 note messages on
// port 0 are taken; keys outside 0..127 on a note-on are dropped; a wildcard
// note-off or choke releases every held key. Anything else emits nothing.
template <class Emit>
void translate_note_event(const clap_abi::clap_event_header_t& header, std::uint32_t timing, HeldKeys& held,
                          Emit&& emit) {
    using namespace clap_abi;
    auto send = [&](NoteEvent::Kind kind, std::uint8_t key, std::uint8_t channel, float velocity,
                    std::optional<std::int32_t> voice) {
        if (kind == NoteEvent::Kind::NoteOn) held.press(key);
        if (kind == NoteEvent::Kind::NoteOff || kind == NoteEvent::Kind::Choke) held.release(key);
        emit(NoteEvent{kind, channel, key, timing, velocity, voice});
    };

    if (header.space_id != core_event_space_id) return;
    switch (header.type) {
        case event_note_on:
        case event_note_off:
        case event_note_choke: {
            const auto& e = reinterpret_cast<const clap_event_note_t&>(header);
            const auto kind = header.type == event_note_on    ? NoteEvent::Kind::NoteOn
                              : header.type == event_note_off ? NoteEvent::Kind::NoteOff
                                                              : NoteEvent::Kind::Choke;
            const auto channel = static_cast<std::uint8_t>(e.channel >= 0 && e.channel < 16 ? e.channel : 0);
            const std::optional<std::int32_t> voice =
                e.note_id >= 0 ? std::optional<std::int32_t>(e.note_id) : std::nullopt;
            const auto velocity = static_cast<float>(e.velocity);
            if (e.key >= 0 && e.key <= 127) {
                send(kind, static_cast<std::uint8_t>(e.key), channel, velocity, voice);
            } else if (e.key == -1 && kind != NoteEvent::Kind::NoteOn) {
                for (int k = 0; k < 128; ++k)
                    if (held.held(static_cast<std::uint8_t>(k)))
                        send(kind, static_cast<std::uint8_t>(k), channel, velocity, voice);
            }
            return;
        }
        case event_midi: {
            const auto& e = reinterpret_cast<const clap_event_midi_t&>(header);
            if (e.port_index != 0) return;
            const std::uint8_t status = e.data[0] & 0xF0;
            const auto channel = static_cast<std::uint8_t>(e.data[0] & 0x0F);
            const std::uint8_t key = e.data[1];
            const std::uint8_t value = e.data[2];
            if (key > 127 || value > 127) return;  // not a valid MIDI 1.0 message
            if (status == 0x90 && value > 0) send(NoteEvent::Kind::NoteOn, key, channel, value / 127.0f, std::nullopt);
            else if (status == 0x90 || status == 0x80)
                send(NoteEvent::Kind::NoteOff, key, channel, value / 127.0f, std::nullopt);
            else if (status == 0xA0) send(NoteEvent::Kind::PolyPressure, key, channel, value / 127.0f, std::nullopt);
            return;
        }
        default: return;
    }
}

}  // namespace plugfw
