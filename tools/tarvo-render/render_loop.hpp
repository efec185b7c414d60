#pragma once
// Driving an activated plug-in over a whole render: the port layout, the transport and note
// events of each block, latency compensation and the tail.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <host/plugin_instance.hpp>
#include "audio_stream.hpp"
#include "song_events.hpp"
#include "timeline.hpp"

namespace tarvo_render {

struct TransportSettings {
    double tempo = 120.0;
    double position_beats = 0.0;
    bool playing = true;
};

// The host transport at `frame` frames after the first, in 4/4, at one steady tempo.
host::Transport transport_at(const TransportSettings& settings, std::uint64_t frame, double sample_rate);

// One block's events as the plug-in gets them: `events` from the first at or after
// `first_frame` (advanced past the block), with times inside the block, in the order of
// SongEvent::Kind at one frame. A transport event carries the timeline's transport at its
// frame; notes go in the plug-in's dialect (CLAP, else MIDI 1.0).
enum class NoteDialect { None, Clap, Midi };
std::vector<host::Event> block_events(std::span<const SongEvent> events, std::size_t& next, std::uint64_t first_frame,
                                      std::uint32_t frames, const Timeline& timeline, NoteDialect dialect);

// The configuration to select so the main input takes `channels` channels, if the current
// layout does not already and one of the configurations does.
std::optional<clap_abi::clap_id> choose_ports_config(std::span<const host::AudioPortsConfig> configs,
                                                     std::uint32_t channels, std::uint32_t current_main_input_channels);

// Frames of silence rendered after the input: the plug-in's latency, so the last input
// frame comes out, and then the tail, the time heard after it. An explicit tail is taken
// as given; the default is half a second, or the plug-in's own tail when it reports a
// finite one that is longer (at most a minute). Whether the latency is then cut from the
// front of the output or kept, the same tail follows the input's last frame.
std::uint64_t padding_frames(std::optional<double> tail_seconds, std::uint32_t latency,
                             std::optional<std::uint32_t> plugin_tail, double sample_rate);

struct RenderJob {
    std::uint64_t input_frames = 0;
    // Its length is the render's: input_frames plus RenderSession::padding().
    const Timeline* timeline = nullptr;
    std::span<const SongEvent> events;  // frames from the first input frame
    bool compensate_latency = true;
    // Whether notes the plug-in cannot take deserve a warning: the user's own do, the
    // demo's (sent in case the plug-in wants them) do not.
    bool notes_requested = true;
};

struct RenderStats {
    std::uint32_t latency = 0;
    std::uint64_t processed_frames = 0;
    std::uint64_t written_frames = 0;
    std::size_t notes_sent = 0;  // note-ons that reached the plug-in
    std::size_t param_events_sent = 0;
    std::size_t transport_events_sent = 0;
    std::vector<std::string> warnings;
};

using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Owns the plug-in's activation for one render: activates on start(), deactivates when
// destroyed.
class RenderSession {
public:
    static std::expected<RenderSession, std::string> start(host::PluginInstance& plugin, double sample_rate,
                                                           std::uint32_t input_channels, std::uint32_t block_frames);
    RenderSession(RenderSession&& other) noexcept;
    RenderSession& operator=(RenderSession&&) = delete;
    RenderSession(const RenderSession&) = delete;
    ~RenderSession();

    std::uint32_t latency() const { return latency_; }
    // Frames rendered after the input (see padding_frames).
    std::uint64_t padding(std::optional<double> tail_seconds) const;
    std::uint32_t output_channels() const;
    NoteDialect note_dialect() const;
    // A layout chosen to fit the input, e.g. "Mono"; empty when the default was kept.
    const std::string& selected_layout() const { return selected_layout_; }

    // The source must have the input channel count given to start(); the sink the output's.
    std::expected<RenderStats, std::string> run(AudioSource& source, AudioSink& sink, const RenderJob& job,
                                                const ProgressFn& progress = {});

private:
    RenderSession(host::PluginInstance& plugin, double sample_rate, std::uint32_t input_channels,
                  std::uint32_t block_frames);

    host::PluginInstance* plugin_;
    double sample_rate_;
    std::uint32_t input_channels_;
    std::uint32_t block_frames_;
    std::uint32_t latency_ = 0;
    std::optional<std::uint32_t> plugin_tail_;
    std::string selected_layout_;
    std::vector<std::string> warnings_;
};

}  // namespace tarvo_render
