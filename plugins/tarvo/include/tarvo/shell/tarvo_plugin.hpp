#pragma once
// The plug-in object: the bridge from the host's activation and process calls
// to the beat engine, and the saved state.
//
// Thread ownership: `engine_`, `frame_counter_`, `status_interval_` and
// `position_of_` belong to whoever holds the framework's plug-in lock
// (initialize on the main thread, reset and process on the audio thread).
// `built_for_` is the main thread's. `params_` and `status_` are shared with
// the editor and are safe to touch from any thread; `load_sequence_` tells the
// audio thread that a load is writing them.

#include <tarvo/model/status_queue.hpp>
#include <tarvo/model/tarvo_params.hpp>

#include <tarvo/core/beat_engine.hpp>

#include <plugfw/plugin.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace tarvo {

// The id hosts store projects under; it never changes.
inline constexpr const char* PLUGIN_ID = "com.github.kelvane.tarvo";

class TarvoPlugin final : public plugfw::Plugin {
public:
    TarvoPlugin();

    std::span<const plugfw::ParamEntry> params() const noexcept override { return params_->entries(); }

    bool initialize(const plugfw::AudioLayout& layout, const plugfw::BufferConfig& config,
                    plugfw::InitContext& context) override;
    void reset() noexcept override;
    plugfw::ProcessStatus process(plugfw::AudioBuffer& buffer, plugfw::ProcessContext& context) noexcept override;

    bool save_state(const plugfw::StateWriter& write) const override;
    bool load_state(const plugfw::StateReader& read) override;
    bool needs_initialize_after_load(const plugfw::AudioLayout& layout,
                                     const plugfw::BufferConfig& config) const override;

    // The editor lives as long as the plug-in; the entry point attaches it
    // (the shell itself knows nothing of drawing).
    void attach_editor(std::unique_ptr<plugfw::Editor> editor) noexcept { editor_ = std::move(editor); }
    plugfw::Editor* editor() noexcept override { return editor_.get(); }

    const std::shared_ptr<TarvoParams>& shared_params() const noexcept { return params_; }
    const std::shared_ptr<StatusQueue>& status_queue() const noexcept { return status_; }
    const BeatEngine* engine() const noexcept { return engine_ ? &*engine_ : nullptr; }

private:
    // What sizes an engine: a state holds none of it.
    struct EngineShape {
        float sample_rate = 0.0f;
        unsigned channels = 0;
        bool operator==(const EngineShape&) const = default;
    };

    std::shared_ptr<TarvoParams> params_;
    std::shared_ptr<StatusQueue> status_;
    std::optional<BeatEngine> engine_;
    std::uint64_t frame_counter_ = 0;
    std::uint64_t status_interval_ = 1600;
    KnownHost host_ = KnownHost::Other;           // from the host's name at the last initialize
    PositionOf position_of_ = PositionOf::Input;  // from the Host timing the last block took whole
    std::optional<EngineShape> built_for_;        // of the engine the last initialize built
    // Odd while a load writes the parameters and fields: a block that begins or ends its
    // snapshot meanwhile keeps the settings it had rather than half of each state.
    std::atomic<std::uint32_t> load_sequence_{0};
    std::unique_ptr<plugfw::Editor> editor_;  // GUI thread, apart from its thread-safe size cells
};

// Position in quarter notes to hand the engine, from what the host supplied.
std::optional<double> transport_position(const plugfw::Transport& transport) noexcept;

}  // namespace tarvo
