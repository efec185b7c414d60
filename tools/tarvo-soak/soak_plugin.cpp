/*
 * Loads a CLAP library or VST3 module once, picks the plug-in it offers, and makes instances for
 * the soak, with the CLAP side implemented here. Each ClapSoakPlugin wraps a raw clap_plugin_t and
 * the extensions queried once after init, and every call into the plug-in sits inside a
 * Watchdog::Call scope so only the plug-in's own time is watched. Activation tells SoakHost when
 * latency changes may be announced and whether the instance is active. The layout, render and
 * parameter checks return a message when the plug-in answers other than the soak expects, and
 * empty text otherwise.
 */
#include "soak_plugin.hpp"

#include "vst3_soak_plugin.hpp"

#include <host/memory_streams.hpp>

namespace soak {

using namespace clap_abi;
using Call = Watchdog::Call;

std::expected<PluginSource, std::string> PluginSource::load(const std::string& path, Format format) {
    PluginSource source;
    source.format_ = format;
    if (format == Format::Clap) {
        auto library = host::PluginLibrary::load(path);
        if (!library) return std::unexpected(library.error());
        const auto descriptors = (*library)->descriptors();
        // A library whose descriptor list is missing or empty is refused; otherwise the first
        // descriptor's id names the plug-in.
        if (!descriptors || descriptors->empty()) return std::unexpected(path + " offers no plug-in");
        source.clap_ = *library;
        source.name_ = descriptors->front().id;
        return source;
    }
    auto module = host::Vst3Module::load(path);
    if (!module) return std::unexpected(module.error());
    const auto classes = (*module)->classes();
    if (!classes) return std::unexpected(classes.error());
    // The first class whose category is exactly Audio Module Class is taken; a module with none
    // fails below.
    for (const host::Vst3ClassInfo& c : *classes) {
        if (c.category != "Audio Module Class") continue;
        source.vst3_ = *module;
        source.name_ = c.name;
        source.class_id_ = c.class_id;
        return source;
    }
    return std::unexpected(path + " offers no audio module class");
}

std::expected<std::unique_ptr<SoakPlugin>, std::string> PluginSource::create(
    SoakHost& host, Watchdog& watchdog, const std::vector<KnownParam>& catalogue) const {
    if (format_ == Format::Clap) return ClapSoakPlugin::create(clap_, name_, host, watchdog);
    // The catalogue is passed only to the VST3 side; the CLAP side does not take it.
    return Vst3SoakPlugin::create(vst3_, class_id_, host, watchdog, catalogue);
}

std::expected<std::unique_ptr<SoakPlugin>, std::string> ClapSoakPlugin::create(
    std::shared_ptr<const host::PluginLibrary> library, const std::string& plugin_id, SoakHost& host,
    Watchdog& watchdog) {
    const clap_plugin_factory_t* factory = library->plugin_factory();
    if (factory == nullptr) return std::unexpected(library->path().string() + " has no plug-in factory");
    const clap_plugin_t* plugin = nullptr;
    {
        // The call object ends with this block, so the watchdog covers create_plugin and nothing
        // after it.
        const Call call(watchdog, "clap_plugin_factory.create_plugin");
        plugin = factory->create_plugin(factory, host.clap_host(), plugin_id.c_str());
    }
    if (plugin == nullptr) return std::unexpected("create_plugin('" + plugin_id + "') returned null");
    bool initialised = false;
    {
        const Call call(watchdog, "clap_plugin.init");
        initialised = plugin->init(plugin);
    }
    if (!initialised) {
        // No wrapper owns the instance yet, so a failed init is destroyed here directly.
        plugin->destroy(plugin);
        return std::unexpected("clap_plugin.init returned false");
    }
    std::unique_ptr<ClapSoakPlugin> made(new ClapSoakPlugin(std::move(library), host, watchdog, plugin));
    const auto& e = made->extensions_;
    if (!e.params || !e.state || !e.latency || !e.tail || !e.audio_ports || !e.audio_ports_config || !e.note_ports ||
        !e.render)
        return std::unexpected("the plug-in lacks one of the extensions the soak drives");
    return made;
}

ClapSoakPlugin::ClapSoakPlugin(std::shared_ptr<const host::PluginLibrary> library, SoakHost& host, Watchdog& watchdog,
                               const clap_plugin_t* plugin)
    : library_(std::move(library)),
      host_(host),
      watchdog_(watchdog),
      plugin_(plugin),
      extensions_(host::query_extensions(*plugin)) {}

ClapSoakPlugin::~ClapSoakPlugin() {
    const Call call(watchdog_, "clap_plugin.destroy");
    plugin_->destroy(plugin_);
}

bool ClapSoakPlugin::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    const Call call(watchdog_, "clap_plugin.activate");
    // Held across activate so that a latency.changed call made from inside it passes the host's
    // check.
    const SoakHost::Activating activating(host_);
    const bool ok = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
    // Recording the result rather than true keeps a failed activation counted as inactive, so a
    // later full parameter rescan is still allowed.
    host_.set_active(ok);
    return ok;
}

void ClapSoakPlugin::deactivate() {
    const Call call(watchdog_, "clap_plugin.deactivate");
    plugin_->deactivate(plugin_);
    // Marked inactive only after the plug-in's deactivate returns, so a rescan(all) made during
    // deactivate is still judged as active.
    host_.set_active(false);
}

void ClapSoakPlugin::on_main_thread() {
    const Call call(watchdog_, "clap_plugin.on_main_thread");
    plugin_->on_main_thread(plugin_);
}

bool ClapSoakPlugin::start_processing() {
    const Call call(watchdog_, "clap_plugin.start_processing");
    return plugin_->start_processing(plugin_);
}

void ClapSoakPlugin::stop_processing() {
    const Call call(watchdog_, "clap_plugin.stop_processing");
    plugin_->stop_processing(plugin_);
}

void ClapSoakPlugin::reset() {
    const Call call(watchdog_, "clap_plugin.reset");
    plugin_->reset(plugin_);
}

bool ClapSoakPlugin::save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) {
    host::MemoryOutputStream stream(max_chunk_bytes);
    bool ok = false;
    {
        const Call call(watchdog_, "clap_plugin_state.save");
        ok = extensions_.state->save(plugin_, stream.get());
    }
    // The bytes written so far are copied out even when save returns false.
    out = stream.bytes();
    return ok;
}

bool ClapSoakPlugin::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    host::MemoryInputStream stream(bytes, max_chunk_bytes);
    const Call call(watchdog_, "clap_plugin_state.load");
    return extensions_.state->load(plugin_, stream.get());
}

std::uint32_t ClapSoakPlugin::param_count() {
    const Call call(watchdog_, "clap_plugin_params.count");
    return extensions_.params->count(plugin_);
}

bool ClapSoakPlugin::param_info(std::uint32_t index, ParamSummary& summary) {
    clap_param_info_t info{};
    bool ok = false;
    {
        const Call call(watchdog_, "clap_plugin_params.get_info");
        ok = extensions_.params->get_info(plugin_, index, &info);
    }
    // info starts zeroed, so a failed get_info yields a summary of zeros along with false.
    summary = {info.id, info.min_value, info.max_value, info.default_value};
    return ok;
}

bool ClapSoakPlugin::param_value(std::uint32_t id, double& value) {
    const Call call(watchdog_, "clap_plugin_params.get_value");
    return extensions_.params->get_value(plugin_, id, &value);
}

bool ClapSoakPlugin::value_to_text(std::uint32_t id, double value, char* buffer, std::uint32_t capacity) {
    const Call call(watchdog_, "clap_plugin_params.value_to_text");
    return extensions_.params->value_to_text(plugin_, id, value, buffer, capacity);
}

bool ClapSoakPlugin::text_to_value(std::uint32_t id, const char* text, double& value) {
    const Call call(watchdog_, "clap_plugin_params.text_to_value");
    return extensions_.params->text_to_value(plugin_, id, text, &value);
}

std::vector<host::Event> ClapSoakPlugin::flush(std::span<const host::Event> events) {
    const host::InputEventsView in(events);
    host::OutputEventsCollector out;
    {
        const Call call(watchdog_, "clap_plugin_params.flush");
        extensions_.params->flush(plugin_, in.get(), out.get());
    }
    // The collected events are taken after the watchdog scope closes, so only the plug-in's flush
    // is timed.
    return out.take();
}

std::string ClapSoakPlugin::main_flush(std::span<const host::Event> events) {
    (void)flush(events);
    return {};
}

std::uint32_t ClapSoakPlugin::latency() {
    const Call call(watchdog_, "clap_plugin_latency.get");
    return extensions_.latency->get(plugin_);
}

std::uint32_t ClapSoakPlugin::tail() {
    const Call call(watchdog_, "clap_plugin_tail.get");
    return extensions_.tail->get(plugin_);
}

std::string ClapSoakPlugin::check_layout(std::uint32_t channels) {
    const Call call(watchdog_, "clap_plugin_audio_ports and note_ports");
    const auto& e = extensions_;
    // For each direction: exactly one port, index 0 readable with `channels` channels, and index 1
    // refused. With channels 2 and a one-channel input port the result is "the input ports are not
    // one port of 2 channels".
    for (const bool is_input : {true, false}) {
        clap_audio_port_info_t info{};
        if (e.audio_ports->count(plugin_, is_input) != 1 || !e.audio_ports->get(plugin_, 0, is_input, &info) ||
            info.channel_count != channels || e.audio_ports->get(plugin_, 1, is_input, &info))
            return format("the %s ports are not one port of %u channels", is_input ? "input" : "output", channels);
    }
    clap_audio_ports_config_t config{};
    // Exactly two configurations: indices 0 and 1 must read and index 2 must be refused; their
    // contents are not inspected.
    if (e.audio_ports_config->count(plugin_) != 2 || !e.audio_ports_config->get(plugin_, 0, &config) ||
        !e.audio_ports_config->get(plugin_, 1, &config) || e.audio_ports_config->get(plugin_, 2, &config))
        return "the port configurations are not the two layouts";
    clap_note_port_info_t note{};
    // One note input, no note output, and the input at index 0 readable.
    if (e.note_ports->count(plugin_, true) != 1 || e.note_ports->count(plugin_, false) != 0 ||
        !e.note_ports->get(plugin_, 0, true, &note))
        return "the note ports are not one input";
    return {};
}

std::string ClapSoakPlugin::select_layout(std::uint32_t id, bool& selected) {
    const Call call(watchdog_, "clap_plugin_audio_ports_config.select");
    selected = extensions_.audio_ports_config->select(plugin_, id);
    // Ids 0 and 1 must be accepted and any other refused; id 5 returning true gives "selecting
    // port configuration 5 returned true".
    if (selected != (id <= 1))
        return format("selecting port configuration %u returned %s", id, selected ? "true" : "false");
    return {};
}

std::string ClapSoakPlugin::render_mode(std::uint64_t draw, std::string& what) {
    constexpr clap_plugin_render_mode MODES[] = {0, 1, 7, -1};
    // draw picks by modulo 4: draw 6 gives index 2, mode 7, which the check below expects set to
    // refuse, as it does -1, while modes 0 and 1 must be accepted.
    const clap_plugin_render_mode mode = MODES[draw % std::size(MODES)];
    what = format("render mode %d", mode);
    bool ok = false;
    {
        const Call call(watchdog_, "clap_plugin_render.set");
        ok = extensions_.render->set(plugin_, mode);
    }
    if (ok != (mode == 0 || mode == 1)) return format("render mode %d returned %s", mode, ok ? "true" : "false");
    return {};
}

std::string ClapSoakPlugin::format_checks(const KnownParam& p, std::uint64_t draw, std::string& what) {
    // CLAP's own: the value asked of an id the plug-in does not have is refused.
    const auto unknown = static_cast<clap_id>(draw | 0x80000000u);
    what = format("get_value(\"%s\") and of the unknown id %u", p.id.c_str(), unknown);
    double v = 0.0;
    if (unknown != p.clap_id && param_value(unknown, v))
        return format("get_value answers for the unknown parameter id %u", unknown);
    // Then the real parameter must answer; the value it gives is not compared with anything.
    if (!param_value(p.clap_id, v)) return format("get_value(\"%s\") returned false", p.id.c_str());
    return {};
}

BlockResult ClapSoakPlugin::process(const BlockCall& b) {
    // One input and one output buffer of b.channels float channels with no double-precision data;
    // the hint goes only to the input's constant mask, the output's starts at zero. const_cast
    // matches the record's non-const channel pointers.
    clap_audio_buffer_t input{const_cast<float**>(b.in), nullptr, b.channels, 0, b.hint_bits};
    clap_audio_buffer_t output{const_cast<float**>(b.out), nullptr, b.channels, 0, 0};
    const host::InputEventsView in_events(b.events);
    host::OutputEventsCollector out_events;
    clap_process_t p{};
    p.steady_time = b.steady_time;
    p.frames_count = b.frames;
    p.transport = b.transport;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = in_events.get();
    p.out_events = out_events.get();
    clap_process_status status = process_error;
    {
        const Call call(watchdog_, "clap_plugin.process");
        status = plugin_->process(plugin_, &p);
    }
    BlockResult result;
    switch (status) {
        case process_continue: result.status = "continue"; break;
        case process_continue_if_not_quiet: result.status = "continue if not quiet"; break;
        case process_tail: result.status = "tail"; break;
        case process_sleep: result.status = "sleep"; break;
        // Any other status, process_error included, leaves status empty and sets problem; the
        // output events are still taken below.
        default: result.problem = format("process returned status %d", status);
    }
    result.out_events = out_events.take();
    return result;
}

}  // namespace soak
