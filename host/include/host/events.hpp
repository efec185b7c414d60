#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include <clap_abi/clap.hpp>

namespace host {

// One CLAP event of any type and space, owned by value: the first header.size bytes of the
// original, plus a private copy of a sysex payload (whose pointer is only valid during the
// call that delivered it).
class Event {
public:
    // T is any event struct that starts with clap_event_header_t; header.size must be filled in.
    template <class T>
    requires std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>
    static Event of(const T& event) {
        static_assert(std::is_same_v<decltype(event.header), clap_abi::clap_event_header_t>);
        return copy_of(event.header);
    }

    // Reads header.size bytes starting at `header`.
    static Event copy_of(const clap_abi::clap_event_header_t& header);

    [[nodiscard]] const clap_abi::clap_event_header_t& header() const;
    [[nodiscard]] std::uint16_t type() const { return header().type; }
    [[nodiscard]] std::uint32_t time() const { return header().time; }
    [[nodiscard]] bool is_core(std::uint16_t type) const {
        return header().space_id == clap_abi::core_event_space_id && header().type == type;
    }

    // The event viewed as T, or null when it is too short to be one.
    template <class T>
    [[nodiscard]] const T* as() const {
        return header().size >= sizeof(T) ? reinterpret_cast<const T*>(words_.data()) : nullptr;
    }

private:
    Event() = default;

    // uint64_t words give the 8-byte alignment the event structs need.
    std::vector<std::uint64_t> words_;
    std::shared_ptr<const std::vector<std::uint8_t>> sysex_payload_;
};

// Host-side description of the transport, converted to the ABI's fixed-point record.
struct Transport {
    double tempo = 120.0;
    double song_pos_beats = 0.0;
    double song_pos_seconds = 0.0;
    double bar_start_beats = 0.0;
    std::int32_t bar_number = 0;
    std::uint16_t tsig_num = 4;
    std::uint16_t tsig_denom = 4;
    bool playing = true;
};

clap_abi::clap_event_transport_t to_clap(const Transport& transport, std::uint32_t time = 0);

Event make_transport_event(const Transport& transport, std::uint32_t time);
Event make_param_value_event(std::uint32_t time, clap_abi::clap_id param_id, double value);
Event make_param_mod_event(std::uint32_t time, clap_abi::clap_id param_id, double amount);
Event make_note_event(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity = 1.0,
                      std::int16_t channel = 0, std::int16_t port = 0, std::int32_t note_id = -1);
Event make_midi_sysex_event(std::uint32_t time, std::span<const std::uint8_t> bytes, std::uint16_t port = 0);

// Presents events to a plug-in as clap_input_events_t. The plug-in may rely on time order, so
// the view is sorted by time (stable: same-time events keep their given order). The events
// must outlive the view.
class InputEventsView {
public:
    explicit InputEventsView(std::span<const Event> events);
    InputEventsView(const InputEventsView&) = delete;
    InputEventsView& operator=(const InputEventsView&) = delete;

    [[nodiscard]] const clap_abi::clap_input_events_t* get() const { return &list_; }

private:
    std::vector<const clap_abi::clap_event_header_t*> sorted_;
    clap_abi::clap_input_events_t list_{};
};

// Receives a plug-in's events through clap_output_events_t, copying each one.
class OutputEventsCollector {
public:
    OutputEventsCollector();
    OutputEventsCollector(const OutputEventsCollector&) = delete;
    OutputEventsCollector& operator=(const OutputEventsCollector&) = delete;

    [[nodiscard]] const clap_abi::clap_output_events_t* get() const { return &list_; }
    [[nodiscard]] std::vector<Event> take() { return std::exchange(events_, {}); }

private:
    std::vector<Event> events_;
    clap_abi::clap_output_events_t list_{};
};

}  // namespace host
