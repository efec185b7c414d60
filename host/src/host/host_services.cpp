/*
 * Acts as the headless host side of a CLAP plug-in. It fills a clap_host_t whose host_data points
 * back at this object, and serves shared extension tables whose callbacks log each plug-in call
 * into one HostCalls record under a single mutex. Callbacks that belong on the main thread add a
 * rule break when another thread calls them; the main thread is the constructing thread, unless an
 * AudioThreadRole has also claimed it as the audio thread. The host's loop collects due timers
 * with take_due_timers and brackets its plug-in calls with the inside_on_timer and
 * inside_state_load markers, so callbacks know where they were made; the profile from set_profile
 * decides which of those cases count as edits or rule breaks. Readers take copies with calls or
 * consume flags with the take_ methods.
 */
#include <host/host_services.hpp>

#include <algorithm>
#include <string_view>
#include <utility>

namespace host {

using clap_abi::clap_host_t;

// Recovers the owning object from host_data, which the constructor sets to this, so the pointer
// holds only while this object stays at its address.
HostServices& HostServices::self(const clap_host_t* host) { return *static_cast<HostServices*>(host->host_data); }

// Applies change to the call record while holding the mutex, so callbacks from any plug-in thread
// can append without racing readers such as calls().
template <class Change>
void HostServices::record(const clap_host_t* host, Change change) {
    HostServices& services = self(host);
    const std::lock_guard lock(services.mutex_);
    change(services.calls_);
}

// Like record, but first notes a rule break naming function when the caller is not the main
// thread; the change is still applied, so an off-thread call is counted as well as reported.
template <class Change>
void HostServices::record_main(const clap_host_t* host, const char* function, Change change) {
    HostServices& services = self(host);
    const bool main_thread = services.is_main_thread();
    const std::lock_guard lock(services.mutex_);
    if (!main_thread) services.calls_.rule_breaks.push_back(std::string(function) + " called off the main thread");
    change(services.calls_);
}

// Extension tables are shared by every instance: the functions find their HostServices
// through clap_host_t::host_data.
struct HostServices::Extensions {
    // Latency and tail changes are only counted: they have no thread check and cause no re-query
    // here.
    static constexpr clap_abi::clap_host_latency_t latency{
        [](const clap_host_t* h) { record(h, [](HostCalls& c) { ++c.latency_changes; }); }};

    static constexpr clap_abi::clap_host_tail_t tail{
        [](const clap_host_t* h) { record(h, [](HostCalls& c) { ++c.tail_changes; }); }};

    // Marking state dirty must come from the main thread, and it also sets the project-modified
    // flag that mark_project_saved clears.
    static constexpr clap_abi::clap_host_state_t state{[](const clap_host_t* h) {
        record_main(h, "clap_host_state.mark_dirty", [](HostCalls& c) { ++c.state_dirty_marks; });
        self(h).mark_project_modified();
    }};

    static constexpr clap_abi::clap_host_params_t params{
        [](const clap_host_t* h, clap_abi::clap_param_rescan_flags flags) {
            record_main(h, "clap_host_params.rescan", [flags](HostCalls& c) { c.param_rescans.push_back(flags); });
            HostServices& services = self(h);
            // A rescan counts as an edit only when the profile option is on, a state load is in
            // progress, and the flags hold the values or all bit; e.g. param_rescan_values during
            // a load marks the project, while the same rescan outside a load, or flags with
            // neither bit, never does.
            if (services.profile_.rescan_inside_load_is_an_edit && services.inside_state_load_ &&
                (flags & (clap_abi::param_rescan_values | clap_abi::param_rescan_all)) != 0) {
                services.mark_project_modified();
            }
        },
        [](const clap_host_t* h, clap_abi::clap_id id, clap_abi::clap_param_clear_flags flags) {
            // Each clear is kept with its id and flags, in call order.
            record_main(h, "clap_host_params.clear", [id, flags](HostCalls& c) {
                c.param_clears.push_back({id, flags});
            });
        },
        [](const clap_host_t* h) {
            // Flush requests are accepted from any thread; the flag is set outside the lock and is
            // read and cleared together by take_flush_request.
            record(h, [](HostCalls& c) { ++c.param_flush_requests; });
            self(h).flush_requested_ = true;
        }};

    static constexpr clap_abi::clap_host_log_t log{
        [](const clap_host_t* h, clap_abi::clap_log_severity severity, const char* message) {
            // The entry is built before locking and then moved into the record, so the lock is
            // held only for the append.
            LogMessage entry{severity, text_of(message)};
            record(h, [&entry](HostCalls& c) { c.log.push_back(std::move(entry)); });
        }};

    // Answers from the same checks record_main uses, so the constructing thread reports itself as
    // main only while no AudioThreadRole has claimed it.
    static constexpr clap_abi::clap_host_thread_check_t thread_check{
        [](const clap_host_t* h) { return self(h).is_main_thread(); },
        [](const clap_host_t* h) { return self(h).is_audio_thread(); }};

    // Headless: a requested size is simply accepted, and there is no window to show or hide.
    static constexpr clap_abi::clap_host_gui_t gui{
        [](const clap_host_t* h) { record(h, [](HostCalls& c) { ++c.gui_resize_hints_changes; }); },
        [](const clap_host_t* h, std::uint32_t width, std::uint32_t height) {
            // Width and height are kept in call order.
            record(h, [=](HostCalls& c) { c.gui_resize_requests.push_back({width, height}); });
            return true;
        },
        [](const clap_host_t* h) {
            // Show and hide are counted but report false because there is no window.
            record(h, [](HostCalls& c) { ++c.gui_show_requests; });
            return false;
        },
        [](const clap_host_t* h) {
            record(h, [](HostCalls& c) { ++c.gui_hide_requests; });
            return false;
        },
        [](const clap_host_t* h, bool was_destroyed) {
            // One entry is kept for each close notification, holding its was_destroyed flag.
            record(h, [=](HostCalls& c) { c.gui_closed.push_back(was_destroyed); });
        }};

    static constexpr clap_abi::clap_host_timer_support_t timer_support{
        [](const clap_host_t* h, std::uint32_t period_ms, clap_abi::clap_id* timer_id) {
            record_main(h, "clap_host_timer_support.register_timer", [](HostCalls& c) { ++c.timer_registrations; });
            HostServices& services = self(h);
            // The registration is counted even when it then fails because the profile offers no
            // timers or timer_id is null.
            if (!services.profile_.offers_timers || timer_id == nullptr) return false;
            const std::lock_guard lock(services.mutex_);
            // Under the fixed-table profile option, registering from inside a timer callback is
            // noted as a rule break, but the timer is still added.
            if (services.profile_.timer_table_fixed_inside_on_timer && services.inside_on_timer_) {
                services.calls_.rule_breaks.push_back(
                    "clap_host_timer_support.register_timer inside on_timer, while the host iterates its timers");
            }
            // A period of 0 would make every turn of the loop run the timer; real hosts clamp too.
            const Clock::duration period = std::chrono::milliseconds(std::max<std::uint32_t>(period_ms, 1));
            *timer_id = services.next_timer_id_++;
            // The first firing is one period from now; e.g. period_ms 0 becomes 1 ms, so the timer
            // is due 1 ms after registration.
            services.timers_.push_back({*timer_id, period, Clock::now() + period});
            return true;
        },
        [](const clap_host_t* h, clap_abi::clap_id timer_id) {
            record_main(h, "clap_host_timer_support.unregister_timer", [](HostCalls& c) { ++c.timer_unregistrations; });
            HostServices& services = self(h);
            const std::lock_guard lock(services.mutex_);
            // Under the same profile option, unregistering inside on_timer is a rule break, worded
            // differently when the removed timer is the one whose callback is running.
            if (services.profile_.timer_table_fixed_inside_on_timer && services.inside_on_timer_) {
                services.calls_.rule_breaks.push_back("clap_host_timer_support.unregister_timer inside on_timer" +
                                                      std::string(*services.inside_on_timer_ == timer_id
                                                                      ? " of the same timer: its record is freed"
                                                                      : ", while the host iterates its timers"));
            }
            // False for an id that no timer has, including one already removed.
            return std::erase_if(services.timers_, [&](const Timer& t) { return t.id == timer_id; }) > 0;
        }};
};

// Compares id with each extension name and returns the shared static table; the host argument is
// unused because each callback finds its object through its own host argument. A null or unknown
// id gives nullptr.
const void* HostServices::get_extension(const clap_host_t* /*host*/, const char* id) {
    if (id == nullptr) return nullptr;
    using T = Extensions;
    const std::string_view wanted(id);
    if (wanted == clap_abi::ext_latency) return &T::latency;
    if (wanted == clap_abi::ext_tail) return &T::tail;
    if (wanted == clap_abi::ext_state) return &T::state;
    if (wanted == clap_abi::ext_params) return &T::params;
    if (wanted == clap_abi::ext_log) return &T::log;
    if (wanted == clap_abi::ext_thread_check) return &T::thread_check;
    if (wanted == clap_abi::ext_gui) return &T::gui;
    if (wanted == clap_abi::ext_timer_support) return &T::timer_support;
    return nullptr;
}

// The constructing thread becomes the main thread for every later is_main_thread check.
HostServices::HostServices() : main_thread_(std::this_thread::get_id()) {
    host_.clap_version = clap_abi::version;
    host_.host_data = this;
    // name points into name_, so set_profile re-points it whenever it replaces name_.
    host_.name = name_.c_str();
    host_.vendor = "Tarvo";
    host_.url = "";
    host_.version = TARVO_HOST_VERSION;
    host_.get_extension = &HostServices::get_extension;
    // The three requests only set flags; the callback flag is consumed by take_callback_request,
    // while the restart and process flags stay set until clear_calls.
    host_.request_restart = [](const clap_host_t* h) { record(h, [](HostCalls& c) { c.restart_requested = true; }); };
    host_.request_process = [](const clap_host_t* h) { record(h, [](HostCalls& c) { c.process_requested = true; }); };
    host_.request_callback = [](const clap_host_t* h) { record(h, [](HostCalls& c) { c.callback_requested = true; }); };
}

// Returns a copy taken under the lock, so the caller can inspect it while plug-in threads keep
// recording.
HostCalls HostServices::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

// Resets every counter, list and flag in the record, a pending callback request included; the
// project-modified flag, the flush flag and the timers are kept.
void HostServices::clear_calls() {
    const std::lock_guard lock(mutex_);
    calls_ = HostCalls{};
}

// Reads and clears the callback request in one locked step, so a request arriving after it is kept
// for the next call.
bool HostServices::take_callback_request() {
    const std::lock_guard lock(mutex_);
    return std::exchange(calls_.callback_requested, false);
}

// Consumes the flush flag with one atomic exchange, without the mutex.
bool HostServices::take_flush_request() { return flush_requested_.exchange(false); }

// Claims the audio-thread role for the constructing thread and keeps the previous holder, which
// the destructor restores, so roles can nest.
HostServices::AudioThreadRole::AudioThreadRole(HostServices& services)
    : services_(services), previous_(services.audio_thread_.exchange(std::this_thread::get_id())) {}

HostServices::AudioThreadRole::~AudioThreadRole() { services_.audio_thread_.store(previous_); }

bool HostServices::is_audio_thread() const { return audio_thread_.load() == std::this_thread::get_id(); }

// An empty host_name falls back to the default name; profile_ is then pointed at name_ so it no
// longer refers to the caller's text, and host_.name is re-pointed because assigning name_ can
// move its buffer.
void HostServices::set_profile(const HostProfile& profile) {
    profile_ = profile;
    name_ = profile.host_name.empty() ? std::string(host_name) : std::string(profile.host_name);
    profile_.host_name = name_;  // the caller's text need not outlive this
    host_.name = name_.c_str();
}

bool HostServices::project_modified() const {
    const std::lock_guard lock(mutex_);
    return project_modified_;
}

void HostServices::mark_project_modified() {
    const std::lock_guard lock(mutex_);
    project_modified_ = true;
}

void HostServices::mark_project_saved() {
    const std::lock_guard lock(mutex_);
    project_modified_ = false;
}

// Read by the params rescan callback to decide whether a rescan is an edit; it is set without the
// mutex.
void HostServices::set_inside_state_load(bool inside) { inside_state_load_ = inside; }

// Lets the host loop add its own rule breaks to the list the callbacks fill.
void HostServices::add_rule_break(std::string text) {
    const std::lock_guard lock(mutex_);
    calls_.rule_breaks.push_back(std::move(text));
}

// Returns the ids of the timers whose due time has passed and moves each one on by a period; e.g.
// a 10 ms timer due at 100 and polled at 105 is next due at 110, but polled at 135 it fires once
// and is next due at 135.
std::vector<clap_abi::clap_id> HostServices::take_due_timers(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    std::vector<clap_abi::clap_id> due;
    for (Timer& t : timers_) {
        if (t.due > now) continue;
        due.push_back(t.id);
        // A loop that fell behind runs a timer once, not once per period it missed.
        t.due = std::max(t.due + t.period, now);
    }
    return due;
}

bool HostServices::timer_registered(clap_abi::clap_id id) const {
    const std::lock_guard lock(mutex_);
    return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
}

std::size_t HostServices::registered_timer_count() const {
    const std::lock_guard lock(mutex_);
    return timers_.size();
}

// Marks which timer's on_timer is running so register and unregister can report calls made from
// inside it; clear_inside_on_timer ends the mark once the callback returns.
void HostServices::set_inside_on_timer(clap_abi::clap_id id) {
    const std::lock_guard lock(mutex_);
    inside_on_timer_ = id;
}

void HostServices::clear_inside_on_timer() {
    const std::lock_guard lock(mutex_);
    inside_on_timer_.reset();
}

// The constructing thread stops counting as main while it also holds the audio-thread role, so
// main-thread-only callbacks made then are rule breaks.
bool HostServices::is_main_thread() const { return std::this_thread::get_id() == main_thread_ && !is_audio_thread(); }

}  // namespace host
