#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <clap_abi/clap.hpp>
#include <host/events.hpp>
#include <host/host_profile.hpp>
#include <host/host_services.hpp>
#include <host/plugin_extensions.hpp>
#include <host/plugin_library.hpp>
#include <host/process_block.hpp>
#include <host/records.hpp>

namespace host {

// One plug-in instance driven through the ABI. Main-thread calls run on the caller's thread
// (the one that created the instance); audio-thread calls run there too, under the audio
// thread role (see HostServices).
//
// Lifecycle calls are forgiving where the ABI is strict: stopping what is not running and
// starting what already runs are no-ops, and the destructor winds down whatever state the
// instance is in, so a failing test cannot leave a plug-in half torn down.
class PluginInstance {
public:
    // The host plays `profile` from the start, its name included (see HostProfile).
    static Expected<std::unique_ptr<PluginInstance>> create(std::shared_ptr<const PluginLibrary> library,
                                                            std::string_view plugin_id,
                                                            const HostProfile& profile = profiles::attentive);

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;
    ~PluginInstance();

    [[nodiscard]] const PluginDescriptor& descriptor() const { return descriptor_; }
    [[nodiscard]] HostServices& host() { return *services_; }
    [[nodiscard]] const HostServices& host() const { return *services_; }
    [[nodiscard]] const clap_abi::clap_plugin_t& clap_plugin() const { return *plugin_; }
    [[nodiscard]] bool has_extension(const char* id) const;

    // --- lifecycle -----------------------------------------------------------------------
    Expected<void> activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames);
    void deactivate();
    Expected<void> start_processing();
    void stop_processing();
    Expected<void> reset();
    Expected<ProcessResult> process(const ProcessBlock& block);
    // Answers a pending request_callback() with on_main_thread(); false when none was pending.
    bool run_main_thread_callback();
    // One turn of the host's main loop, as far as its profile goes: answers callback requests
    // (as many rounds as the plug-in keeps asking, up to a limit), runs the timers that are
    // due, and answers a flush request; returns what that flush sent back.
    std::vector<Event> idle();
    // The main loop turning for `duration` (every few milliseconds) while the user does
    // nothing; returns what its flushes sent back.
    std::vector<Event> idle_for(std::chrono::milliseconds duration);
    // Plays a host that behaves as `profile` says (see HostProfile); the default is attentive.
    void set_profile(const HostProfile& profile) { services_->set_profile(profile); }

    [[nodiscard]] bool is_active() const { return active_; }
    [[nodiscard]] bool is_processing() const { return processing_; }
    // The ports as they were when activate() succeeded; they cannot change while active.
    [[nodiscard]] const std::vector<AudioPortInfo>& active_inputs() const { return active_inputs_; }
    [[nodiscard]] const std::vector<AudioPortInfo>& active_outputs() const { return active_outputs_; }

    // --- queries (an absent extension gives an empty list, or an error for single values) --
    [[nodiscard]] Expected<std::vector<AudioPortInfo>> audio_ports(bool is_input) const;
    [[nodiscard]] Expected<std::vector<AudioPortsConfig>> audio_ports_configs() const;
    Expected<void> select_audio_ports_config(clap_abi::clap_id config_id);
    [[nodiscard]] Expected<std::vector<NotePortInfo>> note_ports(bool is_input) const;

    [[nodiscard]] Expected<std::vector<ParamInfo>> params() const;
    [[nodiscard]] Expected<double> param_value(clap_abi::clap_id param_id) const;
    [[nodiscard]] Expected<std::string> value_to_text(clap_abi::clap_id param_id, double value) const;
    [[nodiscard]] Expected<double> text_to_value(clap_abi::clap_id param_id, std::string_view text) const;
    // Parameter changes outside of process(); returns what the plug-in sent back.
    Expected<std::vector<Event>> flush_params(std::span<const Event> events);

    [[nodiscard]] Expected<std::uint32_t> latency() const;
    [[nodiscard]] Expected<std::uint32_t> tail() const;

    // max_chunk_bytes > 0 makes every stream call move at most that many bytes. A successful
    // save is the project being saved: it is no longer modified. After a load the host returns
    // to its main loop, so callbacks the plug-in asked for during the load are answered before
    // load_state returns.
    Expected<std::vector<std::uint8_t>> save_state(std::size_t max_chunk_bytes = 0);
    Expected<void> load_state(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes = 0);

    [[nodiscard]] Expected<bool> has_hard_realtime_requirement() const;
    Expected<void> set_render_mode(clap_abi::clap_plugin_render_mode mode);
    [[nodiscard]] Expected<std::vector<RemoteControlsPage>> remote_control_pages() const;
    [[nodiscard]] Expected<VoiceInfo> voice_info() const;

    // --- editor (clap.gui) -----------------------------------------------------------------
    // Each call reaches the plug-in as given, even out of the order CLAP prescribes (show before
    // create, destroy twice), because a test host exists to see how a plug-in answers those.
    // Without the extension every call fails or answers false. A GUI left created is destroyed
    // before the plug-in is.
    [[nodiscard]] bool has_gui() const { return extensions_.gui != nullptr; }
    [[nodiscard]] bool gui_is_api_supported(std::string_view api, bool is_floating) const;
    [[nodiscard]] Expected<GuiApi> gui_preferred_api() const;
    Expected<void> gui_create(std::string_view api, bool is_floating);
    void gui_destroy();
    Expected<void> gui_set_scale(double scale);
    [[nodiscard]] Expected<GuiSize> gui_get_size() const;
    [[nodiscard]] bool gui_can_resize() const;
    [[nodiscard]] Expected<clap_abi::clap_gui_resize_hints_t> gui_resize_hints() const;
    // The size the plug-in would take instead of `proposed`, without applying it.
    [[nodiscard]] Expected<GuiSize> gui_adjust_size(GuiSize proposed) const;
    Expected<void> gui_set_size(GuiSize size);
    Expected<void> gui_set_parent(const clap_abi::clap_window_t& window);
    // An embedded X11 editor: `window` is the XID of the host's window that holds it.
    Expected<void> gui_set_parent_x11(clap_abi::clap_xwnd window);
    Expected<void> gui_show();
    Expected<void> gui_hide();
    // Opens the editor embedded in `parent` as the host's profile does: create for the
    // window's api, get_size, set_parent, then show() unless the profile never calls it.
    Expected<void> gui_embed(const clap_abi::clap_window_t& parent);
    // Whether a create() succeeded that no destroy() has followed yet.
    [[nodiscard]] bool gui_created() const { return gui_created_; }

private:
    PluginInstance(std::shared_ptr<const PluginLibrary> library, std::unique_ptr<HostServices> services,
                   const clap_abi::clap_plugin_t* plugin, PluginDescriptor descriptor);

    Expected<void> check_block(const ProcessBlock& block) const;
    // Parameter events a host collects from the plug-in are edits of its project.
    void take_edits(const std::vector<Event>& events);
    // The main loop's return after a host call: callbacks, if the profile answers them.
    void answer_callbacks();
    void run_due_timers();
    [[nodiscard]] std::vector<double> all_param_values() const;

    // Declaration order is teardown order in reverse: the plug-in is destroyed (in the
    // destructor body) before its host record, and both before the library is unloaded.
    std::shared_ptr<const PluginLibrary> library_;
    std::unique_ptr<HostServices> services_;
    const clap_abi::clap_plugin_t* plugin_;
    PluginDescriptor descriptor_;
    PluginExtensions extensions_;

    bool active_ = false;
    bool processing_ = false;
    bool gui_created_ = false;
    std::uint32_t min_frames_ = 0;
    std::uint32_t max_frames_ = 0;
    std::int64_t steady_time_ = 0;
    double sample_rate_ = 0.0;
    std::uint32_t latency_ = 0;  // as reported at activation, for profiles that give the output's position
    std::vector<AudioPortInfo> active_inputs_;
    std::vector<AudioPortInfo> active_outputs_;
};

}  // namespace host
