#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <clap_abi/clap.hpp>
#include <host/host_profile.hpp>
#include <host/records.hpp>

namespace host {

// What clap_host_t::name says to every plug-in.
inline constexpr char host_name[] = "tarvo-host";

// Everything a plug-in asked of the host, in the order it asked.
struct HostCalls {
    bool restart_requested = false;
    bool process_requested = false;
    bool callback_requested = false;

    int latency_changes = 0;
    int tail_changes = 0;
    int state_dirty_marks = 0;

    struct ParamClear {
        clap_abi::clap_id param_id;
        clap_abi::clap_param_clear_flags flags;
    };
    std::vector<clap_abi::clap_param_rescan_flags> param_rescans;
    std::vector<ParamClear> param_clears;
    int param_flush_requests = 0;

    int timer_registrations = 0;
    int timer_unregistrations = 0;

    std::vector<GuiSize> gui_resize_requests;
    int gui_resize_hints_changes = 0;
    int gui_show_requests = 0;
    int gui_hide_requests = 0;
    std::vector<bool> gui_closed;  // one entry per closed() call: its was_destroyed argument

    std::vector<LogMessage> log;

    // Host functions CLAP allows only on the main thread that came from another thread, and
    // whatever else the host's profile counts as a broken rule; one line each.
    std::vector<std::string> rule_breaks;
};

// The host side of the ABI for one plug-in instance: the clap_host_t record and the host
// extensions it answers (latency, params, thread-check, log, state, tail, gui, timer-support),
// each of which records what the plug-in asked for; timers are kept for idle() to run.
//
// Thread roles: the thread that constructs this object is the main thread. A thread becomes
// the audio thread while it holds an AudioThreadRole; during that time it does not count as
// the main thread, because a test host that processes on its calling thread must still look
// like a real host to a plug-in checking which thread calls it.
class HostServices {
public:
    HostServices();
    HostServices(const HostServices&) = delete;
    HostServices& operator=(const HostServices&) = delete;

    [[nodiscard]] const clap_abi::clap_host_t* clap_host() const { return &host_; }

    [[nodiscard]] HostCalls calls() const;
    void clear_calls();
    // Reads and clears the callback request, so each request is answered once.
    bool take_callback_request();
    // Reads and clears a pending request_flush, likewise.
    bool take_flush_request();

    class AudioThreadRole {
    public:
        explicit AudioThreadRole(HostServices& services);
        AudioThreadRole(const AudioThreadRole&) = delete;
        AudioThreadRole& operator=(const AudioThreadRole&) = delete;
        ~AudioThreadRole();

    private:
        HostServices& services_;
        std::thread::id previous_;
    };

    [[nodiscard]] bool is_main_thread() const;
    [[nodiscard]] bool is_audio_thread() const;

    // --- the host's side of a project --------------------------------------------------------
    // Also names the host: profile.host_name, or host_name when it gives none.
    void set_profile(const HostProfile& profile);
    [[nodiscard]] const HostProfile& profile() const { return profile_; }
    // Whether the host would ask to save: set by mark_dirty, by parameter changes the host
    // collected from the plug-in, and by whatever its profile counts as an edit.
    [[nodiscard]] bool project_modified() const;
    void mark_project_modified();
    void mark_project_saved();
    // Brackets a clap_plugin_state.load call, for profiles that judge what happens inside it.
    void set_inside_state_load(bool inside);
    void add_rule_break(std::string text);

    // --- clap.timer-support ----------------------------------------------------------------
    using Clock = std::chrono::steady_clock;
    // The timers whose period has passed at `now`; each is then due a period later.
    [[nodiscard]] std::vector<clap_abi::clap_id> take_due_timers(Clock::time_point now);
    [[nodiscard]] bool timer_registered(clap_abi::clap_id id) const;
    [[nodiscard]] std::size_t registered_timer_count() const;
    // Brackets a call of the plug-in's on_timer, for profiles whose timer loop holds the
    // timer's record across the call.
    void set_inside_on_timer(clap_abi::clap_id id);
    void clear_inside_on_timer();

private:
    struct Timer {
        clap_abi::clap_id id;
        Clock::duration period;
        Clock::time_point due;
    };
    struct Extensions;

    static HostServices& self(const clap_abi::clap_host_t* host);
    static const void* get_extension(const clap_abi::clap_host_t* host, const char* id);
    template <class Change>
    static void record(const clap_abi::clap_host_t* host, Change change);
    // As record(), for a function CLAP allows only on the main thread.
    template <class Change>
    static void record_main(const clap_abi::clap_host_t* host, const char* function, Change change);

    clap_abi::clap_host_t host_{};
    std::thread::id main_thread_;
    std::atomic<std::thread::id> audio_thread_{};

    HostProfile profile_ = profiles::attentive;
    std::string name_ = host_name;  // what clap_host_t::name points into
    std::atomic<bool> inside_state_load_{false};
    std::atomic<bool> flush_requested_{false};

    mutable std::mutex mutex_;
    HostCalls calls_;
    bool project_modified_ = false;
    std::vector<Timer> timers_;
    clap_abi::clap_id next_timer_id_ = 1;
    std::optional<clap_abi::clap_id> inside_on_timer_;
};

}  // namespace host
