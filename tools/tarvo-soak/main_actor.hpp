#pragma once
// The main thread of the soak host. It creates the instance, activates it at one sample
// rate and block range after another, hands each activation to the audio side, and while
// that plays it saves and loads states (its own, cut short, bit-flipped, random, deeply
// nested, wrongly typed and valid but odd), converts parameter values to text and back,
// asks for latency, tail, parameters and ports, and answers the plug-in's callback
// requests. Then it stops the audio side, deactivates, and may pick another layout,
// flush parameters, set the render mode or create a new instance before the next round.
// The same actions drive either format; what only one format has is asked through the
// plug-in side's own calls (SoakPlugin).

#include "actions.hpp"
#include "audio_actor.hpp"
#include "catalogue.hpp"
#include "random.hpp"
#include "report.hpp"
#include "soak_host.hpp"
#include "soak_plugin.hpp"
#include "state_blobs.hpp"
#include "watchdog.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace soak {

// How the main thread reaches the audio side: another thread, or in lockstep mode the
// same one.
class AudioControl {
public:
    virtual ~AudioControl() = default;
    // Each returns once the audio side has done it.
    virtual void start(const Session& session) = 0;
    virtual void stop() = 0;
    virtual std::uint64_t session_blocks() const = 0;
    // Once this returns no parameter value reaches the plug-in until the release; the
    // main thread needs that to compare states it saved before and after a load.
    virtual void hold_param_values() = 0;
    virtual void release_param_values() = 0;
    // Gives the audio side time to get on.
    virtual void wait() = 0;
};

struct MainCounts {
    std::uint64_t activations = 0;
    std::uint64_t refused_activations = 0;
    std::uint64_t instances = 0;
    std::uint64_t saves = 0;
    std::uint64_t loads_accepted = 0;
    std::uint64_t loads_refused = 0;
    std::uint64_t text_conversions = 0;
    std::uint64_t queries = 0;
    std::uint64_t callbacks = 0;
};

class MainActor {
public:
    MainActor(Random rng, const Weights& weights, const std::vector<KnownParam>& catalogue, Failures& failures,
              SoakHost& host, Watchdog& watchdog, const PluginSource& source, AudioControl& audio, ActionLog& log);
    ~MainActor();

    void step();
    // Stops the audio side, deactivates and destroys the instance.
    void finish();

    const MainCounts& counts() const { return counts_; }
    std::uint64_t digest() const { return digest_; }

private:
    enum class Phase { Inactive, Active };

    void create_instance();
    void begin_session();
    void end_session();
    // One action, then whatever the plug-in side noticed that the action's own checks could not.
    void do_action(Action action);
    void act(Action action);

    // Actions.
    void state_own();
    void state_load(const Corrupt& corrupt);
    void state_variant();
    void text_round_trip();
    void text_junk();
    void text_buffer();
    void queries();
    void select_config();
    void main_flush();
    void render_mode();
    void refused_rate();
    void format_checks();

    // Saves and checks that the result is a complete, in-range state.
    std::optional<StateModel> save(Blob& blob, const char* when);
    void fail(const std::string& what);
    void mix(std::span<const std::uint8_t> bytes);
    void mix(const std::string& text);

    class Hold;

    Random rng_;
    Weights weights_;
    const std::vector<KnownParam>& catalogue_;
    Failures& failures_;
    SoakHost& host_;
    Watchdog& watchdog_;
    const PluginSource& source_;
    AudioControl& audio_;
    ActionLog& log_;

    std::unique_ptr<SoakPlugin> plugin_;
    Phase phase_ = Phase::Inactive;
    std::uint32_t selected_config_ = 0;
    std::uint32_t channels_ = 2;
    double last_rate_ = 0.0;
    std::uint32_t latency_ = 0;  // reported by the last successful activation of this instance
    std::uint64_t session_index_ = 0;
    std::uint64_t actions_left_ = 0;
    std::uint64_t actions_total_ = 0;
    std::uint64_t blocks_wanted_ = 0;

    MainCounts counts_;
    std::uint64_t digest_ = 0xcbf29ce484222325ull;
};

}  // namespace soak
