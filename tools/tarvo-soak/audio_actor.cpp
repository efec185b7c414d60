/*
 * Plays the audio thread of a plug-in soak test: after start, each step draws a block, a reset, a
 * parameter flush or a stop-and-start pause by their weights. A block fills guarded buffers with a
 * test signal, adds random, often malformed events and a drifting transport, and calls the
 * plug-in. It then checks that nothing outside the block or in a separate input changed, that
 * out-events lie inside the block, and that output is written, finite and within a bound of the
 * recent input peak. Resets, pauses and new sessions restart that peak history. Every action is
 * logged and counted, and output bits feed a running digest.
 */
#include "audio_actor.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace soak {
namespace {

using namespace clap_abi;

// Samples on either side of every buffer, to catch writes outside the block.
constexpr std::size_t GUARD = 16;
// Guards and unwritten samples are compared by bit pattern through float_bits, never by value,
// because a NaN never compares equal to anything.
constexpr std::uint32_t GUARD_BITS = 0x7fa5a5a5u;      // a signalling NaN no arithmetic produces
// Filled only into separate outputs, so a sample that still holds this exact pattern after the
// call was not written by the plug-in.
constexpr std::uint32_t UNWRITTEN_BITS = 0x7fc0dea1u;  // what a separate output holds before the call

// std::bit_cast keeps NaN payloads intact both ways, which a conversion or arithmetic would not
// promise.
float bits_to_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t float_bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Events that no plug-in understands: another vendor's space, or a core type from a later CLAP.
struct ForeignEvent {
    // A real header followed by 48 bytes of noise, so the header's size field can claim any length
    // up to the whole struct without pointing past it.
    clap_event_header_t header;
    std::uint8_t payload[48];
};

// Converts seconds or beats to an integer count of 1/factor units. NaN or infinity gives 0, and
// clamping first to ±9e18 keeps the cast inside int64, whose limit is about 9.22e18. With a factor
// of 1000, 2.5 becomes 2500 and 1e308 becomes 9e18.
std::int64_t fixed_point(double v, std::int64_t factor) {
    if (!std::isfinite(v)) return 0;
    const double scaled = v * static_cast<double>(factor);
    constexpr double limit = 9.0e18;
    return static_cast<std::int64_t>(std::clamp(scaled, -limit, limit));
}

}  // namespace

// Keeps only the four audio weights, in the order the switch in step reads them. The output bound
// allows for the max of the catalogue entry with id "output", taken as a trim in dB. With no such
// entry the trim is 0 dB; with several, the last one wins.
AudioActor::AudioActor(Random rng, const Weights& weights, const std::vector<KnownParam>& catalogue, Failures& failures,
                       ActionLog& log)
    : rng_(rng), catalogue_(catalogue), failures_(failures), log_(log) {
    auto w = [&](Action a) { return weights[static_cast<std::size_t>(a)]; };
    weights_ = {w(Action::Process), w(Action::Reset), w(Action::AudioFlush), w(Action::Pause)};
    double trim_db = 0.0;
    for (const KnownParam& p : catalogue_)
        if (p.id == "output") trim_db = p.max;
    bound_factor_ = OutputBound::factor(trim_db);
}

// Every failure names the session's index, rate, channel count, range of block sizes and how many
// blocks it had processed so far.
void AudioActor::fail(const std::string& what) {
    failures_.fail(format("audio thread, session %llu (%.0f Hz, %u channel%s, blocks of %u..%u), block %llu: %s",
                          static_cast<unsigned long long>(session_.index), session_.sample_rate, session_.channels,
                          session_.channels == 1 ? "" : "s", session_.min_frames, session_.max_frames,
                          static_cast<unsigned long long>(session_blocks_), what.c_str()));
}

// Setting clean_frames_ to memory_frames_ lets the next finite block be judged at once, since
// check_block skips the output checks while clean_frames_ is below memory_frames_.
void AudioActor::restart_history() {
    // A reset silences the plug-in's history, so whatever came before can no longer be heard.
    for (auto& p : peaks_) p.reset(memory_frames_);
    clean_frames_ = memory_frames_;
}

void AudioActor::start(const Session& session) {
    session_ = session;
    session_blocks_ = 0;
    ++counts_.sessions;
    // The time the output may still echo its input, plus one largest block: with a MEMORY_SECONDS
    // of 2 at 48000 Hz and blocks up to 512 frames, this is 96000 + 512 = 96512 frames.
    memory_frames_ =
        static_cast<std::uint64_t>(std::ceil(OutputBound::MEMORY_SECONDS * session.sample_rate)) + session.max_frames;
    // Each buffer leaves GUARD samples on both sides of the largest block. Both channels are sized
    // whatever the session's channel count. The input copy needs no guards because it is never
    // handed to the plug-in.
    const std::size_t length = GUARD + session.max_frames + GUARD;
    for (int c = 0; c < 2; ++c) {
        inputs_[c].assign(length, 0.0f);
        outputs_[c].assign(length, 0.0f);
        input_copy_[c].assign(session.max_frames, 0.0f);
    }
    signal_.begin(static_cast<float>(session.sample_rate));
    transport_ = TransportState{};
    // A session starts with a playing transport that has tempo, both timelines and a time
    // signature, at one of six ordinary tempos; evolve_transport then disturbs it.
    transport_.flags = transport_has_tempo | transport_has_beats_timeline | transport_has_seconds_timeline |
                       transport_has_time_signature | transport_is_playing;
    transport_.tempo = rng_.pick({60.0, 90.0, 120.0, 128.0, 140.0, 174.0});
    log_.add(format("start processing, session %llu", static_cast<unsigned long long>(session.index)));
    // A refused start is reported, but running_ is still set and blocks follow.
    if (!session_.plugin->start_processing()) fail("start_processing returned false");
    restart_history();
    running_ = true;
}

void AudioActor::stop() {
    // A second stop, or a stop without a start, calls nothing on the plug-in.
    if (!running_) return;
    log_.add("stop processing");
    session_.plugin->stop_processing();
    running_ = false;
}

// The index follows weights_: 0 is a block, 1 a reset, 2 a flush and anything else a pause. With
// hold set, the parameter events of blocks and flushes are only modulations, so parameter values
// stay as they were.
void AudioActor::step(bool hold) {
    if (!running_) return;
    switch (rng_.weighted(weights_)) {
        case 0: process_block(hold); break;
        case 1:
            log_.add("reset");
            session_.plugin->reset();
            restart_history();
            ++counts_.resets;
            break;
        case 2: flush(hold); break;
        default:
            log_.add("pause: stop and start processing");
            // Stopping and starting discards the plug-in's history the same way a reset does, so
            // the peak history restarts too.
            session_.plugin->stop_processing();
            if (!session_.plugin->start_processing()) fail("start_processing returned false after a pause");
            restart_history();
            ++counts_.pauses;
            break;
    }
}

void AudioActor::flush(bool hold) {
    std::vector<host::Event> events;
    // Four in five flushes carry one to three parameter events, their times drawn with a one-frame
    // range; the rest flush an empty list.
    if (rng_.chance(0.8)) add_param_events(1, events, hold);
    log_.add(format("flush [%s]%s", describe(events).c_str(), hold ? " (values held)" : ""));
    session_.plugin->flush(events);
    ++counts_.flushes;
}

// --- events ------------------------------------------------------------------------------

void AudioActor::add_param_events(std::uint32_t frames, std::vector<host::Event>& events, bool mods_only) {
    // Each event lands at a random frame of the block. One in twenty targets a random id instead
    // of the drawn parameter's, while still taking its value from that parameter's range.
    const std::size_t n = 1 + rng_.below(3);
    for (std::size_t i = 0; i < n; ++i) {
        const auto time = static_cast<std::uint32_t>(rng_.below(frames));
        const bool known = rng_.chance(0.95);
        const KnownParam& p = catalogue_[rng_.below(catalogue_.size())];
        const clap_id id = known ? p.clap_id : static_cast<clap_id>(rng_.next());
        const double max = p.host_max;
        double v = 0.0;
        // The value classes are weighted 60:10:8:2:2 out of 82: inside the range, exactly at an
        // end, just or far outside it, some kind of NaN, or an infinity.
        switch (rng_.weighted(std::array<double, 5>{60, 10, 8, 2, 2})) {
            case 0:
                // Stepped parameters mostly get a whole number from 0 to max inclusive: with max
                // 3, one of 0, 1, 2 or 3.
                v = p.stepped() && rng_.chance(0.8)
                        ? static_cast<double>(rng_.below(static_cast<std::uint64_t>(max) + 1))
                        : rng_.uniform(0.0, max);
                break;
            case 1: v = rng_.chance(0.5) ? 0.0 : max; break;
            case 2: v = rng_.pick({-1.0, -1e-9, max + 1e-9, max + 1.0, 1e12, -1e12, 1e308}); break;
            case 3:
                v = rng_.pick({std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::signaling_NaN()});
                break;
            default:
                v = rng_.chance(0.5) ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
        }
        // Every event is a modulation when mods_only is set; otherwise three in ten are.
        if (mods_only || rng_.chance(0.3)) {
            // A modulation offset: a fraction of the range either way, or nothing again.
            const double amount = rng_.chance(0.2) ? 0.0 : rng_.chance(0.9) ? rng_.uniform(-max, max) : v;
            events.push_back(host::make_param_mod_event(time, id, amount));
        } else {
            events.push_back(host::make_param_value_event(time, id, v));
        }
    }
}

void AudioActor::add_note_events(std::uint32_t frames, std::vector<host::Event>& events) {
    const std::size_t n = 1 + rng_.below(3);
    for (std::size_t i = 0; i < n; ++i) {
        const auto time = static_cast<std::uint32_t>(rng_.below(frames));
        const std::uint32_t flags = rng_.chance(0.5) ? event_is_live : 0u;
        // 10% of keys are -1, then 9% are 200, and the rest fall half in 20..60 and half in
        // 0..127.
        const auto key = static_cast<std::int16_t>(rng_.chance(0.1)   ? -1
                                                   : rng_.chance(0.1) ? 200
                                                   : rng_.chance(0.5) ? rng_.between(20, 60)
                                                                      : rng_.between(0, 127));
        const auto channel = static_cast<std::int16_t>(rng_.between(-1, 16));
        const auto port = static_cast<std::int16_t>(rng_.pick({-1, 0, 0, 0, 1, 7}));
        // Three in ten velocities are out of range or not finite.
        const double velocity = rng_.chance(0.7) ? rng_.unit()
                                                 : rng_.pick({0.0, -0.5, 1.5, std::numeric_limits<double>::quiet_NaN(),
                                                              std::numeric_limits<double>::infinity()});
        // Cases 0 and 1 give note events, 2 a note expression, 3 and 4 a MIDI 1 message, and 5
        // MIDI 2 or SysEx. Notes and MIDI 1 each get a third of the draws; the other two get a
        // sixth each.
        switch (rng_.below(6)) {
            case 0:
            case 1: {
                const std::uint16_t type =
                    rng_.pick({event_note_on, event_note_on, event_note_off, event_note_choke, event_note_end});
                clap_event_note_t e{};
                e.header = {sizeof e, time, core_event_space_id, type, flags};
                // Seven in ten notes use note id -1, the others a random 32-bit id.
                e.note_id = rng_.chance(0.7) ? -1 : static_cast<std::int32_t>(rng_.next());
                e.port_index = port;
                e.channel = channel;
                e.key = key;
                e.velocity = velocity;
                events.push_back(host::Event::of(e));
                break;
            }
            case 2: {
                clap_event_note_expression_t e{};
                e.header = {sizeof e, time, core_event_space_id, event_note_expression, flags};
                e.expression_id = static_cast<clap_note_expression>(rng_.between(-1, 8));
                e.note_id = -1;
                e.port_index = port;
                e.channel = channel;
                e.key = key;
                e.value = rng_.chance(0.9) ? rng_.uniform(-2.0, 2.0) : std::numeric_limits<double>::quiet_NaN();
                events.push_back(host::Event::of(e));
                break;
            }
            case 3:
            case 4: {
                clap_event_midi_t e{};
                e.header = {sizeof e, time, core_event_space_id, event_midi, flags};
                e.port_index = static_cast<std::uint16_t>(rng_.pick({0, 0, 0, 1, 0xffff}));
                const auto ch = static_cast<std::uint8_t>(rng_.below(16));
                // Nine in ten status bytes are a channel-voice status on the drawn channel, with
                // note on doubled; the rest are any byte at all, data bytes included.
                e.data[0] =
                    rng_.chance(0.9)
                        ? static_cast<std::uint8_t>(rng_.pick({0x80, 0x90, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0}) | ch)
                        : static_cast<std::uint8_t>(rng_.below(256));
                e.data[1] = static_cast<std::uint8_t>(rng_.chance(0.9) ? rng_.below(128) : rng_.below(256));
                e.data[2] = static_cast<std::uint8_t>(rng_.chance(0.9) ? rng_.below(128) : rng_.below(256));
                events.push_back(host::Event::of(e));
                break;
            }
            default: {
                if (rng_.chance(0.5)) {
                    clap_event_midi2_t e{};
                    e.header = {sizeof e, time, core_event_space_id, event_midi2, flags};
                    e.port_index = static_cast<std::uint16_t>(rng_.below(2));
                    for (auto& word : e.data) word = static_cast<std::uint32_t>(rng_.next());
                    events.push_back(host::Event::of(e));
                } else {
                    // Zero to 63 random bytes. Seven in ten non-empty ones are framed by 0xf0 and
                    // 0xf7; a single byte ends up as just 0xf7, since front and back are the same
                    // element.
                    std::vector<std::uint8_t> bytes(rng_.below(64));
                    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng_.next());
                    if (!bytes.empty() && rng_.chance(0.7)) {
                        bytes.front() = 0xf0;
                        bytes.back() = 0xf7;
                    }
                    events.push_back(
                        host::make_midi_sysex_event(time, bytes, static_cast<std::uint16_t>(rng_.below(2))));
                }
            }
        }
    }
}

void AudioActor::add_foreign_events(std::uint32_t frames, std::vector<host::Event>& events) {
    ForeignEvent e{};
    // Three in ten use the core space; the rest use a space from 1 to 0xffff.
    const bool core = rng_.chance(0.3);
    // The declared size ranges from a bare header to the whole struct, so it never claims more
    // bytes than the event holds.
    e.header.size = static_cast<std::uint32_t>(rng_.between(sizeof(clap_event_header_t), sizeof(ForeignEvent)));
    e.header.time = static_cast<std::uint32_t>(rng_.below(frames));
    e.header.space_id = core ? core_event_space_id : static_cast<std::uint16_t>(rng_.between(1, 0xffff));
    // In the core space only types past the last one CLAP defines: a known type must come
    // with its own layout, which is the host's promise, not something to test.
    e.header.type = static_cast<std::uint16_t>(core ? rng_.between(event_midi2 + 1, 0xffff) : rng_.below(0x10000));
    e.header.flags = static_cast<std::uint32_t>(rng_.next());
    for (auto& b : e.payload) b = static_cast<std::uint8_t>(rng_.next());
    events.push_back(host::Event::of(e));
}

void AudioActor::add_events(std::uint32_t frames, bool hold, std::vector<host::Event>& events) {
    // Each kind is drawn independently per block, so about 78% of blocks carry no events (0.85 ×
    // 0.95 × 0.98 × 0.98).
    if (rng_.chance(0.15)) add_param_events(frames, events, hold);
    if (rng_.chance(0.05)) add_note_events(frames, events);
    if (rng_.chance(0.02)) add_foreign_events(frames, events);
    if (rng_.chance(0.02)) {
        // The transport changes inside the block: a tempo jump or a loop back.
        const auto time = static_cast<std::uint32_t>(rng_.below(frames));
        clap_event_transport_t t = transport_event(time);
        // Half of these set an odd or non-finite tempo. The other half move the song position to
        // the loop start, whether or not a loop is active.
        if (rng_.chance(0.5))
            t.tempo = rng_.pick({0.0, -60.0, 5000.0, 1e-3, 87.5, std::numeric_limits<double>::quiet_NaN()});
        else t.song_pos_beats = fixed_point(transport_.loop_start, beattime_factor);
        events.push_back(host::Event::of(t));
    }
}

// One item per event: name=value, name~amount for a modulation, a note's kind, key and channel, a
// tempo, "midi", or space:type. Each item is followed by @time and the items are joined by spaces.
// A parameter id missing from the catalogue shows as #id.
std::string AudioActor::describe(const std::vector<host::Event>& events) const {
    std::string out;
    for (const host::Event& e : events) {
        std::string item;
        const auto param_name = [&](clap_id id) {
            for (const KnownParam& p : catalogue_)
                if (p.clap_id == id) return p.id;
            return format("#%u", id);
        };
        if (const auto* v = e.is_core(event_param_value) ? e.as<clap_event_param_value_t>() : nullptr)
            item = format("%s=%g", param_name(v->param_id).c_str(), v->value);
        else if (const auto* m = e.is_core(event_param_mod) ? e.as<clap_event_param_mod_t>() : nullptr)
            item = format("%s~%+g", param_name(m->param_id).c_str(), m->amount);
        else if (const auto* n = e.is_core(event_note_on) || e.is_core(event_note_off) || e.is_core(event_note_choke) ||
                                         e.is_core(event_note_end)
                                     ? e.as<clap_event_note_t>()
                                     : nullptr)
            item = format("note %s %d ch %d",
                          e.type() == event_note_on    ? "on"
                          : e.type() == event_note_off ? "off"
                                                       : "end",
                          n->key, n->channel);
        else if (const auto* t = e.is_core(event_transport) ? e.as<clap_event_transport_t>() : nullptr)
            item = format("transport tempo %g", t->tempo);
        else if (e.is_core(event_midi) || e.is_core(event_midi2) || e.is_core(event_midi_sysex)) item = "midi";
        else item = format("event %u:%u", e.header().space_id, e.type());
        out += (out.empty() ? "" : " ") + format("%s@%u", item.c_str(), e.time());
    }
    return out;
}

// --- transport ---------------------------------------------------------------------------

void AudioActor::evolve_transport() {
    TransportState& t = transport_;
    // A present transport vanishes at 0.5% per block and a missing one returns at 5%, so a gap
    // lasts about 20 blocks on average.
    if (rng_.chance(t.present ? 0.005 : 0.05)) t.present = !t.present;
    if (rng_.chance(0.01)) {
        // About one block in a hundred changes tempo: six in ten times to 20..300 BPM, otherwise
        // to zero, negative, tiny, huge or non-finite.
        t.tempo = rng_.chance(0.6)
                      ? rng_.uniform(20.0, 300.0)
                      : rng_.pick({0.0, -120.0, 5000.0, 1e-6, 1e9, std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::infinity()});
    }
    if (rng_.chance(0.005)) t.flags ^= transport_is_playing;
    if (rng_.chance(0.003)) {
        // Replaces the whole flag word with a random value below 256, while the fields stay
        // filled.
        t.flags = static_cast<std::uint32_t>(rng_.below(256));
    }
    if (rng_.chance(0.003)) {
        t.beats = rng_.pick({0.0, -4.0, 1e6, 1e15, -1e15, rng_.uniform(0.0, 1000.0)});
        t.seconds = rng_.pick({0.0, -2.0, 1e6, rng_.uniform(0.0, 600.0)});
    }
    if (rng_.chance(0.003)) {
        t.looping = !t.looping;
        // The loop starts on a whole beat from 0 to 63 and lasts a quarter, one, four or sixteen
        // beats.
        t.loop_start = std::floor(rng_.uniform(0.0, 64.0));
        t.loop_end = t.loop_start + rng_.pick({0.25, 1.0, 4.0, 16.0});
    }
    if (rng_.chance(0.002)) t.garbage_position = !t.garbage_position;
}

void AudioActor::advance_transport(std::uint32_t frames) {
    TransportState& t = transport_;
    // Seconds always advance; beats advance only while playing at a finite tempo. 512 frames at
    // 48000 Hz and 120 BPM add 0.01067 s and 0.02133 beats.
    const double seconds = frames / session_.sample_rate;
    t.seconds += seconds;
    if ((t.flags & transport_is_playing) != 0 && std::isfinite(t.tempo)) t.beats += seconds * t.tempo / 60.0;
    // Once the end is reached, beats jump back to the exact loop start, dropping any overshoot.
    if (t.looping && t.beats >= t.loop_end) t.beats = t.loop_start;
}

clap_event_transport_t AudioActor::transport_event(std::uint32_t time) const {
    const TransportState& t = transport_;
    clap_event_transport_t e{};
    e.header = {sizeof e, time, core_event_space_id, event_transport, 0};
    // Loop-active is added whenever looping, on top of whatever t.flags holds.
    e.flags = t.flags | (t.looping ? transport_is_loop_active : 0u);
    e.song_pos_beats = fixed_point(t.beats, beattime_factor);
    e.song_pos_seconds = fixed_point(t.seconds, sectime_factor);
    e.tempo = t.tempo;
    e.tempo_inc = 0.0;
    e.loop_start_beats = fixed_point(t.loop_start, beattime_factor);
    e.loop_end_beats = fixed_point(t.loop_end, beattime_factor);
    // Always 4/4 with four beats to a bar: 10 beats give bar_start 8 and bar_number 2. Clamping to
    // ±1e9 keeps beats such as 1e15 from overflowing the int32.
    e.bar_start = fixed_point(std::floor(t.beats / 4.0) * 4.0, beattime_factor);
    e.bar_number = static_cast<std::int32_t>(std::clamp(std::floor(t.beats / 4.0), -1e9, 1e9));
    e.tsig_num = 4;
    e.tsig_denom = 4;
    if (t.garbage_position) {
        // A host that fills the record with whatever was in memory.
        e.song_pos_beats = static_cast<clap_beattime>(std::bit_cast<std::uint64_t>(t.seconds) * 0x9e3779b97f4a7c15ull);
        e.song_pos_seconds = -e.song_pos_beats;
    }
    return e;
}

// --- blocks ------------------------------------------------------------------------------

std::uint32_t AudioActor::draw_frames() {
    // 10% of blocks are min_frames and half are uniform between min and max. A tenth are
    // log-uniform from 1 to max, clamped into range, which favours small sizes. The remaining 30%
    // are max_frames.
    const Session& s = session_;
    std::uint32_t frames = s.max_frames;
    const double r = rng_.unit();
    if (r < 0.1) frames = s.min_frames;
    else if (r < 0.6) frames = static_cast<std::uint32_t>(rng_.between(s.min_frames, s.max_frames));
    else if (r < 0.7)
        frames = static_cast<std::uint32_t>(
            std::clamp<double>(std::round(rng_.log_uniform(1.0, s.max_frames)), s.min_frames, s.max_frames));
    return frames;
}

AudioActor::Block AudioActor::fill_block() {
    Block b;
    b.frames = draw_frames();
    b.channels = session_.channels;
    const double layout = rng_.unit();
    // Below 0.45 every channel is in place, from 0.45 to 0.55 only channel 0, and otherwise none.
    // For mono, the middle band is the same as all in place.
    for (std::uint32_t c = 0; c < b.channels; ++c) b.in_place[c] = layout < 0.45 || (layout < 0.55 && c == 0);

    for (std::uint32_t c = 0; c < b.channels; ++c) {
        // Both whole buffers, guards included, are refilled every block, so nothing written last
        // time can pass as a guard; the signal then overwrites the block part of the input.
        std::fill(inputs_[c].begin(), inputs_[c].end(), bits_to_float(GUARD_BITS));
        std::fill(outputs_[c].begin(), outputs_[c].end(), bits_to_float(GUARD_BITS));
        b.in[c] = inputs_[c].data() + GUARD;
        b.out[c] = b.in_place[c] ? b.in[c] : outputs_[c].data() + GUARD;
    }
    signal_.fill(rng_, std::span<float* const>(b.in, b.channels), b.frames);

    for (std::uint32_t c = 0; c < b.channels; ++c) {
        // A copy taken before the call shows later whether the plug-in changed a separate input.
        std::copy_n(b.in[c], b.frames, input_copy_[c].begin());
        for (std::uint32_t i = 0; i < b.frames; ++i) {
            const float x = b.in[c][i];
            // The peak counts only finite samples. One non-finite sample marks the whole block,
            // which keeps its output from being judged and restarts the clean count.
            if (std::isfinite(x)) b.peak[c] = std::max(b.peak[c], std::fabs(x));
            else b.finite = false;
        }
        // Only separate outputs get the unwritten pattern; an in-place output starts out as the
        // input itself.
        if (!b.in_place[c]) std::fill_n(b.out[c], b.frames, bits_to_float(UNWRITTEN_BITS));
    }
    return b;
}

void AudioActor::log_block(const Block& b, const std::vector<host::Event>& events) {
    // "in place" when channel 0 and, in stereo, channel 1 both share buffers; "partly in place"
    // when only one does.
    const bool any_in_place = b.in_place[0] || b.in_place[1];
    log_.add(format(
        "block %llu: %u frames, %s, [%s], %s, input: %s", static_cast<unsigned long long>(session_blocks_), b.frames,
        any_in_place ? (b.in_place[0] && (b.channels == 1 || b.in_place[1]) ? "in place" : "partly in place")
                     : "separate buffers",
        describe(events).c_str(),
        !transport_.present ? "no transport"
                            : format("tempo %g%s", transport_.tempo,
                                     (transport_.flags & transport_is_playing) ? " playing" : " stopped")
                                  .c_str(),
        signal_.describe().c_str()));
}

// Folds in the bits of every output sample, FNV-1a style with its 64-bit prime, so runs that
// produce the same output bits end with the same digest.
void AudioActor::count_block(const Block& b, std::size_t events) {
    ++counts_.blocks;
    ++session_blocks_;
    counts_.events += events;
    counts_.audio_seconds += b.frames / session_.sample_rate;
    if (b.in_place[0] || b.in_place[1]) ++counts_.in_place_blocks;

    for (std::uint32_t c = 0; c < b.channels; ++c) {
        for (std::uint32_t i = 0; i < b.frames; ++i) {
            digest_ ^= float_bits(b.out[c][i]);
            digest_ *= 0x100000001b3ull;
        }
        peaks_[c].push(b.peak[c], b.frames);
    }
    // clean_frames_ counts frames of finite input since the last non-finite sample; a block with
    // any non-finite input sets it back to 0.
    clean_frames_ = b.finite ? clean_frames_ + b.frames : 0;
}

void AudioActor::process_block(bool hold) {
    // Events are drawn before the transport evolves, and the record sent is the evolved state.
    // Steady time and transport advance only after the call, so the next block starts where this
    // one ended.
    Block b = fill_block();
    std::vector<host::Event> events;
    add_events(b.frames, hold, events);
    evolve_transport();
    const clap_event_transport_t transport = transport_event(0);

    BlockCall call;
    call.frames = b.frames;
    call.channels = b.channels;
    call.in = b.in;
    call.out = b.out;
    // One block in twenty gets random hint bits, and one in twenty reports steady time -1.
    call.hint_bits = rng_.chance(0.05) ? rng_.next() : 0;
    call.steady_time = rng_.chance(0.05) ? -1 : steady_time_;
    call.sample_rate = session_.sample_rate;
    // transport is a local that outlives the process call; a missing transport is passed as null.
    call.transport = transport_.present ? &transport : nullptr;
    call.garbage_transport = transport_.garbage_position;
    call.events = events;

    log_block(b, events);
    const BlockResult result = session_.plugin->process(call);
    steady_time_ += b.frames;
    advance_transport(b.frames);

    // Runs before count_block, so the bound uses the peak history of earlier blocks plus this
    // block's own peak.
    check_block(b.frames, result, b.in_place, b.peak, b.finite);
    count_block(b, events.size());
}

// The checks run in order: the plug-in's own problem, guards, separate inputs left untouched,
// out-events, then output values. They stop at the first failure, so a block reports one fault.
void AudioActor::check_block(std::uint32_t frames, const BlockResult& result, const bool (&in_place)[2],
                             const float (&block_peak)[2], bool block_finite) {
    if (!result.problem.empty()) {
        fail(result.problem);
        return;
    }

    for (std::uint32_t c = 0; c < session_.channels; ++c) {
        for (const auto* buffer : {&inputs_[c], &outputs_[c]}) {
            const bool is_input = buffer == &inputs_[c];
            // An in-place channel's output is its input buffer, which is already checked as input.
            if (!is_input && in_place[c]) continue;
            for (std::size_t g = 0; g < GUARD; ++g) {
                const std::size_t before = g;
                const std::size_t after = GUARD + frames + g;
                // Index g lies before the block and GUARD + frames + g after it: with 100 frames
                // and GUARD 16, the trailing guard is 116..131.
                if (float_bits((*buffer)[before]) != GUARD_BITS || float_bits((*buffer)[after]) != GUARD_BITS) {
                    fail(format("the plug-in wrote outside the %u frames of %s buffer of channel %u", frames,
                                is_input ? (in_place[c] ? "the in-place" : "the input") : "the output", c));
                    return;
                }
            }
            // The guards after a short block start inside the allocation, so the rest of it
            // must also stay as it was.
            for (std::size_t i = GUARD + frames + GUARD; i < buffer->size(); ++i) {
                if (float_bits((*buffer)[i]) != GUARD_BITS) {
                    // Counts from the end of the block: with 100 frames, a changed sample at index
                    // 132, the first after the guard, reports 17 frames past.
                    fail(format("the plug-in wrote %zu frames past the %u of channel %u", i - GUARD - frames + 1,
                                frames, c));
                    return;
                }
            }
        }
        if (!in_place[c] &&
            std::memcmp(inputs_[c].data() + GUARD, input_copy_[c].data(), frames * sizeof(float)) != 0) {
            fail(format("the plug-in changed its input buffer of channel %u (not in place)", c));
            return;
        }
    }

    for (const host::Event& e : result.out_events) {
        // An out-event must be at least a header long and fall at a frame inside this block.
        if (e.header().size < sizeof(clap_event_header_t) || e.time() >= frames) {
            fail(format("the plug-in sent an event of size %u at frame %u of a %u-frame block", e.header().size,
                        e.time(), frames));
            return;
        }
    }

    // Judged only when no non-finite sample is left anywhere the output may still hear it.
    if (!block_finite || clean_frames_ < memory_frames_) return;
    ++counts_.checked_blocks;
    for (std::uint32_t c = 0; c < session_.channels; ++c) {
        // In place, the output is read from the input buffer.
        const float* out = in_place[c] ? inputs_[c].data() + GUARD : outputs_[c].data() + GUARD;
        const float heard = std::max(peaks_[c].peak(), block_peak[c]);
        // With a factor of 2 and an input peak of 0.5, output may reach ±(1 + FLOOR).
        const double bound = bound_factor_ * heard + OutputBound::FLOOR;
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float y = out[i];
            // Tested before finiteness because the pattern is itself a NaN, which the next test
            // would report less precisely.
            if (float_bits(y) == UNWRITTEN_BITS) {
                fail(format("frame %u of channel %u was left unwritten (%s)", i, c, result.status));
                return;
            }
            if (!std::isfinite(y)) {
                fail(format("output %g at frame %u of channel %u, from finite input", static_cast<double>(y), i, c));
                return;
            }
            if (std::fabs(y) > bound) {
                fail(
                    format("output %g at frame %u of channel %u is beyond what the plug-in can make of its input: "
                           "the input stayed within ±%g for the last %.2f s, which allows ±%g",
                           static_cast<double>(y), i, c, static_cast<double>(heard),
                           static_cast<double>(memory_frames_) / session_.sample_rate, bound));
                return;
            }
        }
    }
}

}  // namespace soak
