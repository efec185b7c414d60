// Saving and loading the plug-in's parameters, editor size and host timing.
#include <tarvo/shell/tarvo_plugin.hpp>

#include <tarvo/state/editor_state.hpp>
#include <tarvo/state/saved_state.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>

namespace tarvo {
namespace {

using plugfw::Param;
using plugfw::ParamKind;
using state::SavedValue;

inline constexpr std::string_view EDITOR_FIELD = "editor";
// Written only when it is not Auto, so a project that keeps Auto saves the same bytes as
// before the setting existed; a state without it (any older one) loads as Auto.
inline constexpr std::string_view HOST_TIMING_FIELD = "host_timing";

// What projects store: the unmodulated value, choices by their stable id.
SavedValue saved_value_of(const Param& p) {
    const float v = p.unmodulated();
    switch (p.kind()) {
        case ParamKind::Float: return v;
        case ParamKind::Integer: return static_cast<std::int32_t>(v);
        case ParamKind::Switch: return v > 0.5f;
        case ParamKind::Choice: return std::string(p.variants()[static_cast<std::size_t>(v)].id);
    }
    return v;
}

// Takes a saved value if its kind fits the parameter; anything else is skipped.
void restore(Param& p, const SavedValue& saved) {
    switch (p.kind()) {
        case ParamKind::Float:
            if (const float* v = std::get_if<float>(&saved)) p.set_plain(*v);
            return;
        case ParamKind::Integer:
            if (const auto* v = std::get_if<std::int32_t>(&saved)) p.set_plain(static_cast<float>(*v));
            return;
        case ParamKind::Switch:
            if (const bool* v = std::get_if<bool>(&saved)) p.set_plain(*v ? 1.0f : 0.0f);
            return;
        case ParamKind::Choice:
            if (const auto* id = std::get_if<std::string>(&saved)) {
                const auto variants = p.variants();
                for (std::size_t i = 0; i < variants.size(); ++i)
                    if (variants[i].id == *id) p.set_plain(static_cast<float>(i));
            } else if (const auto* index = std::get_if<std::int32_t>(&saved)) {
                p.set_plain(static_cast<float>(*index));
            }
            return;
    }
}

}  // namespace

bool TarvoPlugin::save_state(const plugfw::StateWriter& write) const {
    state::SavedState saved;
    for (const auto& entry : params_->entries())
        saved.params.emplace(std::string(entry.param->id()), saved_value_of(*entry.param));
    const EditorSize size = params_->editor_size();
    saved.fields.emplace(std::string(EDITOR_FIELD), state::serialize_editor_state({size.width, size.height}));
    if (const HostTiming timing = params_->host_timing(); timing != HostTiming::Auto)
        saved.fields.emplace(std::string(HOST_TIMING_FIELD), std::string(host_timing_id(timing)));
    return state::write_blob(saved, write);
}

bool TarvoPlugin::load_state(const plugfw::StateReader& read) {
    const auto saved = state::read_blob(read);
    if (!saved) return false;
    std::optional<state::EditorState> editor;
    if (const auto field = saved->fields.find(std::string(EDITOR_FIELD)); field != saved->fields.end())
        editor = state::parse_editor_state(field->second);
    std::optional<HostTiming> timing;
    if (const auto field = saved->fields.find(std::string(HOST_TIMING_FIELD)); field != saved->fields.end())
        timing = host_timing_from_id(field->second);

    // Everything is parsed; what follows only stores values, while the engine may play on
    // through the load. A block meanwhile keeps the settings it had (the sequence is odd), and
    // the sequence is even again however this ends.
    struct Writing {
        std::atomic<std::uint32_t>& sequence;
        explicit Writing(std::atomic<std::uint32_t>& s) : sequence(s) {
            sequence.fetch_add(1, std::memory_order_acq_rel);
        }
        ~Writing() { sequence.fetch_add(1, std::memory_order_release); }
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
    } writing(load_sequence_);
    for (const auto& [id, value] : saved->params)
        if (Param* p = params_->find(id)) restore(*p, value);
    if (editor) params_->set_editor_size({editor->width, editor->height});
    params_->set_host_timing(timing.value_or(HostTiming::Auto));
    return true;
}

}  // namespace tarvo
