#pragma once
// The audio thread of the soak host. While the main thread keeps the plug-in active, it
// plays blocks of random size within the activated range, in place or into separate
// buffers, with hostile input, parameter, note and foreign events and a transport that
// jumps, loops, stops and disappears; and between blocks now and then a reset, a flush
// or a pause. After every block it checks what the plug-in did with the buffers. The
// blocks are made once for both formats; each plug-in side hands them over in its own
// records (soak_plugin.hpp).

#include "actions.hpp"
#include "catalogue.hpp"
#include "input_signal.hpp"
#include "output_bound.hpp"
#include "random.hpp"
#include "report.hpp"
#include "soak_plugin.hpp"

#include <clap_abi/clap.hpp>
#include <host/events.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace soak {

// One activation, as the main thread hands it to the audio thread.
struct Session {
    SoakPlugin* plugin = nullptr;
    std::uint64_t index = 0;
    double sample_rate = 48000.0;
    std::uint32_t min_frames = 1;
    std::uint32_t max_frames = 512;
    std::uint32_t channels = 2;
};

struct AudioCounts {
    std::uint64_t sessions = 0;
    std::uint64_t blocks = 0;
    std::uint64_t checked_blocks = 0;  // with a clean input history, so the output was judged
    std::uint64_t in_place_blocks = 0;
    std::uint64_t events = 0;
    std::uint64_t resets = 0;
    std::uint64_t flushes = 0;
    std::uint64_t pauses = 0;
    double audio_seconds = 0.0;
};

class AudioActor {
public:
    AudioActor(Random rng, const Weights& weights, const std::vector<KnownParam>& catalogue, Failures& failures,
               ActionLog& log);

    // Start and stop processing for one activation.
    void start(const Session& session);
    void stop();
    // One action. While `hold_param_values` is set no parameter value reaches the plug-in
    // (the main thread is comparing saved states); modulation still does.
    void step(bool hold_param_values);

    bool running() const { return running_; }
    std::uint64_t session_blocks() const { return session_blocks_; }
    const AudioCounts& counts() const { return counts_; }
    std::uint64_t digest() const { return digest_; }

private:
    struct TransportState {
        bool present = true;
        std::uint32_t flags = 0;
        double tempo = 120.0;
        double beats = 0.0;
        double seconds = 0.0;
        bool looping = false;
        double loop_start = 0.0;
        double loop_end = 4.0;
        bool garbage_position = false;  // raw random fixed-point positions
    };

    // A block's buffers as the host hands them over, each channel in place or apart and
    // guarded on both sides, and what its input held.
    struct Block {
        std::uint32_t frames = 0;
        std::uint32_t channels = 0;
        bool in_place[2] = {false, false};
        float* in[2] = {nullptr, nullptr};
        float* out[2] = {nullptr, nullptr};
        float peak[2] = {0.0f, 0.0f};
        bool finite = true;
    };

    void process_block(bool hold);
    std::uint32_t draw_frames();
    Block fill_block();
    void log_block(const Block& b, const std::vector<host::Event>& events);
    void count_block(const Block& b, std::size_t events);
    void flush(bool hold);
    void add_events(std::uint32_t frames, bool hold, std::vector<host::Event>& events);
    void add_param_events(std::uint32_t frames, std::vector<host::Event>& events, bool mods_only);
    void add_note_events(std::uint32_t frames, std::vector<host::Event>& events);
    void add_foreign_events(std::uint32_t frames, std::vector<host::Event>& events);
    std::string describe(const std::vector<host::Event>& events) const;
    void evolve_transport();
    void advance_transport(std::uint32_t frames);
    clap_abi::clap_event_transport_t transport_event(std::uint32_t time) const;
    void restart_history();
    void check_block(std::uint32_t frames, const BlockResult& result, const bool (&in_place)[2],
                     const float (&block_peak)[2], bool block_finite);
    void fail(const std::string& what);

    Random rng_;
    std::array<double, 4> weights_;  // process, reset, flush, pause
    const std::vector<KnownParam>& catalogue_;
    Failures& failures_;
    ActionLog& log_;
    double bound_factor_;

    Session session_;
    bool running_ = false;
    std::uint64_t session_blocks_ = 0;
    InputSignal signal_;
    TransportState transport_;
    std::int64_t steady_time_ = 0;

    // [channel]: guard samples, the block, guard samples.
    std::vector<float> inputs_[2];
    std::vector<float> outputs_[2];
    std::vector<float> input_copy_[2];
    PeakWindow peaks_[2];
    std::uint64_t memory_frames_ = 0;
    std::uint64_t clean_frames_ = 0;  // frames since the last non-finite input sample

    AudioCounts counts_;
    std::uint64_t digest_ = 0xcbf29ce484222325ull;
};

}  // namespace soak
