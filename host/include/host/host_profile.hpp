#pragma once

#include <string_view>

namespace host {

// How a host behaves where real hosts differ. A test picks the profile of the host it stands
// for, so that what it proves is stated in the host's terms ("a host that never processes
// while stopped") rather than hidden in the order of the test's calls.
struct HostProfile {
    std::string_view name = "attentive";
    // idle() answers a request_flush with a flush. Some hosts ignore the request while their
    // transport is stopped and the track is not monitored: they neither process nor flush.
    bool answers_flush_requests = true;
    // idle() answers request_callback with on_main_thread. Some hosts never do; a plug-in's
    // deferred main-thread work then reaches them only through their timers.
    bool answers_callbacks = true;
    // clap.timer-support: register_timer succeeds, and idle() runs every registered timer whose
    // period has passed since it last ran.
    bool offers_timers = true;
    // A values rescan made while the host is inside the plug-in's state load counts as an edit
    // of the project, so a project would open already modified.
    bool rescan_inside_load_is_an_edit = false;
    // A state load that changed parameter values must be followed by a values rescan before the
    // host's next main-loop turn ends (the rule conformance checkers apply); a load that breaks
    // it is recorded in HostCalls::rule_breaks.
    bool requires_rescan_after_changing_load = false;
    // The host deletes a timer's record the moment it is unregistered, and its timer loop writes
    // to that record after on_timer returns while it goes on iterating its table: a timer
    // unregistered, or another registered, inside on_timer corrupts the host's heap. Recorded
    // in HostCalls::rule_breaks.
    bool timer_table_fixed_inside_on_timer = false;
    // What clap_host_t::name says; empty for the library's own name (host_name). A plug-in may
    // read it from creation on, so only a profile given to PluginInstance::create names the host.
    std::string_view host_name{};
    // The song position of each block (its transport and its transport events) is that of the
    // block's output: the input's less the latency the plug-in reported at activation, in
    // seconds and in beats at the record's tempo. Ardour gives every plug-in this (its
    // freeze/bounce path aside), Qtractor does with a track's plug-in latency compensation on;
    // most hosts give the input's.
    bool position_of_output = false;
    // clap.gui: the host calls show() once it has put the editor's window in its own
    // (PluginInstance::gui_embed). Bitwig on Linux, by reports, embeds the window with
    // set_parent and never calls show().
    bool shows_embedded_editor = true;
};

namespace profiles {

// Processes, flushes on request, answers callbacks, runs timers, and reads nothing more into a
// rescan than new values.
inline constexpr HostProfile attentive{};

// Transport stopped, track unmonitored: no process calls, request_flush ignored. An editor
// edit reaches such a host only through clap.state mark_dirty.
inline constexpr HostProfile stopped_and_unmonitored{.name = "stopped and unmonitored",
                                                     .answers_flush_requests = false};

// Qtractor with its transport stopped: its main loop never answers request_callback but runs
// the plug-in's timers (no process calls, request_flush ignored), and it frees a timer's
// record at unregister while its timer loop still holds it.
inline constexpr HostProfile never_answers_callbacks{.name = "Qtractor: never answers callbacks, offers timers",
                                                     .answers_flush_requests = false,
                                                     .answers_callbacks = false,
                                                     .timer_table_fixed_inside_on_timer = true};

// Ardour playing or exporting: it names itself "Ardour" and gives a plug-in the song
// position of its output.
inline constexpr HostProfile gives_output_position{
    .name = "Ardour: gives the output's position", .host_name = "Ardour", .position_of_output = true};

// Bitwig on Linux, by reports: embeds the editor's window and never calls show().
inline constexpr HostProfile never_shows_editor{.name = "Bitwig on Linux: never calls show()",
                                                .shows_embedded_editor = false};

// Marks its project modified when a plug-in asks for a values rescan during state load.
inline constexpr HostProfile rescan_in_load_marks_modified{.name = "rescan in load marks modified",
                                                           .rescan_inside_load_is_an_edit = true};

// Checks that a load which changed values is followed by a values rescan.
inline constexpr HostProfile conformance_checker{.name = "conformance checker",
                                                 .requires_rescan_after_changing_load = true};

}  // namespace profiles

}  // namespace host
