/*
 * Carries one plug-in instance through layout choice, activation, reset and state loads for each
 * format front. Initialize and reset run under lock_, so they never overlap a block being
 * processed. activate and can_activate both run the plug-in's initialize with an InitContext
 * naming the host, but only activate records the config, caps the splitter's pieces and stores the
 * latency. load_state compares host values before and after, so the front learns what to report.
 */
#include <plugfw/plugin_core.hpp>

#include <plugfw/denormals.hpp>

#include <algorithm>
#include <cstring>

namespace plugfw {

namespace {

// Passed to the splitter as its note capacity for one piece.
constexpr std::size_t max_note_events_per_piece = 4096;

}  // namespace

void bring_input_in_place(float* const* outputs, std::uint32_t output_count, float* const* inputs,
                          std::uint32_t input_count, std::uint32_t frames) noexcept {
    // Each output is handled alone: a null output is skipped, one past input_count or with a null
    // input is zeroed, and one with a separate input gets a copy. With 2 outputs and 1 input,
    // channel 0 is copied and channel 1 zeroed.
    for (std::uint32_t c = 0; c < output_count; ++c) {
        float* dest = outputs[c];
        if (!dest) continue;
        const float* src = inputs && c < input_count ? inputs[c] : nullptr;
        // memmove still copies correctly if the two buffers overlap without being the same
        // pointer.
        if (!src) std::fill_n(dest, frames, 0.0f);
        else if (src != dest) std::memmove(dest, src, sizeof(float) * frames);
    }
}

// splitter_ binds to *plugin_, which works only because plugin_ is declared before splitter_.
PluginCore::PluginCore(const PluginDefinition& definition, void (*on_reset)(void*) noexcept, void* reset_context)
    : definition_(definition),
      plugin_(definition.create()),
      splitter_(*plugin_, max_note_events_per_piece),
      on_reset_(on_reset),
      reset_context_(reset_context) {}

bool PluginCore::select_layout(std::size_t index) noexcept {
    // An index past the layouts is refused, so layout() can index them without a check.
    if (active_ || index >= definition_.layouts.size()) return false;
    layout_index_ = index;
    return true;
}

bool PluginCore::activate(const BufferConfig& config, bool* latency_changed) {
    if (active_ || !layout_fits()) return false;
    InitContext context(host_name_);
    {
        std::lock_guard guard(lock_);
        // A refused initialize leaves active_ false and the previous buffer_config_ in place.
        if (!plugin_->initialize(layout(), config, context)) return false;
        if (on_reset_) on_reset_(reset_context_);
    }
    buffer_config_ = config;
    splitter_.set_max_piece(config.max_frames);
    active_ = true;
    // take_latency swaps in the new value and compares it with the old. With 0 before and 64 now
    // it gives true; a later activation at 64 gives false.
    const bool changed = take_latency(context.latency());
    if (latency_changed) *latency_changed = changed;
    return true;
}

std::optional<std::uint32_t> PluginCore::can_activate(const BufferConfig& config) {
    if (active_ || !layout_fits()) return std::nullopt;
    InitContext context(host_name_);
    // Unlike activate, nothing of the core changes, though the plug-in's own initialize still runs
    // for `config`.
    std::lock_guard guard(lock_);
    if (!plugin_->initialize(layout(), config, context)) return std::nullopt;
    return context.latency();
}

void PluginCore::reset() noexcept {
    std::lock_guard guard(lock_);
    ScopedFlushToZero ftz;
    if (on_reset_) on_reset_(reset_context_);
    plugin_->reset();
}

Param* PluginCore::find_param(std::uint32_t id) const noexcept {
    for (const auto& entry : plugin_->params())
        if (entry.param->clap_id() == id) return entry.param;
    return nullptr;
}

std::vector<double> PluginCore::host_values() const {
    std::vector<double> values;
    values.reserve(plugin_->params().size());
    for (const auto& entry : plugin_->params()) values.push_back(entry.param->host_value());
    return values;
}

LoadOutcome PluginCore::load_state(const StateReader& read) {
    LoadOutcome outcome;
    const std::vector<double> before = host_values();
    // A refused load returns all three flags false, without comparing values.
    if (!plugin_->load_state(read)) return outcome;

    outcome.loaded = true;
    if (active_ && plugin_->needs_initialize_after_load(layout(), buffer_config_)) {
        InitContext context(host_name_);
        {
            std::lock_guard guard(lock_);
            // loaded now also says whether the rebuild succeeded.
            outcome.loaded = plugin_->initialize(layout(), buffer_config_, context);
            if (outcome.loaded) {
                ScopedFlushToZero ftz;
                if (on_reset_) on_reset_(reset_context_);
                plugin_->reset();
            }
        }
        if (outcome.loaded) outcome.latency_changed = take_latency(context.latency());
    }
    // The comparison runs element by element in declaration order, even when the rebuild failed.
    outcome.values_changed = host_values() != before;
    return outcome;
}

}  // namespace plugfw
