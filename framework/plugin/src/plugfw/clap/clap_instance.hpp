#pragma once
// One plug-in instance as a CLAP host sees it: the clap_plugin record, the
// extensions it answers, and the bookkeeping between host calls and the Plugin.
//
// Threads: create, init, activate, deactivate, state and the extension queries
// come on the host's main thread; start/stop processing, reset and process on
// the audio thread; a parameter flush on either. What every format does alike (the
// Plugin and its lock, activation, state loads) is the PluginCore's.

#include <plugfw/definition.hpp>
#include <plugfw/gui_host.hpp>
#include <plugfw/param_edit_queue.hpp>
#include <plugfw/plugin.hpp>
#include <plugfw/plugin_core.hpp>
#include "clap_events.hpp"

#include <clap_abi/clap.hpp>

#include <atomic>
#include <memory>
#include <optional>

namespace plugfw {

class ClapInstance final : private ParamSetter {
public:
    ClapInstance(const PluginDefinition& definition, const clap_abi::clap_host_t* host);

    const clap_abi::clap_plugin_t* clap() const noexcept { return &clap_; }
    static ClapInstance& from(const clap_abi::clap_plugin_t* plugin) noexcept {
        return *static_cast<ClapInstance*>(plugin->plugin_data);
    }

    // clap_plugin calls. Those that may throw (they allocate, or start threads) are called
    // through a wrapper that turns an exception into the ABI's failure value; the rest are
    // noexcept. What CLAP forbids is refused: a second activation, processing while
    // inactive, a main-thread call the host's thread-check places on another thread.
    bool init();
    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate() noexcept;
    bool start_processing() noexcept;
    void stop_processing() noexcept;
    void reset() noexcept;
    clap_abi::clap_process_status process(const clap_abi::clap_process_t* process) noexcept;
    const void* extension(const char* id) const noexcept;
    void on_main_thread() noexcept;
    void on_timer(clap_abi::clap_id timer_id) noexcept;
    // Main thread, before the instance is deleted.
    void destroy() noexcept;
    // Whether the host says this is its main thread; true for a host that cannot say.
    bool on_main_thread_now() const noexcept;

    // Extensions.
    std::uint32_t audio_port_count() const noexcept { return 1; }
    bool audio_port_info(std::uint32_t index, bool is_input, clap_abi::clap_audio_port_info_t* info) const noexcept;
    std::uint32_t audio_config_count() const noexcept { return static_cast<std::uint32_t>(definition_.layouts.size()); }
    bool audio_config(std::uint32_t index, clap_abi::clap_audio_ports_config_t* config) const noexcept;
    bool select_audio_config(clap_abi::clap_id id) noexcept;
    std::uint32_t note_port_count(bool is_input) const noexcept;
    bool note_port_info(std::uint32_t index, bool is_input, clap_abi::clap_note_port_info_t* info) const noexcept;
    std::uint32_t param_count() const noexcept;
    bool param_info(std::uint32_t index, clap_abi::clap_param_info_t* info) const noexcept;
    bool param_value(clap_abi::clap_id id, double* value) const noexcept;
    bool param_value_to_text(clap_abi::clap_id id, double value, char* buffer, std::uint32_t capacity) const;
    bool param_text_to_value(clap_abi::clap_id id, const char* text, double* value) const;
    void param_flush(const clap_abi::clap_input_events_t* in, const clap_abi::clap_output_events_t* out) noexcept;
    bool save_state(const clap_abi::clap_ostream_t* stream);
    bool load_state(const clap_abi::clap_istream_t* stream);
    std::uint32_t latency() const noexcept { return core_.latency(); }
    std::uint32_t tail() const noexcept;
    bool set_render_mode(clap_abi::clap_plugin_render_mode mode) noexcept;

    bool gui_create(const char* api, bool floating);
    void gui_destroy();
    GuiHost* gui() noexcept { return gui_.get(); }
    Plugin& plugin() noexcept { return core_.plugin(); }

private:
    Param* find_param(clap_abi::clap_id id) const noexcept { return core_.find_param(id); }
    void apply_param_event(const clap_abi::clap_event_header_t& header) noexcept;
    void report_latency_change(bool activating);
    void request_main_thread_call() noexcept;
    // Main-thread work deferred from other threads or from inside a host call: a latency
    // restart, a values rescan after a load, a mark_dirty per finished editor gesture. It runs
    // from on_main_thread or from the timer, whichever comes first, each piece once.
    void run_deferred_work() noexcept;
    bool deferred_work_pending() const noexcept;
    // Holds a host timer while deferred work can arise (the editor is open, or a load's work
    // is pending), for hosts that never answer request_callback; main thread only. Never
    // changes the host's timers from inside on_timer: Qtractor frees a timer's record at
    // unregister while its timer loop still writes to it, and iterates its table meanwhile.
    // A timer no longer wanted goes at the next main-thread call outside the timer.
    void keep_timer() noexcept;
    // Editor edits reach the host as output events of the next process call or flush.
    void send_editor_edits(const clap_abi::clap_output_events_t* out) noexcept;
    void begin_gesture(const Param& param) override;
    void set_normalized(Param& param, float normalized) override;
    void end_gesture(const Param& param) override;
    void queue_edit(const ParamEdit& edit);
    const AudioLayout& layout() const noexcept { return core_.layout(); }

    const PluginDefinition& definition_;
    const clap_abi::clap_host_t* host_;
    clap_abi::clap_plugin_t clap_;
    // Audio-thread state the core clears on every reset; declared before the core.
    HeldKeys held_keys_;
    PluginCore core_;

    // Host extensions looked up at init.
    const clap_abi::clap_host_latency_t* host_latency_ = nullptr;
    const clap_abi::clap_host_params_t* host_params_ = nullptr;
    const clap_abi::clap_host_state_t* host_state_ = nullptr;
    const void* host_gui_ = nullptr;
    const clap_abi::clap_host_thread_check_t* host_thread_check_ = nullptr;
    const clap_abi::clap_host_timer_support_t* host_timer_support_ = nullptr;

    // Main-thread state.
    ProcessMode render_mode_ = ProcessMode::Realtime;
    std::atomic<bool> latency_changed_pending_{false};
    // Work for the next on_main_thread: a values rescan after a state load changed values,
    // and one mark_dirty per editor gesture that ended.
    std::atomic<bool> rescan_pending_{false};
    std::atomic<std::uint32_t> finished_gestures_{0};
    bool gui_open_ = false;
    bool inside_on_timer_ = false;
    std::optional<clap_abi::clap_id> timer_id_;

    // Audio-thread state.
    std::atomic<bool> processing_{false};
    std::atomic<bool> kept_alive_{false};

    // GUI thread to host.
    std::unique_ptr<GuiHost> gui_;
    ParamEditQueue edits_;
};

}  // namespace plugfw
