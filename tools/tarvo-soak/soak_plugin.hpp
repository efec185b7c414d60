#pragma once
// One plug-in instance driven straight through the ABI, with every call timed by the
// watchdog. Unlike the host library's PluginInstance it checks nothing and forgives
// nothing: the soak decides what a call means, and it wants to make calls a careful host
// would refuse to make.

#include "soak_host.hpp"
#include "watchdog.hpp"

#include <clap_abi/clap.hpp>
#include <host/events.hpp>
#include <host/plugin_extensions.hpp>
#include <host/plugin_library.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace soak {

class SoakPlugin {
public:
    // Creates and initialises the instance; null with a message when that fails.
    static std::expected<std::unique_ptr<SoakPlugin>, std::string> create(
        std::shared_ptr<const host::PluginLibrary> library, const std::string& plugin_id, SoakHost& host,
        Watchdog& watchdog);
    SoakPlugin(const SoakPlugin&) = delete;
    SoakPlugin& operator=(const SoakPlugin&) = delete;
    ~SoakPlugin();

    const host::PluginExtensions& extensions() const { return extensions_; }

    // Main thread.
    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate();
    void on_main_thread();
    bool save_state(std::vector<std::uint8_t>& out, std::size_t max_chunk_bytes);
    bool load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes);
    std::uint32_t param_count();
    bool param_info(std::uint32_t index, clap_abi::clap_param_info_t& info);
    bool param_value(clap_abi::clap_id id, double& value);
    bool value_to_text(clap_abi::clap_id id, double value, char* buffer, std::uint32_t capacity);
    bool text_to_value(clap_abi::clap_id id, const char* text, double& value);
    std::uint32_t latency();
    std::uint32_t audio_port_count(bool is_input);
    bool audio_port(std::uint32_t index, bool is_input, clap_abi::clap_audio_port_info_t& info);
    std::uint32_t config_count();
    bool config(std::uint32_t index, clap_abi::clap_audio_ports_config_t& config);
    bool select_config(clap_abi::clap_id id);
    std::uint32_t note_port_count(bool is_input);
    bool note_port(std::uint32_t index, bool is_input, clap_abi::clap_note_port_info_t& info);
    bool set_render_mode(clap_abi::clap_plugin_render_mode mode);

    // Audio thread.
    bool start_processing();
    void stop_processing();
    void reset();
    clap_abi::clap_process_status process(const clap_abi::clap_process_t& process);

    // Main thread while deactivated, audio thread while active.
    std::vector<host::Event> flush(std::span<const host::Event> events);
    // Either thread.
    std::uint32_t tail();

private:
    SoakPlugin(std::shared_ptr<const host::PluginLibrary> library, SoakHost& host, Watchdog& watchdog,
               const clap_abi::clap_plugin_t* plugin);

    std::shared_ptr<const host::PluginLibrary> library_;
    SoakHost& host_;
    Watchdog& watchdog_;
    const clap_abi::clap_plugin_t* plugin_;
    host::PluginExtensions extensions_;
};

}  // namespace soak
