#include "soak_plugin.hpp"

#include <host/memory_streams.hpp>

namespace soak {

using namespace clap_abi;
using Call = Watchdog::Call;

std::expected<std::unique_ptr<SoakPlugin>, std::string> SoakPlugin::create(
    std::shared_ptr<const host::PluginLibrary> library, const std::string& plugin_id, SoakHost& host,
    Watchdog& watchdog) {
    const clap_plugin_factory_t* factory = library->plugin_factory();
    if (factory == nullptr) return std::unexpected(library->path().string() + " has no plug-in factory");
    const clap_plugin_t* plugin = nullptr;
    {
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
        plugin->destroy(plugin);
        return std::unexpected("clap_plugin.init returned false");
    }
    return std::unique_ptr<SoakPlugin>(new SoakPlugin(std::move(library), host, watchdog, plugin));
}

SoakPlugin::SoakPlugin(std::shared_ptr<const host::PluginLibrary> library, SoakHost& host, Watchdog& watchdog,
                       const clap_plugin_t* plugin)
    : library_(std::move(library)),
      host_(host),
      watchdog_(watchdog),
      plugin_(plugin),
      extensions_(host::query_extensions(*plugin)) {}

SoakPlugin::~SoakPlugin() {
    const Call call(watchdog_, "clap_plugin.destroy");
    plugin_->destroy(plugin_);
}

bool SoakPlugin::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    const Call call(watchdog_, "clap_plugin.activate");
    const SoakHost::Activating activating(host_);
    const bool ok = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
    host_.set_active(ok);
    return ok;
}

void SoakPlugin::deactivate() {
    const Call call(watchdog_, "clap_plugin.deactivate");
    plugin_->deactivate(plugin_);
    host_.set_active(false);
}

void SoakPlugin::on_main_thread() {
    const Call call(watchdog_, "clap_plugin.on_main_thread");
    plugin_->on_main_thread(plugin_);
}

bool SoakPlugin::start_processing() {
    const Call call(watchdog_, "clap_plugin.start_processing");
    return plugin_->start_processing(plugin_);
}

void SoakPlugin::stop_processing() {
    const Call call(watchdog_, "clap_plugin.stop_processing");
    plugin_->stop_processing(plugin_);
}

void SoakPlugin::reset() {
    const Call call(watchdog_, "clap_plugin.reset");
    plugin_->reset(plugin_);
}

clap_process_status SoakPlugin::process(const clap_process_t& process) {
    const Call call(watchdog_, "clap_plugin.process");
    return plugin_->process(plugin_, &process);
}

bool SoakPlugin::save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes) {
    host::MemoryOutputStream stream(max_chunk_bytes);
    bool ok = false;
    {
        const Call call(watchdog_, "clap_plugin_state.save");
        ok = extensions_.state->save(plugin_, stream.get());
    }
    out = stream.bytes();
    return ok;
}

bool SoakPlugin::load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes) {
    host::MemoryInputStream stream(bytes, max_chunk_bytes);
    const Call call(watchdog_, "clap_plugin_state.load");
    return extensions_.state->load(plugin_, stream.get());
}

std::uint32_t SoakPlugin::param_count() {
    const Call call(watchdog_, "clap_plugin_params.count");
    return extensions_.params->count(plugin_);
}

bool SoakPlugin::param_info(std::uint32_t index, clap_param_info_t& info) {
    const Call call(watchdog_, "clap_plugin_params.get_info");
    return extensions_.params->get_info(plugin_, index, &info);
}

bool SoakPlugin::param_value(clap_id id, double& value) {
    const Call call(watchdog_, "clap_plugin_params.get_value");
    return extensions_.params->get_value(plugin_, id, &value);
}

bool SoakPlugin::value_to_text(clap_id id, double value, char* buffer, std::uint32_t capacity) {
    const Call call(watchdog_, "clap_plugin_params.value_to_text");
    return extensions_.params->value_to_text(plugin_, id, value, buffer, capacity);
}

bool SoakPlugin::text_to_value(clap_id id, const char* text, double& value) {
    const Call call(watchdog_, "clap_plugin_params.text_to_value");
    return extensions_.params->text_to_value(plugin_, id, text, &value);
}

std::vector<host::Event> SoakPlugin::flush(std::span<const host::Event> events) {
    const host::InputEventsView in(events);
    host::OutputEventsCollector out;
    {
        const Call call(watchdog_, "clap_plugin_params.flush");
        extensions_.params->flush(plugin_, in.get(), out.get());
    }
    return out.take();
}

std::uint32_t SoakPlugin::latency() {
    const Call call(watchdog_, "clap_plugin_latency.get");
    return extensions_.latency->get(plugin_);
}

std::uint32_t SoakPlugin::tail() {
    const Call call(watchdog_, "clap_plugin_tail.get");
    return extensions_.tail->get(plugin_);
}

std::uint32_t SoakPlugin::audio_port_count(bool is_input) {
    const Call call(watchdog_, "clap_plugin_audio_ports.count");
    return extensions_.audio_ports->count(plugin_, is_input);
}

bool SoakPlugin::audio_port(std::uint32_t index, bool is_input, clap_audio_port_info_t& info) {
    const Call call(watchdog_, "clap_plugin_audio_ports.get");
    return extensions_.audio_ports->get(plugin_, index, is_input, &info);
}

std::uint32_t SoakPlugin::config_count() {
    const Call call(watchdog_, "clap_plugin_audio_ports_config.count");
    return extensions_.audio_ports_config->count(plugin_);
}

bool SoakPlugin::config(std::uint32_t index, clap_audio_ports_config_t& config) {
    const Call call(watchdog_, "clap_plugin_audio_ports_config.get");
    return extensions_.audio_ports_config->get(plugin_, index, &config);
}

bool SoakPlugin::select_config(clap_id id) {
    const Call call(watchdog_, "clap_plugin_audio_ports_config.select");
    return extensions_.audio_ports_config->select(plugin_, id);
}

std::uint32_t SoakPlugin::note_port_count(bool is_input) {
    const Call call(watchdog_, "clap_plugin_note_ports.count");
    return extensions_.note_ports->count(plugin_, is_input);
}

bool SoakPlugin::note_port(std::uint32_t index, bool is_input, clap_note_port_info_t& info) {
    const Call call(watchdog_, "clap_plugin_note_ports.get");
    return extensions_.note_ports->get(plugin_, index, is_input, &info);
}

bool SoakPlugin::set_render_mode(clap_plugin_render_mode mode) {
    const Call call(watchdog_, "clap_plugin_render.set");
    return extensions_.render->set(plugin_, mode);
}

}  // namespace soak
