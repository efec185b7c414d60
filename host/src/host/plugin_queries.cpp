// PluginInstance's queries: each asks one extension and copies the answer into records.

#include <algorithm>
#include <string>

#include <host/memory_streams.hpp>
#include <host/plugin_instance.hpp>

namespace host {

namespace {

// Builds the error text for a query that needs an extension the plug-in lacks.
std::string missing(const char* extension) { return std::string("the plug-in has no '") + extension + "' extension"; }

const char* direction(bool is_input) { return is_input ? "input" : "output"; }

}  // namespace

// A plug-in without the extension reports no ports rather than an error. The other list queries
// follow the same rule, while the value queries fail instead.
Expected<std::vector<AudioPortInfo>> PluginInstance::audio_ports(bool is_input) const {
    std::vector<AudioPortInfo> ports;
    const auto* ext = extensions_.audio_ports;
    if (ext == nullptr) return ports;
    const std::uint32_t count = ext->count(plugin_, is_input);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_abi::clap_audio_port_info_t info{};
        // Preset so that a plug-in which leaves the field untouched reports no in-place partner
        // instead of id 0.
        info.in_place_pair = clap_abi::invalid_id;
        // One failed get aborts the whole list with an error naming the direction and index, so a
        // partial list is never returned.
        if (!ext->get(plugin_, i, is_input, &info)) {
            return fail(std::string("audio-ports get() failed for ") + direction(is_input) + " port " +
                        std::to_string(i));
        }
        ports.push_back(
            {info.id, text_of(info.name), info.flags, info.channel_count, text_of(info.port_type), info.in_place_pair});
    }
    return ports;
}

Expected<std::vector<AudioPortsConfig>> PluginInstance::audio_ports_configs() const {
    std::vector<AudioPortsConfig> configs;
    const auto* ext = extensions_.audio_ports_config;
    if (ext == nullptr) return configs;
    const std::uint32_t count = ext->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_abi::clap_audio_ports_config_t c{};
        if (!ext->get(plugin_, i, &c)) {
            return fail("audio-ports-config get() failed for config " + std::to_string(i));
        }
        configs.push_back({c.id, text_of(c.name), c.input_port_count, c.output_port_count, c.has_main_input,
                           c.main_input_channel_count, text_of(c.main_input_port_type), c.has_main_output,
                           c.main_output_channel_count, text_of(c.main_output_port_type)});
    }
    return configs;
}

Expected<void> PluginInstance::select_audio_ports_config(clap_abi::clap_id config_id) {
    const auto* ext = extensions_.audio_ports_config;
    if (ext == nullptr) return fail(missing(clap_abi::ext_audio_ports_config));
    // Checks run in order: the extension is present, the instance is inactive, and only then is
    // the plug-in asked to accept the id.
    if (active_) return fail("a port configuration can only be selected while deactivated");
    if (!ext->select(plugin_, config_id)) {
        return fail("the plug-in rejected port configuration " + std::to_string(config_id));
    }
    return {};
}

Expected<std::vector<NotePortInfo>> PluginInstance::note_ports(bool is_input) const {
    std::vector<NotePortInfo> ports;
    const auto* ext = extensions_.note_ports;
    if (ext == nullptr) return ports;
    const std::uint32_t count = ext->count(plugin_, is_input);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_abi::clap_note_port_info_t info{};
        if (!ext->get(plugin_, i, is_input, &info)) {
            return fail(std::string("note-ports get() failed for ") + direction(is_input) + " port " +
                        std::to_string(i));
        }
        ports.push_back({info.id, info.supported_dialects, info.preferred_dialect, text_of(info.name)});
    }
    return ports;
}

Expected<std::vector<ParamInfo>> PluginInstance::params() const {
    std::vector<ParamInfo> params;
    const auto* ext = extensions_.params;
    if (ext == nullptr) return params;
    const std::uint32_t count = ext->count(plugin_);
    params.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_abi::clap_param_info_t info{};
        if (!ext->get_info(plugin_, i, &info)) {
            return fail("params get_info() failed for index " + std::to_string(i));
        }
        params.push_back({info.id, info.flags, text_of(info.name), text_of(info.module), info.min_value, info.max_value,
                          info.default_value});
    }
    return params;
}

Expected<double> PluginInstance::param_value(clap_abi::clap_id param_id) const {
    const auto* ext = extensions_.params;
    if (ext == nullptr) return fail(missing(clap_abi::ext_params));
    double value = 0.0;
    // An unknown id makes get_value return false, which becomes an error naming the id.
    if (!ext->get_value(plugin_, param_id, &value)) {
        return fail("get_value() failed for parameter " + std::to_string(param_id));
    }
    return value;
}

Expected<std::string> PluginInstance::value_to_text(clap_abi::clap_id param_id, double value) const {
    const auto* ext = extensions_.params;
    if (ext == nullptr) return fail(missing(clap_abi::ext_params));
    // A zeroed buffer of name_size bytes. Its size is passed so the plug-in knows the limit.
    char text[clap_abi::name_size] = {};
    if (!ext->value_to_text(plugin_, param_id, value, text, sizeof(text))) {
        return fail("value_to_text() failed for parameter " + std::to_string(param_id));
    }
    return text_of(text);
}

Expected<double> PluginInstance::text_to_value(clap_abi::clap_id param_id, std::string_view text) const {
    const auto* ext = extensions_.params;
    if (ext == nullptr) return fail(missing(clap_abi::ext_params));
    // A string_view need not end in a terminator, so the copy supplies one for the C call.
    const std::string terminated(text);
    double value = 0.0;
    if (!ext->text_to_value(plugin_, param_id, terminated.c_str(), &value)) {
        return fail("text_to_value() failed for parameter " + std::to_string(param_id) + " and '" + terminated + "'");
    }
    return value;
}

// Hands the events to the plug-in's flush outside a process block and returns the events the
// plug-in writes back, such as clamped values.
Expected<std::vector<Event>> PluginInstance::flush_params(std::span<const Event> events) {
    const auto* ext = extensions_.params;
    if (ext == nullptr) return fail(missing(clap_abi::ext_params));
    const InputEventsView in(events);
    OutputEventsCollector out;
    // While active, the flush runs under the audio role, so the services count the calling thread
    // as audio. While inactive, it runs as main.
    if (active_) {
        const HostServices::AudioThreadRole role(*services_);
        ext->flush(plugin_, in.get(), out.get());
    } else {
        ext->flush(plugin_, in.get(), out.get());
    }
    auto corrections = out.take();
    // take_edits receives the corrections before they are returned to the caller.
    take_edits(corrections);
    return corrections;
}

Expected<std::uint32_t> PluginInstance::latency() const {
    const auto* ext = extensions_.latency;
    if (ext == nullptr) return fail(missing(clap_abi::ext_latency));
    // While inactive the query is refused here and the plug-in is never asked.
    if (!active_) return fail("latency can only be asked while active");
    return ext->get(plugin_);
}

Expected<std::uint32_t> PluginInstance::tail() const {
    const auto* ext = extensions_.tail;
    if (ext == nullptr) return fail(missing(clap_abi::ext_tail));
    return ext->get(plugin_);
}

Expected<std::vector<std::uint8_t>> PluginInstance::save_state(std::size_t max_chunk_bytes) {
    const auto* ext = extensions_.state;
    if (ext == nullptr) return fail(missing(clap_abi::ext_state));
    // The chunk limit caps how many bytes each write may transfer. The round-trip test expects the
    // same bytes whatever the limit.
    MemoryOutputStream stream(max_chunk_bytes);
    if (!ext->save(plugin_, stream.get())) return fail("state save() returned false");
    // Only a successful save marks the project saved. The profile tests rely on this to make the
    // project clean again.
    services_->mark_project_saved();
    return stream.bytes();
}

// Gathers current values in params() order. An unreadable value counts as 0.0, and a failed
// listing gives an empty vector.
std::vector<double> PluginInstance::all_param_values() const {
    std::vector<double> values;
    const auto infos = params();
    if (!infos) return values;
    for (const ParamInfo& info : *infos) values.push_back(param_value(info.id).value_or(0.0));
    return values;
}

Expected<void> PluginInstance::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    const auto* ext = extensions_.state;
    if (ext == nullptr) return fail(missing(clap_abi::ext_state));
    // Values are snapshotted only when the profile judges rescans, so other profiles cost no extra
    // queries.
    const bool judge_rescans = services_->profile().requires_rescan_after_changing_load;
    const std::vector<double> before = judge_rescans ? all_param_values() : std::vector<double>{};
    // Remembered so that only rescans requested during this load are examined below.
    const std::size_t rescans_before = services_->calls().param_rescans.size();

    MemoryInputStream stream(bytes, max_chunk_bytes);
    // The flag is raised only around the plug-in's load call, so requests made inside it can be
    // told apart. It is lowered before the result is checked, so a failed load does not leave it
    // set.
    services_->set_inside_state_load(true);
    const bool loaded = ext->load(plugin_, stream.get());
    services_->set_inside_state_load(false);
    // Pending callbacks are answered even when the load failed.
    answer_callbacks();
    if (!loaded) return fail("state load() returned false");

    // Whole vectors are compared. For example, before {1.25, 0.0} and after {1.0, 0.0} differ, so
    // a rescan with the values or all flag must have been requested during this load, or a rule
    // break is recorded.
    if (judge_rescans && all_param_values() != before) {
        const auto rescans = services_->calls().param_rescans;
        const bool rescanned =
            std::any_of(rescans.begin() + static_cast<std::ptrdiff_t>(rescans_before), rescans.end(),
                        [](clap_abi::clap_param_rescan_flags flags) {
                            return (flags & (clap_abi::param_rescan_values | clap_abi::param_rescan_all)) != 0;
                        });
        if (!rescanned) services_->add_rule_break("a state load changed parameter values without a values rescan");
    }
    return {};
}

Expected<bool> PluginInstance::has_hard_realtime_requirement() const {
    const auto* ext = extensions_.render;
    if (ext == nullptr) return fail(missing(clap_abi::ext_render));
    return ext->has_hard_realtime_requirement(plugin_);
}

Expected<void> PluginInstance::set_render_mode(clap_abi::clap_plugin_render_mode mode) {
    const auto* ext = extensions_.render;
    if (ext == nullptr) return fail(missing(clap_abi::ext_render));
    if (!ext->set(plugin_, mode)) {
        return fail("the plug-in rejected render mode " + std::to_string(mode));
    }
    return {};
}

Expected<std::vector<RemoteControlsPage>> PluginInstance::remote_control_pages() const {
    std::vector<RemoteControlsPage> pages;
    const auto* ext = extensions_.remote_controls;
    if (ext == nullptr) return pages;
    const std::uint32_t count = ext->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_abi::clap_remote_controls_page_t page{};
        if (!ext->get(plugin_, i, &page)) {
            return fail("remote-controls get() failed for page " + std::to_string(i));
        }
        // The page's whole fixed param_ids array is copied, including the unused invalid_id slots.
        RemoteControlsPage copy{
            text_of(page.section_name), page.page_id, text_of(page.page_name), {}, page.is_for_preset};
        std::copy(std::begin(page.param_ids), std::end(page.param_ids), copy.param_ids.begin());
        pages.push_back(std::move(copy));
    }
    return pages;
}

Expected<VoiceInfo> PluginInstance::voice_info() const {
    const auto* ext = extensions_.voice_info;
    if (ext == nullptr) return fail(missing(clap_abi::ext_voice_info));
    // Like latency, this is refused while inactive without asking the plug-in.
    if (!active_) return fail("voice info can only be asked while active");
    clap_abi::clap_voice_info_t info{};
    if (!ext->get(plugin_, &info)) return fail("voice-info get() returned false");
    return VoiceInfo{info.voice_count, info.voice_capacity, info.flags};
}

}  // namespace host
