#pragma once
// What a plug-in built on this framework implements, and the records the
// framework hands it. Each format's front (CLAP, VST3) turns its host's calls into these.

#include <plugfw/editor.hpp>
#include <plugfw/param.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace plugfw {

// A parameter as the host lists it, in declaration order.
struct ParamEntry {
    Param* param;
    std::string_view group;  // CLAP module path, a VST3 unit of its own; empty for top-level
};

// The most channels a plug-in processes: AudioBuffer holds at most this many, and a layout
// with more is refused at activation.
inline constexpr std::uint32_t max_channels = 2;

// One main input and one main output port with the same channel count (1 .. max_channels).
struct AudioLayout {
    std::uint32_t id = 0;
    std::string_view name{};
    std::uint32_t channels = 2;
};

enum class ProcessMode : std::uint8_t { Realtime, Offline };

struct BufferConfig {
    float sample_rate = 0.0f;
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
    ProcessMode mode = ProcessMode::Realtime;
};

class InitContext {
public:
    InitContext() = default;
    explicit InitContext(std::string_view host_name) noexcept : host_name_(host_name) {}

    // The name the host gives itself (CLAP clap_host_t::name, VST3 IHostApplication::getName),
    // empty when it gives none; valid for the call. Hosts differ where their ABI leaves room
    // (which frame a song position belongs to, say), and a plug-in may have to know which it runs in.
    std::string_view host_name() const noexcept { return host_name_; }

    void set_latency(std::uint32_t samples) noexcept { latency_ = samples; }
    std::uint32_t latency() const noexcept { return latency_; }

private:
    std::string_view host_name_{};
    std::uint32_t latency_ = 0;
};

struct Transport {
    std::optional<double> tempo{};  // BPM
    bool playing = false;
    std::optional<double> position_beats{};  // quarter notes
    std::optional<double> position_seconds{};
    std::optional<std::int64_t> position_samples{};
    float sample_rate = 0.0f;
};

struct NoteEvent {
    enum class Kind : std::uint8_t { NoteOn, NoteOff, Choke, PolyPressure };
    Kind kind = Kind::NoteOn;
    std::uint8_t channel = 0;
    std::uint8_t note = 0;
    std::uint32_t timing = 0;  // frames from the start of the current piece of block
    float velocity = 0.0f;
    std::optional<std::int32_t> voice_id{};
};

class ProcessContext {
public:
    ProcessContext(const Transport& transport, std::span<const NoteEvent> events) noexcept
        : transport_(transport), events_(events) {}
    const Transport& transport() const noexcept { return transport_; }
    // Pops the next note event of the piece, in time order.
    std::optional<NoteEvent> next_event() noexcept {
        if (next_ >= events_.size()) return std::nullopt;
        return events_[next_++];
    }

private:
    const Transport& transport_;
    std::span<const NoteEvent> events_;
    std::size_t next_ = 0;
};

// The output port's channels (at most max_channels), already holding the input, processed in
// place. Without an output buffer from the host there are no channels and no frames.
struct AudioBuffer {
    std::span<float* const> channels;
    std::uint32_t frames = 0;
};

enum class ProcessStatus : std::uint8_t {
    Normal,     // may be put to sleep on silence
    KeepAlive,  // keep calling even on silence (a tail the host cannot see)
};

// Stream adapters for saved state: each call moves at most `size` bytes and
// returns how many moved, 0 at the end of the stream, negative on error.
using StateWriter = std::function<std::int64_t(const void* data, std::uint64_t size)>;
using StateReader = std::function<std::int64_t(void* data, std::uint64_t size)>;

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::span<const ParamEntry> params() const noexcept = 0;

    // Main thread, under the plug-in lock. False fails the host's activation.
    virtual bool initialize(const AudioLayout& layout, const BufferConfig& config, InitContext& context) = 0;
    // Audio thread (or main thread after a state load), under the plug-in lock.
    virtual void reset() noexcept = 0;
    // Audio thread, under the plug-in lock, once per piece of host block. The framework cuts a
    // host block at every frame where the transport or a parameter (its value or its
    // modulation) changes, so a piece runs wholly on one transport and one set of parameter
    // values: those in force from the piece's first frame. Changes at one frame apply
    // together, before that frame; note events keep their frames within the piece, and a
    // block without such changes is one piece.
    virtual ProcessStatus process(AudioBuffer& buffer, ProcessContext& context) noexcept = 0;

    // Main thread. A load only changes parameters and persisted fields; the framework
    // rebuilds an active plug-in afterwards if needs_initialize_after_load says so.
    virtual bool save_state(const StateWriter& write) const = 0;
    virtual bool load_state(const StateReader& read) = 0;
    // Main thread, right after a load succeeded while active, with the running activation's
    // layout and config. True when the loaded state changed something initialize sizes or
    // builds from: the framework then initializes and resets the plug-in again under the lock,
    // and the next block starts from nothing (a delay line, say, starts empty). False when
    // process takes every loaded value as it takes a parameter change, and nothing initialize
    // built depends on the state: playback then runs on through the load, and hosts do load
    // while playing (an undo, a preset browser). The default rebuilds.
    virtual bool needs_initialize_after_load(const AudioLayout&, const BufferConfig&) const { return true; }

    // The plug-in's editor, created with it and kept for its lifetime; null for none.
    virtual Editor* editor() noexcept { return nullptr; }
};

}  // namespace plugfw
