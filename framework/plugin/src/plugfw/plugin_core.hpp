#pragma once
// What every format's front does the same way with one plug-in instance: the Plugin and the
// lock around it, the block splitter, the chosen layout, activation from a BufferConfig,
// reset, and state loads that tell the front what the host must be told afterwards.
//
// A front keeps only what its format makes different: how the host calls, how events and
// buffers arrive, how the host is told of changes. Threads: layout choice, activation,
// deactivation and state on the host's main thread; reset and the splitter on the audio
// thread, under lock(). The lock keeps initialize, reset and process from overlapping.

#include <plugfw/block_splitter.hpp>
#include <plugfw/definition.hpp>
#include <plugfw/plugin.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plugfw {

// What a state load changed, for the front to report to its host once the load has returned.
struct LoadOutcome {
    bool loaded = false;          // the plug-in took the state (and, when active, re-initialized)
    bool values_changed = false;  // some parameter's host value differs from before the load
    bool latency_changed = false;
};

// Output channels the host gave, made ready for in-place processing: each takes its input
// channel's samples when the host gave a separate buffer, and a channel without an input
// starts silent, so nothing unwritten ever reaches the host.
void bring_input_in_place(float* const* outputs, std::uint32_t output_count, float* const* inputs,
                          std::uint32_t input_count, std::uint32_t frames) noexcept;

class PluginCore {
public:
    // `on_reset` clears the front's own audio-thread state (notes it holds, say) whenever the
    // plug-in is reset; it is called under the lock and must not allocate.
    PluginCore(const PluginDefinition& definition, void (*on_reset)(void* context) noexcept = nullptr,
               void* reset_context = nullptr);

    const PluginDefinition& definition() const noexcept { return definition_; }
    Plugin& plugin() noexcept { return *plugin_; }
    const Plugin& plugin() const noexcept { return *plugin_; }
    std::mutex& lock() noexcept { return lock_; }
    BlockSplitter& splitter() noexcept { return splitter_; }

    // Main thread, before activation: what every later initialize hands the plug-in.
    void set_host_name(std::string_view name) { host_name_ = name; }

    const AudioLayout& layout() const noexcept { return definition_.layouts[layout_index_]; }
    std::size_t layout_index() const noexcept { return layout_index_; }
    // Refused while active: the plug-in was initialized for the layout it has.
    bool select_layout(std::size_t index) noexcept;

    // Initializes the plug-in for the layout and `config`. Refuses a second activation and a
    // layout with more channels than a plug-in processes. On success *latency_changed says
    // whether the latency differs from the last one reported.
    bool activate(const BufferConfig& config, bool* latency_changed);
    // Whether activate(config) would succeed now, for a format whose host asks before it
    // activates: the plug-in is initialized for `config` (only it knows what it refuses) and
    // nothing else changes, the reported latency included. The latency activation would
    // report, or nothing when refused (always while active).
    std::optional<std::uint32_t> can_activate(const BufferConfig& config);
    // The plug-in keeps its engine: a later activation replaces it.
    void deactivate() noexcept { active_ = false; }
    bool active() const noexcept { return active_; }
    const BufferConfig& buffer_config() const noexcept { return buffer_config_; }
    std::uint32_t latency() const noexcept { return latency_; }

    // Audio thread (or main thread between blocks): takes the lock.
    void reset() noexcept;

    // The parameter with this id (the CLAP id, which the other formats share), or null.
    Param* find_param(std::uint32_t id) const noexcept;
    // Host values of every parameter, in declaration order.
    std::vector<double> host_values() const;

    bool save_state(const StateWriter& write) const { return plugin_->save_state(write); }
    // Loads, then, if the plug-in needs it (Plugin::needs_initialize_after_load), rebuilds an
    // active plug-in from the loaded values so the next block starts clean; otherwise the
    // running plug-in takes them from its next block. May throw what the plug-in's load throws.
    LoadOutcome load_state(const StateReader& read);

private:
    bool take_latency(std::uint32_t latency) noexcept { return latency != latency_.exchange(latency); }
    bool layout_fits() const noexcept { return layout().channels != 0 && layout().channels <= max_channels; }

    const PluginDefinition& definition_;
    std::unique_ptr<Plugin> plugin_;
    std::mutex lock_;
    BlockSplitter splitter_;
    void (*on_reset_)(void*) noexcept;
    void* reset_context_;

    // Main-thread state.
    std::string host_name_;
    std::size_t layout_index_ = 0;
    bool active_ = false;
    BufferConfig buffer_config_{};
    std::atomic<std::uint32_t> latency_{0};
};

}  // namespace plugfw
