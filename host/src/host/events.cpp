/*
 * Builds CLAP events for the host to send and keeps copies of events that plug-ins send back. Each
 * Event holds its bytes in a vector of 64-bit words, so any event record lands suitably aligned,
 * plus a shared copy of any sysex payload, so no pointer into the sender's memory survives. The
 * make_ functions fill whole records and pass them to Event::of. InputEventsView lends a block's
 * events to a plug-in in time order, and OutputEventsCollector copies each event a plug-in pushes
 * through copy_of.
 */
#include <host/events.hpp>

#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Every event built here is in the core space and starts with no flags set.
clap_abi::clap_event_header_t core_header(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return {size, time, clap_abi::core_event_space_id, type, 0};
}

std::int64_t fixed_point(double value, std::int64_t factor) {
    return std::llround(value * static_cast<double>(factor));
}

}  // namespace

Event Event::copy_of(const clap_abi::clap_event_header_t& header) {
    Event event;
    // A size below the header's would make header() read past the copy.
    const std::size_t size = std::max<std::size_t>(header.size, sizeof(clap_abi::clap_event_header_t));
    // Rounds the byte size up to whole words. A size of 20 takes 3 words, and the 4 bytes past the
    // event stay zero from resize.
    event.words_.resize((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    std::memcpy(event.words_.data(), &header, size);

    // Only a record that is at least a full sysex event is read as one, so a short event is never
    // reinterpreted past its copy.
    if (header.space_id == clap_abi::core_event_space_id && header.type == clap_abi::event_midi_sysex &&
        size >= sizeof(clap_abi::clap_event_midi_sysex_t)) {
        auto* sysex = reinterpret_cast<clap_abi::clap_event_midi_sysex_t*>(event.words_.data());
        if (sysex->buffer != nullptr && sysex->size > 0) {
            auto payload =
                std::make_shared<const std::vector<std::uint8_t>>(sysex->buffer, sysex->buffer + sysex->size);
            // Repoints the copied record at the owned bytes. Copies of this Event share the
            // payload through the shared_ptr, so the pointer stays good as long as any copy lives.
            sysex->buffer = payload->data();
            event.sysex_payload_ = std::move(payload);
        }
    }
    return event;
}

// Reads the first words as the header, which is valid for any Event made by copy_of because it
// always keeps at least a header's worth of bytes.
const clap_abi::clap_event_header_t& Event::header() const {
    return *reinterpret_cast<const clap_abi::clap_event_header_t*>(words_.data());
}

clap_abi::clap_event_transport_t to_clap(const Transport& transport, std::uint32_t time) {
    clap_abi::clap_event_transport_t e{};
    e.header = core_header(sizeof(e), time, clap_abi::event_transport);
    // Tempo, both timelines and the time signature are always reported as present; only the
    // playing bit depends on the record.
    e.flags = clap_abi::transport_has_tempo | clap_abi::transport_has_beats_timeline |
              clap_abi::transport_has_seconds_timeline | clap_abi::transport_has_time_signature |
              (transport.playing ? clap_abi::transport_is_playing : 0u);
    e.song_pos_beats = fixed_point(transport.song_pos_beats, clap_abi::beattime_factor);
    e.song_pos_seconds = fixed_point(transport.song_pos_seconds, clap_abi::sectime_factor);
    e.tempo = transport.tempo;
    // The tempo is reported as constant across the block.
    e.tempo_inc = 0.0;
    // The bar start is on the beat timeline, so it uses the beat factor, not the seconds factor.
    e.bar_start = fixed_point(transport.bar_start_beats, clap_abi::beattime_factor);
    e.bar_number = transport.bar_number;
    e.tsig_num = transport.tsig_num;
    e.tsig_denom = transport.tsig_denom;
    return e;
}

Event make_transport_event(const Transport& transport, std::uint32_t time) {
    return Event::of(to_clap(transport, time));
}

namespace {

// Value and modulation events share their layout up to the number they carry; both address
// the parameter as a whole (no note, port, channel or key).
template <class ParamEvent>
ParamEvent whole_param_event(std::uint32_t time, std::uint16_t type, clap_abi::clap_id param_id) {
    // Value-initialising zeroes every field the lines below do not set, including padding and
    // flags.
    ParamEvent e{};
    e.header = core_header(sizeof(e), time, type);
    e.param_id = param_id;
    e.cookie = nullptr;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    return e;
}

}  // namespace

Event make_param_value_event(std::uint32_t time, clap_abi::clap_id param_id, double value) {
    auto e = whole_param_event<clap_abi::clap_event_param_value_t>(time, clap_abi::event_param_value, param_id);
    e.value = value;
    return Event::of(e);
}

Event make_param_mod_event(std::uint32_t time, clap_abi::clap_id param_id, double amount) {
    auto e = whole_param_event<clap_abi::clap_event_param_mod_t>(time, clap_abi::event_param_mod, param_id);
    e.amount = amount;
    return Event::of(e);
}

// The caller picks the type, so one builder serves every event that shares the note layout.
Event make_note_event(std::uint16_t type, std::uint32_t time, std::int16_t key, double velocity, std::int16_t channel,
                      std::int16_t port, std::int32_t note_id) {
    clap_abi::clap_event_note_t e{};
    e.header = core_header(sizeof(e), time, type);
    e.note_id = note_id;
    e.port_index = port;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    return Event::of(e);
}

Event make_midi_sysex_event(std::uint32_t time, std::span<const std::uint8_t> bytes, std::uint16_t port) {
    clap_abi::clap_event_midi_sysex_t e{};
    e.header = core_header(sizeof(e), time, clap_abi::event_midi_sysex);
    e.port_index = port;
    // Points at the caller's bytes; the caller's span must stay alive until the record has been
    // copied into the returned Event.
    e.buffer = bytes.data();
    // Narrows the length to the record's 32-bit field.
    e.size = static_cast<std::uint32_t>(bytes.size());
    return Event::of(e);
}

InputEventsView::InputEventsView(std::span<const Event> events) {
    sorted_.reserve(events.size());
    // Stores pointers into the events' own storage, so the events passed in must outlive this
    // view.
    for (const Event& e : events) sorted_.push_back(&e.header());
    // A stable sort keeps events with equal times in the order they were given. Times 5, 0, 5, 2
    // come out as the second, fourth, first and third event.
    std::ranges::stable_sort(sorted_, {}, &clap_abi::clap_event_header_t::time);

    // The callbacks find this object through ctx, so the list is only valid while this view stays
    // where it was built.
    list_.ctx = this;
    list_.size = [](const clap_abi::clap_input_events_t* list) {
        return static_cast<std::uint32_t>(static_cast<const InputEventsView*>(list->ctx)->sorted_.size());
    };
    list_.get = [](const clap_abi::clap_input_events_t* list,
                   std::uint32_t index) -> const clap_abi::clap_event_header_t* {
        const auto& sorted = static_cast<const InputEventsView*>(list->ctx)->sorted_;
        return index < sorted.size() ? sorted[index] : nullptr;
    };
}

OutputEventsCollector::OutputEventsCollector() {
    list_.ctx = this;
    list_.try_push = [](const clap_abi::clap_output_events_t* list, const clap_abi::clap_event_header_t* event) {
        // Refusing a malformed event is the only safe answer: its size says how much to copy.
        if (event == nullptr || event->size < sizeof(clap_abi::clap_event_header_t)) return false;
        // Copying, not keeping the pointer, lets the plug-in reuse its event memory as soon as
        // try_push returns.
        static_cast<OutputEventsCollector*>(list->ctx)->events_.push_back(Event::copy_of(*event));
        return true;
    };
}

}  // namespace host
