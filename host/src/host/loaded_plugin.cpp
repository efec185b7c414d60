/*
 * Puts a CLAP instance or a VST3 instance behind one interface, forwarding each call to whichever
 * of the two pointers is set. Parameter values cross this interface on a common face scale: a
 * stepped parameter as its step index counted from 0, any other as a fraction from 0 to 1.
 * scale_of looks up a parameter's range in the format's own list, position_in and value_of convert
 * between the face scale and a position in that range, and to_format and from_format add the VST3
 * plain conversion, so block events, flushes and reads all share one mapping. A successful
 * activate keeps its sample rate and block size, so a VST3 flush outside processing can activate
 * briefly with them.
 */
#include <host/loaded_plugin.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <host/plugin_library.hpp>
#include <host/vst3_module.hpp>

namespace host {

// Any format other than clap is named VST3.
std::string_view format_name(PluginFormat format) { return format == PluginFormat::clap ? "CLAP" : "VST3"; }

// For CLAP, name picks the plug-in inside the loaded library; for VST3 it is matched by
// find_component_class and the found class id creates the instance. Each step's error is passed on
// unchanged.
Expected<std::unique_ptr<LoadedPlugin>> LoadedPlugin::open(PluginFormat format, const std::filesystem::path& path,
                                                           std::string_view name) {
    if (format == PluginFormat::clap) {
        auto library = PluginLibrary::load(path);
        if (!library) return fail(library.error());
        auto instance = PluginInstance::create(*library, name);
        if (!instance) return fail(instance.error());
        return wrap(std::move(*instance));
    }
    auto module = Vst3Module::load(path);
    if (!module) return fail(module.error());
    const auto found = (*module)->find_component_class(name);
    if (!found) return fail(found.error());
    auto instance = Vst3Instance::create(*module, found->class_id);
    if (!instance) return fail(instance.error());
    return wrap(std::move(*instance));
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::wrap(std::unique_ptr<PluginInstance> instance) {
    return std::unique_ptr<LoadedPlugin>(new LoadedPlugin(std::move(instance)));
}

std::unique_ptr<LoadedPlugin> LoadedPlugin::wrap(std::unique_ptr<Vst3Instance> instance) {
    return std::unique_ptr<LoadedPlugin>(new LoadedPlugin(std::move(instance)));
}

// Exactly one of clap_ and vst3_ is set, and every forwarding method tests clap_ to choose between
// them.
LoadedPlugin::LoadedPlugin(std::unique_ptr<PluginInstance> instance)
    : format_(PluginFormat::clap), clap_(std::move(instance)) {}

LoadedPlugin::LoadedPlugin(std::unique_ptr<Vst3Instance> instance)
    : format_(PluginFormat::vst3), vst3_(std::move(instance)) {}

LoadedPlugin::~LoadedPlugin() = default;

// CLAP selects the first audio-ports config whose main input has exactly channels channels,
// without checking outputs. VST3 proposes the same arrangement for input and output, and only 1 or
// 2 channels map to one; e.g. 6 fails before the plug-in is asked.
Expected<void> LoadedPlugin::set_main_channels(std::uint32_t channels) {
    if (clap_) {
        const auto configs = clap_->audio_ports_configs();
        if (!configs) return fail(configs.error());
        for (const AudioPortsConfig& config : *configs) {
            if (config.has_main_input && config.main_input_channel_count == channels) {
                return clap_->select_audio_ports_config(config.id);
            }
        }
        return fail("the plug-in offers no audio-ports config of a " + std::to_string(channels) +
                    "-channel main input");
    }
    vst3_abi::SpeakerArrangement arrangement = vst3_abi::SpeakerArr::kEmpty;
    if (channels == 1) arrangement = vst3_abi::SpeakerArr::kMono;
    if (channels == 2) arrangement = vst3_abi::SpeakerArr::kStereo;
    if (arrangement == vst3_abi::SpeakerArr::kEmpty) return fail("only mono and stereo are proposed");
    // One bus each way, with both spans viewing the same arrangement.
    return vst3_->set_bus_arrangements(std::span(&arrangement, 1), std::span(&arrangement, 1));
}

// Rate and frame count are kept only on success, for the temporary activation in flush_params.
Expected<void> LoadedPlugin::activate(double sample_rate, std::uint32_t max_frames) {
    auto activated = clap_ ? clap_->activate(sample_rate, 1, max_frames) : vst3_->activate(sample_rate, max_frames);
    if (activated) {
        sample_rate_ = sample_rate;
        max_frames_ = max_frames;
    }
    return activated;
}

void LoadedPlugin::deactivate() { clap_ ? clap_->deactivate() : vst3_->deactivate(); }

Expected<void> LoadedPlugin::start_processing() {
    return clap_ ? clap_->start_processing() : vst3_->start_processing();
}

void LoadedPlugin::stop_processing() { clap_ ? clap_->stop_processing() : vst3_->stop_processing(); }

// Parameter events are put into the format's terms before the call, and the plug-in's output
// events are put back on the face scale, in place, after it; a failed conversion drops the whole
// result.
Expected<ProcessResult> LoadedPlugin::process(const ProcessBlock& block) {
    auto events = events_to_format(block.events);
    if (!events) return fail(events.error());
    ProcessBlock translated{block.frames, block.inputs, block.outputs, block.transport, *events};
    auto result = clap_ ? clap_->process(translated) : vst3_->process(translated);
    if (!result) return result;
    if (auto ok = events_from_format(result->output_events); !ok) return fail(ok.error());
    return result;
}

bool LoadedPlugin::is_active() const { return clap_ ? clap_->is_active() : vst3_->is_active(); }

bool LoadedPlugin::is_processing() const { return clap_ ? clap_->is_processing() : vst3_->is_processing(); }

// CLAP flushes directly, as does VST3 while processing. Otherwise VST3 starts processing first,
// activating with the rate and size of the last successful activate if it was inactive, then stops
// processing and deactivates again, so the plug-in ends in the state it began in.
Expected<std::vector<Event>> LoadedPlugin::flush_params(std::span<const Event> events) {
    const auto translated = events_to_format(events);
    if (!translated) return fail(translated.error());
    // Every path below assigns flushed before it is read.
    Expected<std::vector<Event>> flushed = fail("");
    if (clap_ || vst3_->is_processing()) {
        flushed = clap_ ? clap_->flush_params(*translated) : vst3_->flush_params(*translated);
    } else {
        const bool was_active = vst3_->is_active();
        if (!was_active) {
            if (auto ok = vst3_->activate(sample_rate_, max_frames_); !ok) return fail(ok.error());
        }
        if (auto started = vst3_->start_processing(); started) {
            flushed = vst3_->flush_params(*translated);
        } else {
            flushed = fail(started.error());
        }
        // Stopping and the matching deactivate run whether or not the flush succeeded.
        vst3_->stop_processing();
        if (!was_active) vst3_->deactivate();
    }
    if (!flushed) return flushed;
    if (auto ok = events_from_format(*flushed); !ok) return fail(ok.error());
    return flushed;
}

// CLAP info is mapped to the face scale: a stepped parameter gets round(max - min) steps and a
// default counted in steps from min, others a default as a fraction of the range, or 0 for an
// empty range. E.g. gain 0..2 with default 1 gives 0.5.
Expected<std::vector<LoadedParamInfo>> LoadedPlugin::params() const {
    std::vector<LoadedParamInfo> result;
    if (clap_) {
        const auto params = clap_->params();
        if (!params) return fail(params.error());
        for (const ParamInfo& p : *params) {
            const bool stepped = (p.flags & clap_abi::param_is_stepped) != 0;
            const auto steps = stepped ? static_cast<std::uint32_t>(std::lround(p.max_value - p.min_value)) : 0u;
            const double span = p.max_value - p.min_value;
            const double default_value = stepped      ? p.default_value - p.min_value
                                         : span > 0.0 ? (p.default_value - p.min_value) / span
                                                      : 0.0;
            result.push_back({p.id, p.name, steps, default_value, (p.flags & clap_abi::param_is_bypass) != 0,
                              (p.flags & clap_abi::param_is_automatable) != 0});
        }
        return result;
    }
    const auto params = vst3_->params();
    if (!params) return fail(params.error());
    // VST3 info is already normalised: a negative step count becomes 0, and a stepped default is
    // rounded to a step index; e.g. 3 steps with default 0.34 gives round(1.02) = 1.
    for (const Vst3ParamInfo& p : *params) {
        using vst3_abi::ParameterInfo;
        const auto steps = static_cast<std::uint32_t>(std::max(p.step_count, 0));
        const double default_value = steps > 0 ? std::round(p.default_normalized * steps) : p.default_normalized;
        result.push_back({p.id, p.title, steps, default_value, (p.flags & ParameterInfo::kIsBypass) != 0,
                          (p.flags & ParameterInfo::kCanAutomate) != 0});
    }
    return result;
}

// Reads the full parameter list on each call, so every conversion below queries the plug-in. CLAP
// scales are the parameter's own range; VST3 scales are always 0..1 with the plug-in's step count.
Expected<LoadedPlugin::Scale> LoadedPlugin::scale_of(std::uint32_t id) const {
    if (clap_) {
        const auto params = clap_->params();
        if (!params) return fail(params.error());
        for (const ParamInfo& p : *params) {
            if (p.id != id) continue;
            const bool stepped = (p.flags & clap_abi::param_is_stepped) != 0;
            return Scale{p.min_value, p.max_value,
                         stepped ? static_cast<std::uint32_t>(std::lround(p.max_value - p.min_value)) : 0u};
        }
    } else {
        const auto params = vst3_->params();
        if (!params) return fail(params.error());
        for (const Vst3ParamInfo& p : *params) {
            if (p.id == id) return Scale{0.0, 1.0, static_cast<std::uint32_t>(std::max(p.step_count, 0))};
        }
    }
    // Reached when no listed parameter has id, in either format.
    return fail("the plug-in lists no parameter " + std::to_string(id));
}

double LoadedPlugin::position_in(const Scale& scale, double value) {
    if (scale.steps > 0) return scale.min + value * (scale.max - scale.min) / scale.steps;
    return scale.min + value * (scale.max - scale.min);
}

// Inverse of position_in, rounding stepped results to whole steps; an empty or inverted range
// gives 0. E.g. 0.5 on 0..2 gives 0.25, and 0.34 on 0..1 with 3 steps gives 1.
double LoadedPlugin::value_of(const Scale& scale, double position) {
    const double span = scale.max - scale.min;
    if (span <= 0.0) return 0.0;
    const double fraction = (position - scale.min) / span;
    return scale.steps > 0 ? std::round(fraction * scale.steps) : fraction;
}

// For VST3 the normalised position is further turned into a plain value by the instance.
Expected<double> LoadedPlugin::to_format(std::uint32_t id, double value) const {
    const auto scale = scale_of(id);
    if (!scale) return fail(scale.error());
    const double position = position_in(*scale, value);
    return clap_ ? position : vst3_->normalized_to_plain(id, position);
}

Expected<double> LoadedPlugin::from_format(std::uint32_t id, double value) const {
    const auto scale = scale_of(id);
    if (!scale) return fail(scale.error());
    return value_of(*scale, clap_ ? value : vst3_->plain_to_normalized(id, value));
}

// Only core param-value events are changed; all others are copied in order. An unknown parameter
// id ends the conversion with its error.
Expected<std::vector<Event>> LoadedPlugin::events_to_format(std::span<const Event> events) const {
    std::vector<Event> out;
    out.reserve(events.size());
    for (const Event& event : events) {
        const auto* change =
            event.is_core(clap_abi::event_param_value) ? event.as<clap_abi::clap_event_param_value_t>() : nullptr;
        if (change == nullptr) {
            out.push_back(event);
            continue;
        }
        auto translated = *change;
        const auto value = to_format(change->param_id, change->value);
        if (!value) return fail(value.error());
        translated.value = *value;
        out.push_back(Event::of(translated));
    }
    return out;
}

// Converts in place, so on an error the events before the failing one are already converted.
Expected<void> LoadedPlugin::events_from_format(std::vector<Event>& events) const {
    for (Event& event : events) {
        const auto* change =
            event.is_core(clap_abi::event_param_value) ? event.as<clap_abi::clap_event_param_value_t>() : nullptr;
        if (change == nullptr) continue;
        auto translated = *change;
        const auto value = from_format(change->param_id, change->value);
        if (!value) return fail(value.error());
        translated.value = *value;
        event = Event::of(translated);
    }
    return {};
}

// CLAP reports a value in its range, which from_format maps; VST3 is read as a normalised value
// and passed straight to value_of, with no plain conversion.
Expected<double> LoadedPlugin::param_value(std::uint32_t id) const {
    if (clap_) {
        const auto value = clap_->param_value(id);
        if (!value) return value;
        return from_format(id, *value);
    }
    const auto scale = scale_of(id);
    if (!scale) return fail(scale.error());
    return value_of(*scale, vst3_->param_normalized(id));
}

// The position handed to the instance is normalised for VST3, not a plain value.
Expected<std::string> LoadedPlugin::value_to_text(std::uint32_t id, double value) const {
    const auto scale = scale_of(id);
    if (!scale) return fail(scale.error());
    const double position = position_in(*scale, value);
    return clap_ ? clap_->value_to_text(id, position) : vst3_->value_to_text(id, position);
}

// The instance's position comes back through value_of, so text yields a face value; e.g. gain text
// 1.5 on 0..2 gives 0.75.
Expected<double> LoadedPlugin::text_to_value(std::uint32_t id, std::string_view text) const {
    const auto scale = scale_of(id);
    if (!scale) return fail(scale.error());
    const auto position = clap_ ? clap_->text_to_value(id, text) : vst3_->text_to_value(id, text);
    if (!position) return position;
    return value_of(*scale, *position);
}

Expected<std::uint32_t> LoadedPlugin::latency() const {
    if (clap_) return clap_->latency();
    return vst3_->latency();
}

Expected<std::uint32_t> LoadedPlugin::tail() const {
    if (clap_) return clap_->tail();
    return vst3_->tail();
}

// max_chunk_bytes is handed on unchanged to the instance.
Expected<std::vector<std::uint8_t>> LoadedPlugin::save_state(std::size_t max_chunk_bytes) {
    return clap_ ? clap_->save_state(max_chunk_bytes) : vst3_->save_state(max_chunk_bytes);
}

Expected<void> LoadedPlugin::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    return clap_ ? clap_->load_state(bytes, max_chunk_bytes) : vst3_->load_state(bytes, max_chunk_bytes);
}

}  // namespace host
