/*
 * Renders a song through an audio plug-in block by block. RenderSession::start picks an input
 * layout, activates the plug-in, starts processing and records its latency and tail.
 * RenderSession::run then, for each block, reads the input, gathers that block's events and
 * transport, processes, and writes the main output to a sink, dropping the first latency frames
 * when compensation is on. block_events expects song events in ascending frame order and shares a
 * cursor across blocks, so each block resumes where the previous one stopped. The destructor
 * deactivates the plug-in unless the session was moved from.
 */
#include "render_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvo_render {
namespace {

// Returns the index of the first port flagged main, or 0 when none is, including for an empty
// list, so callers must know the list is non-empty before indexing with it.
std::size_t main_port(const std::vector<host::AudioPortInfo>& ports) {
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].is_main()) return i;
    return 0;
}

// Only the first note port is read, and CLAP form wins over MIDI when both bits are set.
NoteDialect dialect_of(const host::PluginInstance& plugin) {
    const auto ports = plugin.note_ports(true);
    if (!ports || ports->empty()) return NoteDialect::None;
    const std::uint32_t dialects = ports->front().supported_dialects;
    if (dialects & clap_abi::note_dialect_clap) return NoteDialect::Clap;
    if (dialects & clap_abi::note_dialect_midi) return NoteDialect::Midi;
    return NoteDialect::None;
}

// Builds one note event at the block-relative offset `time`; a CLAP note-off always carries
// velocity 0.
host::Event note_event(const SongEvent& note, std::uint32_t time, NoteDialect dialect) {
    const bool on = note.kind == SongEvent::Kind::NoteOn;
    if (dialect == NoteDialect::Clap) {
        return host::make_note_event(on ? clap_abi::event_note_on : clap_abi::event_note_off, time, note.key,
                                     on ? note.value : 0.0);
    }
    clap_abi::clap_event_midi_t midi{};
    midi.header = {sizeof(midi), time, clap_abi::core_event_space_id, clap_abi::event_midi, 0};
    midi.port_index = 0;
    // A MIDI note-on of velocity 0 is a note-off, so a quiet note must keep at least 1.
    const auto velocity = static_cast<std::uint8_t>(std::clamp<long>(std::lround(note.value * 127.0), 1, 127));
    // The status bytes use MIDI channel 0, and a note-off sends velocity 0.
    midi.data[0] = on ? 0x90 : 0x80;
    midi.data[1] = static_cast<std::uint8_t>(note.key);
    midi.data[2] = on ? velocity : 0;
    return host::Event::of(midi);
}

// The input's frames of this block, and silence past the input's end.
std::expected<void, std::string> read_block(AudioSource& source, Channels& buffer,
                                            const std::vector<std::span<float>>& spans, std::uint32_t readable) {
    // Zeroing first makes a block wholly past the input's end (readable 0) pure silence without
    // calling the source.
    for (auto& channel : buffer) std::fill(channel.begin(), channel.end(), 0.0f);
    if (readable == 0) return {};
    if (auto ok = source.read(spans, readable); !ok) return ok;
    // A source may give samples past the requested length; only the input's frames count.
    for (auto& channel : buffer) std::fill(channel.begin() + readable, channel.end(), 0.0f);
    return {};
}

// Fills the main input port from the source. A source with fewer channels than the port is
// repeated cyclically: a mono source feeds both channels of a stereo port, and a stereo source
// feeds a 4-channel port as 0,1,0,1. All `frames` samples are copied, and those past `readable`
// are already zero.
void fill_main_input(host::PortBuffers& ports, std::size_t main, const Channels& from_source, std::uint32_t frames) {
    const auto source_channels = static_cast<std::uint32_t>(from_source.size());
    const std::size_t port_channels = ports.channel_count(main);
    for (std::size_t c = 0; c < port_channels; ++c) {
        auto& into = ports.channel(main, c);
        // The mix uses +=, so it relies on the port buffer being zeroed beforehand, as run does. A
        // stereo pair of 1.0 and 0.5 mixes to 0.75.
        if (port_channels == 1 && source_channels > 1) {
            // A mono-only plug-in hears the mix of all input channels.
            for (const auto& from : from_source)
                for (std::uint32_t i = 0; i < frames; ++i) into[i] += from[i] / static_cast<float>(source_channels);
        } else {
            const auto& from = from_source[c % source_channels];
            std::copy(from.begin(), from.begin() + frames, into.begin());
        }
    }
}

// Only note-ons are counted, in either form. A MIDI event counts when its status nibble is 0x9 on
// any channel.
void count_sent(const std::vector<host::Event>& events, RenderStats& stats) {
    for (const host::Event& e : events) {
        if (e.is_core(clap_abi::event_transport)) ++stats.transport_events_sent;
        if (e.is_core(clap_abi::event_param_value)) ++stats.param_events_sent;
        if (e.is_core(clap_abi::event_note_on)) ++stats.notes_sent;
        if (const auto* midi = e.as<clap_abi::clap_event_midi_t>(); midi && e.is_core(clap_abi::event_midi)) {
            if ((midi->data[0] & 0xf0) == 0x90) ++stats.notes_sent;
        }
    }
}

// Each channel span is cut to `frames`, so a short final block reaches the plug-in at its true
// length. `at` is used only in the error text.
std::expected<void, std::string> process_block(host::PluginInstance& plugin, const host::PortBuffers& inputs,
                                               host::PortBuffers& outputs, std::uint32_t frames,
                                               host::Transport transport, const std::vector<host::Event>& events,
                                               std::uint64_t at) {
    const auto in_spans = inputs.const_spans();
    auto out_spans = outputs.spans();
    host::ProcessBlock block;
    block.frames = frames;
    for (const auto& port : in_spans) {
        auto& p = block.inputs.emplace_back();
        for (const auto& c : port) p.push_back(c.first(frames));
    }
    for (const auto& port : out_spans) {
        auto& p = block.outputs.emplace_back();
        for (const auto& c : port) p.push_back(c.first(frames));
    }
    block.transport = transport;
    block.events = events;

    const auto result = plugin.process(block);
    if (!result) return std::unexpected(result.error());
    // Every status other than process_error is accepted.
    if (result->status == clap_abi::process_error) {
        return std::unexpected("the plug-in reported a processing error at frame " + std::to_string(at));
    }
    return {};
}

// The main output's frames from `skip` on.
std::expected<void, std::string> write_block(AudioSink& sink, const host::PortBuffers& outputs, std::size_t main,
                                             std::uint32_t skip, std::uint32_t frames) {
    std::vector<std::span<const float>> written;
    for (std::size_t c = 0; c < outputs.channel_count(main); ++c) {
        written.emplace_back(outputs.channel(main, c).data() + skip, frames - skip);
    }
    return sink.write(written, frames - skip);
}

}  // namespace

// Builds a one-off timeline that just reaches `frame` (frame + 1 frames long) and reads its
// transport there.
host::Transport transport_at(const TransportSettings& settings, std::uint64_t frame, double sample_rate) {
    const Timeline timeline(TempoMap(settings.tempo), settings.position_beats, settings.playing, std::nullopt,
                            sample_rate, frame + 1);
    return timeline.transport_at(frame);
}

// `next` is a cursor kept across calls. Events before `first_frame` are skipped, not sent late.
// Events in [first_frame, first_frame + frames) get a block-relative time: with first_frame 1024
// and frames 512, an event at 1300 gets time 276. With no note dialect, notes are dropped but the
// cursor still passes them.
std::vector<host::Event> block_events(std::span<const SongEvent> events, std::size_t& next, std::uint64_t first_frame,
                                      std::uint32_t frames, const Timeline& timeline, NoteDialect dialect) {
    std::vector<host::Event> out;
    while (next < events.size() && events[next].frame < first_frame) ++next;
    for (; next < events.size() && events[next].frame < first_frame + frames; ++next) {
        const SongEvent& e = events[next];
        const auto time = static_cast<std::uint32_t>(e.frame - first_frame);
        switch (e.kind) {
            case SongEvent::Kind::Transport:
                out.push_back(host::make_transport_event(timeline.transport_at(e.frame), time));
                break;
            case SongEvent::Kind::Param: out.push_back(host::make_param_value_event(time, e.param, e.value)); break;
            case SongEvent::Kind::NoteOff:
            case SongEvent::Kind::NoteOn:
                if (dialect != NoteDialect::None) out.push_back(note_event(e, time, dialect));
                break;
        }
    }
    return out;
}

// Returns nothing when the current main input already has `channels` channels. Otherwise it
// returns the first config with a main input of exactly that count and a main output with at least
// one channel, or nothing if none matches.
std::optional<clap_abi::clap_id> choose_ports_config(std::span<const host::AudioPortsConfig> configs,
                                                     std::uint32_t channels,
                                                     std::uint32_t current_main_input_channels) {
    if (channels == current_main_input_channels) return std::nullopt;
    for (const auto& c : configs) {
        if (c.has_main_input && c.main_input_channel_count == channels && c.has_main_output &&
            c.main_output_channel_count > 0) {
            return c.id;
        }
    }
    return std::nullopt;
}

// An explicit tail wins: 1.0 s at 48000 Hz gives latency + 48000. Otherwise the tail is at least
// 0.5 s (24000 frames), raised to the plug-in's own tail but capped at 60 s. A plug-in tail of
// 100000 frames therefore gives latency + 100000.
std::uint64_t padding_frames(std::optional<double> tail_seconds, std::uint32_t latency,
                             std::optional<std::uint32_t> plugin_tail, double sample_rate) {
    const auto frames_of = [&](double seconds) { return static_cast<std::uint64_t>(std::ceil(seconds * sample_rate)); };
    if (tail_seconds) return latency + frames_of(*tail_seconds);
    std::uint64_t after = frames_of(0.5);
    if (plugin_tail) after = std::max(after, std::min<std::uint64_t>(*plugin_tail, frames_of(60.0)));
    return latency + after;
}

RenderSession::RenderSession(host::PluginInstance& plugin, double sample_rate, std::uint32_t input_channels,
                             std::uint32_t block_frames)
    : plugin_(&plugin), sample_rate_(sample_rate), input_channels_(input_channels), block_frames_(block_frames) {}

// Nulling `other.plugin_` makes only this session deactivate the plug-in.
RenderSession::RenderSession(RenderSession&& other) noexcept
    : plugin_(std::exchange(other.plugin_, nullptr)),
      sample_rate_(other.sample_rate_),
      input_channels_(other.input_channels_),
      block_frames_(other.block_frames_),
      latency_(other.latency_),
      plugin_tail_(other.plugin_tail_),
      selected_layout_(std::move(other.selected_layout_)),
      warnings_(std::move(other.warnings_)) {}

RenderSession::~RenderSession() {
    if (plugin_ != nullptr) plugin_->deactivate();
}

std::expected<RenderSession, std::string> RenderSession::start(host::PluginInstance& plugin, double sample_rate,
                                                               std::uint32_t input_channels,
                                                               std::uint32_t block_frames) {
    // From here on, every error return destroys `session`, and its destructor calls deactivate.
    RenderSession session(plugin, sample_rate, input_channels, block_frames);

    const auto inputs = plugin.audio_ports(true);
    if (!inputs) return std::unexpected(inputs.error());
    // A layout is chosen only before activation, and only when there is input and the plug-in has
    // input ports.
    if (input_channels > 0 && !inputs->empty()) {
        const std::uint32_t current = (*inputs)[main_port(*inputs)].channel_count;
        const auto configs = plugin.audio_ports_configs();
        if (configs) {
            if (const auto id = choose_ports_config(*configs, input_channels, current)) {
                // A failed selection is ignored, and selected_layout_ is set only on success.
                if (plugin.select_audio_ports_config(*id)) {
                    for (const auto& c : *configs)
                        if (c.id == *id) session.selected_layout_ = c.name;
                }
            }
        }
    } else if (input_channels > 0) {
        session.warnings_.push_back("the plug-in takes no audio input; the input only sets the length");
    }

    // Activates with a minimum block of 1 frame and a maximum of block_frames.
    if (auto ok = plugin.activate(sample_rate, 1, block_frames); !ok) {
        return std::unexpected("the plug-in did not activate at " + std::to_string(std::lround(sample_rate)) +
                               " Hz: " + ok.error());
    }
    if (plugin.active_outputs().empty()) return std::unexpected("the plug-in has no audio output to render");
    if (auto ok = plugin.start_processing(); !ok) return std::unexpected(ok.error());

    // Latency stays at its default without the extension, but a failing query aborts the start.
    if (plugin.has_extension(clap_abi::ext_latency)) {
        const auto latency = plugin.latency();
        if (!latency) return std::unexpected(latency.error());
        session.latency_ = *latency;
    }
    // UINT32_MAX means "forever": nothing a file can hold.
    if (const auto tail = plugin.tail(); tail && *tail != std::numeric_limits<std::uint32_t>::max()) {
        session.plugin_tail_ = *tail;
    }
    return session;
}

std::uint64_t RenderSession::padding(std::optional<double> tail_seconds) const {
    return padding_frames(tail_seconds, latency_, plugin_tail_, sample_rate_);
}

NoteDialect RenderSession::note_dialect() const { return dialect_of(*plugin_); }

std::uint32_t RenderSession::output_channels() const {
    const auto& outputs = plugin_->active_outputs();
    return outputs[main_port(outputs)].channel_count;
}

std::expected<RenderStats, std::string> RenderSession::run(AudioSource& source, AudioSink& sink, const RenderJob& job,
                                                           const ProgressFn& progress) {
    host::PluginInstance& plugin = *plugin_;
    // The read buffers and the sink are sized from the session's counts, so any mismatch is
    // refused before processing.
    if (source.channels() != input_channels_)
        return std::unexpected("the source has another channel count than the session");
    if (sink.channels() != output_channels())
        return std::unexpected("the sink has another channel count than the plug-in's output");

    if (job.timeline == nullptr) return std::unexpected("a render needs a timeline");
    const Timeline& timeline = *job.timeline;
    RenderStats stats;
    stats.latency = latency_;
    stats.warnings = warnings_;
    const std::uint64_t total = timeline.total_frames();
    // The number of output frames still to discard for latency compensation.
    std::uint64_t to_drop = job.compensate_latency ? latency_ : 0;

    const NoteDialect dialect = note_dialect();
    // The warning needs notes to be requested, at least one note-on to exist, and the plug-in to
    // accept neither form.
    const bool has_notes =
        std::ranges::any_of(job.events, [](const SongEvent& e) { return e.kind == SongEvent::Kind::NoteOn; });
    if (job.notes_requested && has_notes && dialect == NoteDialect::None) {
        stats.warnings.push_back("the plug-in takes no notes in CLAP or MIDI form; the notes were not sent");
    }

    const auto& in_ports = plugin.active_inputs();
    const auto& out_ports = plugin.active_outputs();
    host::PortBuffers in_buffers(in_ports, block_frames_);
    host::PortBuffers out_buffers(out_ports, block_frames_);
    const std::size_t in_main = main_port(in_ports);
    const std::size_t out_main = main_port(out_ports);

    // One vector per input channel, with read_spans viewing them. The views stay valid because the
    // vectors are never resized.
    Channels read_buffer(input_channels_, std::vector<float>(block_frames_));
    std::vector<std::span<float>> read_spans(read_buffer.begin(), read_buffer.end());

    // This snapshot lets the render detect latency changes reported during the loop.
    const int latency_changes_before = plugin.host().calls().latency_changes;
    std::size_t next_event = 0;

    for (std::uint64_t done = 0; done < total;) {
        // With total 1000 and block 256, the blocks are 256, 256, 256 and 232.
        const auto frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(block_frames_, total - done));
        // The inner min keeps the subtraction from wrapping. With input_frames 600, done 512 gives
        // 88 readable frames, and done 768 gives 0.
        const auto readable = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(frames, job.input_frames - std::min(done, job.input_frames)));
        if (auto ok = read_block(source, read_buffer, read_spans, readable); !ok) return std::unexpected(ok.error());
        // The port buffers are cleared each block, which fill_main_input's mono mix depends on.
        in_buffers.fill(0.0f);
        if (!in_ports.empty() && input_channels_ > 0) fill_main_input(in_buffers, in_main, read_buffer, frames);
        out_buffers.fill(0.0f);

        const std::vector<host::Event> events = block_events(job.events, next_event, done, frames, timeline, dialect);
        count_sent(events, stats);
        // The transport passed with each block is the one at the block's first frame.
        if (auto ok = process_block(plugin, in_buffers, out_buffers, frames, timeline.transport_at(done), events, done);
            !ok)
            return std::unexpected(ok.error());
        // Main-thread callbacks are serviced after each processed block.
        plugin.run_main_thread_callback();

        // With latency 300 and block 256, the first block writes nothing, and the second skips 44
        // and writes 212.
        const auto skip = static_cast<std::uint32_t>(std::min<std::uint64_t>(to_drop, frames));
        to_drop -= skip;
        if (skip < frames) {
            if (auto ok = write_block(sink, out_buffers, out_main, skip, frames); !ok)
                return std::unexpected(ok.error());
            stats.written_frames += frames - skip;
        }
        done += frames;
        stats.processed_frames = done;
        if (progress) progress(done, total);
    }

    // Compensation used only the latency read at start, so a change reported during the render is
    // surfaced as a warning.
    if (plugin.host().calls().latency_changes != latency_changes_before) {
        stats.warnings.push_back(
            "the plug-in changed its latency during the render; compensation used the first value (" +
            std::to_string(latency_) + " frames)");
    }
    return stats;
}

}  // namespace tarvo_render
