// A small CLAP plug-in whose only purpose is to exercise the test host: it answers every
// plug-in extension the host queries, calls every host extension the host records, reports
// through the host log on which thread each call arrived, and reads and writes its state in
// a loop that copes with short reads and writes.
//
// Built several times with one variant macro each, to give the loader's failure paths real
// libraries to fail on:
//   TARVO_PROBE_REFUSES_ENTRY_INIT  clap_entry.init() returns false
//   TARVO_PROBE_DEV_VERSION         the entry claims a 0.x (pre-release) ABI
//   TARVO_PROBE_NO_ENTRY            no clap_entry symbol at all
//   TARVO_PROBE_SILENT_LOAD         a state load changes values without asking for a rescan

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <clap_abi/clap.hpp>

namespace {

using namespace clap_abi;

// This is index 0 of descriptors. The factory marks only an instance made from index 1 as refusing
// init.
constexpr char probe_id[] = "tarvo.test.probe";
// Same plug-in, but its init() fails, so hosts must destroy it straight away.
constexpr char probe_refusing_init_id[] = "tarvo.test.probe-refuses-init";

// Gain runs from 0 to 2 with a default of 1. Mode runs from 0 to 3 and indexes mode_names, so the
// four names must match that range.
constexpr clap_id gain_param = 10;
constexpr clap_id mode_param = 20;
constexpr const char* mode_names[] = {"Clean", "Warm", "Hot", "Broken"};

// Each port names the other as its in-place pair: input 100 with output 200.
constexpr clap_id input_port_id = 100;
constexpr clap_id output_port_id = 200;
// Selecting stereo_config gives 2 channels, and selecting mono_config gives 1.
constexpr clap_id mono_config = 1;
constexpr clap_id stereo_config = 2;

// latency.get and tail.get report these values unchanged.
constexpr std::uint32_t latency_samples = 64;
constexpr std::uint32_t tail_samples = 4800;

// State layout: magic, gain, mode, then a filler long enough that any small chunk limit
// splits it across many stream calls.
constexpr char state_magic[4] = {'T', 'P', 'R', 'B'};
// Saved state is 4 magic bytes, then the gain and mode doubles, then these 3000 filler bytes.
constexpr std::size_t state_filler_bytes = 3000;

// Gives (i * 7 + 3) mod 256: byte 0 is 3, byte 1 is 10, and byte 37 is 6. Since 7 is odd, the
// values repeat only every 256 bytes. A chunk written or read at a wrong offset therefore changes
// them, and the check in state.load catches it.
std::uint8_t filler_byte(std::size_t i) { return static_cast<std::uint8_t>((i * 7 + 3) & 0xff); }

// The list ends with nullptr, and both descriptors share it.
const char* const probe_features[] = {feature_audio_effect, feature_utility, feature_stereo, nullptr};

// The two descriptors differ only in id and name; all other fields are the same literals.
constexpr clap_plugin_descriptor_t make_descriptor(const char* id, const char* name) {
    return {version, id, name, "Tarvo", "", "", "", "0.0.1", "Exercises the test host", probe_features};
}
constexpr clap_plugin_descriptor_t descriptors[] = {
    make_descriptor(probe_id, "Tarvo Probe"),
    make_descriptor(probe_refusing_init_id, "Tarvo Probe (refuses init)"),
};

// There is one Probe per instance. create allocates it, plugin.plugin_data points back to it so
// self() can find it from any callback, and destroy deletes it.
struct Probe {
    clap_plugin_t plugin{};
    const clap_host_t* host = nullptr;
    bool refuse_init = false;

    // These are fetched in init. Each stays null when the host lacks that extension, and every use
    // here checks for null first.
    const clap_host_log_t* log = nullptr;
    const clap_host_thread_check_t* threads = nullptr;
    const clap_host_latency_t* host_latency = nullptr;
    const clap_host_params_t* host_params = nullptr;
    const clap_host_state_t* host_state = nullptr;
    const clap_host_tail_t* host_tail = nullptr;
    const clap_host_gui_t* host_gui = nullptr;

    // state.load stores these as read; flush and process clamp values before storing them.
    double gain = 1.0;
    double mode = 0.0;
    // The channel count of both ports. It changes only through audio_ports_config while inactive,
    // and process fails any block whose buffers carry another count.
    std::uint32_t channels = 2;
    // True between activate and deactivate. It decides which thread params.flush expects and
    // blocks config changes.
    bool active = false;
    // Makes the first process call ask for a main-thread callback and report a tail change, once
    // per instance.
    bool asked_for_callback = false;

    // Messages are dropped when the host gave no log extension.
    void say(clap_log_severity severity, const std::string& text) const {
        if (log != nullptr) log->log(host, severity, text.c_str());
    }

    // Every call states which thread it expects; a mismatch is reported, not asserted, so the
    // test sees it as a log entry.
    void expect_main(const char* call) const {
        // Flags a call the host reports as off the main thread, or as also on the audio thread.
        // Without a thread-check extension nothing is checked.
        if (threads != nullptr && (!threads->is_main_thread(host) || threads->is_audio_thread(host))) {
            say(log_error, std::string(call) + ": not on the main thread");
        }
    }
    void expect_audio(const char* call) const {
        // Mirrors expect_main: the audio thread must be reported as audio and not as main.
        if (threads != nullptr && (!threads->is_audio_thread(host) || threads->is_main_thread(host))) {
            say(log_error, std::string(call) + ": not on the audio thread");
        }
    }

    // Ids other than gain and mode are ignored.
    void set_param(clap_id id, double value) {
        if (id == gain_param) gain = value;
        if (id == mode_param) mode = value;
    }
};

// Recovers the Probe that create stored in plugin_data.
Probe& self(const clap_plugin_t* plugin) { return *static_cast<Probe*>(plugin->plugin_data); }

template <class T>
const T* host_extension(const clap_host_t* host, const char* id) {
    // The host's answer is cast to the requested struct, and a null answer stays null.
    return static_cast<const T*>(host->get_extension(host, id));
}

// --- audio ports -------------------------------------------------------------------------

const clap_plugin_audio_ports_t audio_ports{
    [](const clap_plugin_t*, bool) -> std::uint32_t { return 1; },
    [](const clap_plugin_t* plugin, std::uint32_t index, bool is_input, clap_audio_port_info_t* info) {
        // There is exactly one port in each direction; the count callback above answers 1 for
        // both.
        if (index != 0) return false;
        const Probe& p = self(plugin);
        info->id = is_input ? input_port_id : output_port_id;
        std::snprintf(info->name, sizeof(info->name), "%s", is_input ? "Main In" : "Main Out");
        info->flags = audio_port_is_main;
        // Follows the current config, so after mono is selected the port reports 1 channel and
        // port_mono.
        info->channel_count = p.channels;
        info->port_type = p.channels == 2 ? port_stereo : port_mono;
        info->in_place_pair = is_input ? output_port_id : input_port_id;
        return true;
    }};

const clap_plugin_audio_ports_config_t audio_ports_config{
    [](const clap_plugin_t*) -> std::uint32_t { return 2; },
    [](const clap_plugin_t*, std::uint32_t index, clap_audio_ports_config_t* config) {
        // Index 0 is mono and index 1 is stereo. Each has one input and one output port.
        if (index > 1) return false;
        const bool stereo = index == 1;
        config->id = stereo ? stereo_config : mono_config;
        std::snprintf(config->name, sizeof(config->name), "%s", stereo ? "Stereo" : "Mono");
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = stereo ? 2 : 1;
        config->main_input_port_type = stereo ? port_stereo : port_mono;
        config->has_main_output = true;
        config->main_output_channel_count = stereo ? 2 : 1;
        config->main_output_port_type = stereo ? port_stereo : port_mono;
        return true;
    },
    [](const clap_plugin_t* plugin, clap_id config_id) {
        Probe& p = self(plugin);
        // Refused while active, or for an id that is neither config. A refused call leaves
        // channels as it was.
        if (p.active || (config_id != mono_config && config_id != stereo_config)) return false;
        p.channels = config_id == stereo_config ? 2 : 1;
        return true;
    }};

const clap_plugin_note_ports_t note_ports{
    [](const clap_plugin_t*, bool is_input) -> std::uint32_t { return is_input ? 1 : 0; },
    [](const clap_plugin_t*, std::uint32_t index, bool is_input, clap_note_port_info_t* info) {
        // One input note port, id 300, taking the CLAP and MIDI dialects. There are no output note
        // ports.
        if (!is_input || index != 0) return false;
        info->id = 300;
        info->supported_dialects = note_dialect_clap | note_dialect_midi;
        info->preferred_dialect = note_dialect_clap;
        std::snprintf(info->name, sizeof(info->name), "%s", "Notes");
        return true;
    }};

// --- params ------------------------------------------------------------------------------

bool known_param(clap_id id) { return id == gain_param || id == mode_param; }

// Gain is held to 0 to 2 and every other id to 0 to 3. For example, mode 4.7 becomes 3 and gain -1
// becomes 0.
double clamp_param(clap_id id, double value) {
    return id == gain_param ? std::clamp(value, 0.0, 2.0) : std::clamp(value, 0.0, 3.0);
}

const clap_plugin_params_t params{
    [](const clap_plugin_t*) -> std::uint32_t { return 2; },
    [](const clap_plugin_t*, std::uint32_t index, clap_param_info_t* info) {
        if (index > 1) return false;
        const bool gain = index == 0;
        info->id = gain ? gain_param : mode_param;
        // Both parameters are automatable. Gain is also modulatable, and mode is stepped and an
        // enum.
        info->flags = param_is_automatable | (gain ? param_is_modulatable : param_is_stepped | param_is_enum);
        info->cookie = nullptr;
        std::snprintf(info->name, sizeof(info->name), "%s", gain ? "Gain" : "Mode");
        std::snprintf(info->module, sizeof(info->module), "%s", "Main");
        info->min_value = 0.0;
        info->max_value = gain ? 2.0 : 3.0;
        info->default_value = gain ? 1.0 : 0.0;
        return true;
    },
    [](const clap_plugin_t* plugin, clap_id id, double* value) {
        if (!known_param(id)) return false;
        self(plugin).expect_main("params.get_value");
        *value = id == gain_param ? self(plugin).gain : self(plugin).mode;
        return true;
    },
    [](const clap_plugin_t*, clap_id id, double value, char* text, std::uint32_t capacity) {
        // With zero capacity no text fits, so the call fails.
        if (!known_param(id) || capacity == 0) return false;
        if (id == gain_param) {
            // Gain 1.5 prints as "1.50 x"; snprintf cuts longer text to fit capacity.
            std::snprintf(text, capacity, "%.2f x", value);
        } else {
            // Mode is clamped and then truncated toward zero before indexing, so 2.9 shows Hot and
            // -1 shows Clean.
            std::snprintf(text, capacity, "%s", mode_names[static_cast<int>(clamp_param(id, value))]);
        }
        return true;
    },
    [](const clap_plugin_t*, clap_id id, const char* text, double* value) {
        if (!known_param(id) || text == nullptr) return false;
        // Mode accepts only the exact, case-sensitive names: "Warm" gives 1, while "warm" fails.
        if (id == mode_param) {
            for (int i = 0; i < 4; ++i) {
                if (std::string_view(text) == mode_names[i]) {
                    *value = i;
                    return true;
                }
            }
            return false;
        }
        char* end = nullptr;
        // Gain takes any leading number, so "1.50 x" parses as 1.5 because strtod stops at the
        // space. Text with no number fails. The parsed value is not clamped here.
        const double parsed = std::strtod(text, &end);
        if (end == text) return false;
        *value = parsed;
        return true;
    },
    // Out-of-range values are clamped and the value actually taken is reported back, so
    // that the host's copy stays right.
    [](const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out) {
        Probe& p = self(plugin);
        // While active, flush is expected on the audio thread; otherwise on the main thread.
        if (p.active) {
            p.expect_audio("params.flush");
        } else {
            p.expect_main("params.flush");
        }
        for (std::uint32_t i = 0; i < in->size(in); ++i) {
            const clap_event_header_t* header = in->get(in, i);
            // Only core param-value events are used; all others are skipped.
            if (header->space_id != core_event_space_id || header->type != event_param_value) continue;
            // The event is copied so the clamped value can be written into the event that is sent
            // back.
            auto event = *reinterpret_cast<const clap_event_param_value_t*>(header);
            const double taken = clamp_param(event.param_id, event.value);
            p.set_param(event.param_id, taken);
            // Only a changed value is echoed: gain 3.0 is stored and sent back as 2.0, while gain
            // 1.5 sends nothing.
            if (taken != event.value) {
                event.value = taken;
                out->try_push(out, &event.header);
            }
        }
    }};

// --- state -------------------------------------------------------------------------------

bool write_all(const clap_ostream_t* stream, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The stream may take fewer bytes than offered, so writing repeats from where it stopped. A
    // result of zero or less ends with failure instead of looping without progress.
    while (size > 0) {
        const std::int64_t n = stream->write(stream, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(const clap_istream_t* stream, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        // As in write_all, a stream that ends early by returning 0 fails the read.
        const std::int64_t n = stream->read(stream, bytes, size);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

const clap_plugin_state_t state{
    [](const clap_plugin_t* plugin, const clap_ostream_t* stream) {
        const Probe& p = self(plugin);
        p.expect_main("state.save");
        // The filler is rebuilt on the stack for each save from filler_byte.
        std::uint8_t filler[state_filler_bytes];
        for (std::size_t i = 0; i < state_filler_bytes; ++i) filler[i] = filler_byte(i);
        // && stops at the first failed write, and the save then reports failure.
        return write_all(stream, state_magic, sizeof(state_magic)) && write_all(stream, &p.gain, sizeof(p.gain)) &&
               write_all(stream, &p.mode, sizeof(p.mode)) && write_all(stream, filler, sizeof(filler));
    },
    [](const clap_plugin_t* plugin, const clap_istream_t* stream) {
        Probe& p = self(plugin);
        p.expect_main("state.load");
        char magic[4];
        // Values are read into locals, and the instance's own values change only after every check
        // passes, so a bad load leaves them as they were.
        double gain = 0.0;
        double mode = 0.0;
        std::uint8_t filler[state_filler_bytes];
        // Fails on a short stream, a wrong magic, or fewer than 3000 filler bytes. Any bytes after
        // the filler are not read.
        if (!read_all(stream, magic, sizeof(magic)) || std::memcmp(magic, state_magic, sizeof(magic)) != 0 ||
            !read_all(stream, &gain, sizeof(gain)) || !read_all(stream, &mode, sizeof(mode)) ||
            !read_all(stream, filler, sizeof(filler))) {
            p.say(log_warning, "state.load: truncated or foreign state");
            return false;
        }
        // Each filler byte must equal filler_byte at its position. Bytes lost, repeated or moved
        // between chunks therefore fail here.
        for (std::size_t i = 0; i < state_filler_bytes; ++i) {
            if (filler[i] != filler_byte(i)) {
                p.say(log_warning, "state.load: corrupted state");
                return false;
            }
        }
        p.gain = gain;
        p.mode = mode;
#if !defined(TARVO_PROBE_SILENT_LOAD)
        // Tells the host that its copies of the parameter values are stale after a load.
        if (p.host_params != nullptr) p.host_params->rescan(p.host, param_rescan_values);
#endif
        return true;
    }};

// --- small extensions --------------------------------------------------------------------

const clap_plugin_latency_t latency{[](const clap_plugin_t* plugin) -> std::uint32_t {
    self(plugin).expect_main("latency.get");
    return latency_samples;
}};

// The tail length is constant and has no thread check.
const clap_plugin_tail_t tail{[](const clap_plugin_t*) -> std::uint32_t { return tail_samples; }};

// The first function answers false for every instance. The second accepts only the realtime and
// offline modes.
const clap_plugin_render_t render{[](const clap_plugin_t*) { return false; },
                                  [](const clap_plugin_t*, clap_plugin_render_mode mode) {
                                      return mode == render_realtime || mode == render_offline;
                                  }};

const clap_plugin_remote_controls_t remote_controls{
    [](const clap_plugin_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_t*, std::uint32_t index, clap_remote_controls_page_t* page) {
        if (index != 0) return false;
        std::snprintf(page->section_name, sizeof(page->section_name), "%s", "Main");
        page->page_id = 1;
        std::snprintf(page->page_name, sizeof(page->page_name), "%s", "Probe");
        // Unused slots hold invalid_id; only the first two slots are gain and mode.
        std::fill(std::begin(page->param_ids), std::end(page->param_ids), invalid_id);
        page->param_ids[0] = gain_param;
        page->param_ids[1] = mode_param;
        page->is_for_preset = false;
        return true;
    }};

// --- processing --------------------------------------------------------------------------

// Output = input * gain, with gain changes applied from their event's frame on. A note-on is
// answered with a note-end for the same key, a sysex is echoed back.
clap_process_status process(const clap_plugin_t* plugin, const clap_process_t* process) {
    Probe& p = self(plugin);
    p.expect_audio("process");

    // Logs one debug line per block, for example "process 256 tempo 120". The tempo is truncated
    // to an int and left out when there is no transport.
    std::string note = "process " + std::to_string(process->frames_count);
    if (process->transport != nullptr) {
        note += " tempo " + std::to_string(static_cast<int>(process->transport->tempo));
    }
    p.say(log_debug, note);

    // Exactly one input and one output buffer are required, matching audio_ports, each with the
    // current channel count, or the block fails.
    if (process->audio_inputs_count != 1 || process->audio_outputs_count != 1) return process_error;
    const clap_audio_buffer_t& in = process->audio_inputs[0];
    const clap_audio_buffer_t& out = process->audio_outputs[0];
    if (in.channel_count != p.channels || out.channel_count != p.channels) return process_error;

    // Events are taken in order as frames advance. Every event whose time is up to the current
    // frame is applied before that frame is computed, so a gain change at time 100 leaves frames 0
    // to 99 at the old gain. This relies on in_events being sorted by time.
    const std::uint32_t event_count = process->in_events->size(process->in_events);
    std::uint32_t next_event = 0;
    for (std::uint32_t frame = 0; frame < process->frames_count; ++frame) {
        while (next_event < event_count) {
            const clap_event_header_t* header = process->in_events->get(process->in_events, next_event);
            if (header->time > frame) break;
            ++next_event;
            // Events from other spaces are consumed but ignored.
            if (header->space_id != core_event_space_id) continue;
            if (header->type == event_param_value) {
                const auto* e = reinterpret_cast<const clap_event_param_value_t*>(header);
                // Clamped as in flush, but no corrected value is sent back.
                p.set_param(e->param_id, clamp_param(e->param_id, e->value));
            } else if (header->type == event_note_on) {
                // The note-end is the note-on with only its type changed, so the rest of the event
                // is kept as it came.
                clap_event_note_t end = *reinterpret_cast<const clap_event_note_t*>(header);
                end.header.type = event_note_end;
                process->out_events->try_push(process->out_events, &end.header);
            } else if (header->type == event_midi_sysex) {
                // The sysex goes back out as the same event.
                process->out_events->try_push(process->out_events, header);
            }
        }
        // Only the 32-bit buffers are read and written, using the gain in force at this frame.
        for (std::uint32_t c = 0; c < p.channels; ++c) {
            out.data32[c][frame] = in.data32[c][frame] * static_cast<float>(p.gain);
        }
    }

    // Runs after the first block only; asked_for_callback is never cleared.
    if (!p.asked_for_callback) {
        p.asked_for_callback = true;
        p.host->request_callback(p.host);
        if (p.host_tail != nullptr) p.host_tail->changed(p.host);
    }
    return process_continue;
}

// Calls every recorded host function once, so a test can see each arrive.
void on_main_thread(const clap_plugin_t* plugin) {
    Probe& p = self(plugin);
    p.expect_main("on_main_thread");
    const clap_host_t* h = p.host;
    if (p.host_gui != nullptr) {
        // Each gui call is made once, in this fixed order, with a resize to 640 by 360.
        p.host_gui->request_resize(h, 640, 360);
        p.host_gui->resize_hints_changed(h);
        p.host_gui->request_show(h);
        p.host_gui->request_hide(h);
        p.host_gui->closed(h, true);
    }
    if (p.host_state != nullptr) p.host_state->mark_dirty(h);
    if (p.host_params != nullptr) {
        p.host_params->rescan(h, param_rescan_text);
        p.host_params->clear(h, mode_param, param_clear_automations);
        p.host_params->request_flush(h);
    }
    // request_restart and request_process come from the host struct itself, with no extension
    // lookup.
    h->request_restart(h);
    h->request_process(h);
}

// Exact string match against nine extension ids; any other id gets null.
const void* get_extension(const clap_plugin_t*, const char* id) {
    const std::string_view wanted(id);
    if (wanted == ext_audio_ports) return &audio_ports;
    if (wanted == ext_audio_ports_config) return &audio_ports_config;
    if (wanted == ext_note_ports) return &note_ports;
    if (wanted == ext_params) return &params;
    if (wanted == ext_state) return &state;
    if (wanted == ext_latency) return &latency;
    if (wanted == ext_tail) return &tail;
    if (wanted == ext_render) return &render;
    if (wanted == ext_remote_controls) return &remote_controls;
    return nullptr;
}

const clap_plugin_t* create(const clap_host_t* host, const clap_plugin_descriptor_t* descriptor, bool refuse_init) {
    // create only fills in the function table; extension lookup and logging wait for init.
    auto* p = new Probe;
    p->host = host;
    p->refuse_init = refuse_init;
    p->plugin.desc = descriptor;
    p->plugin.plugin_data = p;
    p->plugin.init = [](const clap_plugin_t* plugin) {
        Probe& p = self(plugin);
        const clap_host_t* h = p.host;
        p.log = host_extension<clap_host_log_t>(h, ext_log);
        p.threads = host_extension<clap_host_thread_check_t>(h, ext_thread_check);
        p.host_latency = host_extension<clap_host_latency_t>(h, ext_latency);
        p.host_params = host_extension<clap_host_params_t>(h, ext_params);
        p.host_state = host_extension<clap_host_state_t>(h, ext_state);
        p.host_tail = host_extension<clap_host_tail_t>(h, ext_tail);
        p.host_gui = host_extension<clap_host_gui_t>(h, ext_gui);
        // The thread check runs after threads is fetched, so init itself gets checked.
        p.expect_main("init");
        p.say(log_info, std::string("init by ") + h->name);
        // The descriptors[1] instance returns false only after it has fetched extensions and
        // logged.
        return !p.refuse_init;
    };
    p->plugin.destroy = [](const clap_plugin_t* plugin) {
        const Probe& p = self(plugin);
        // A destroy while still active is logged, and the instance is deleted anyway.
        if (p.active) p.say(log_error, "destroy: still active");
        delete &p;
    };
    p->plugin.activate = [](const clap_plugin_t* plugin, double sample_rate, std::uint32_t min_frames,
                            std::uint32_t max_frames) {
        Probe& p = self(plugin);
        p.expect_main("activate");
        // active is set before latency changed is announced.
        p.active = true;
        // Latency may only be announced while (de)activating.
        if (p.host_latency != nullptr) p.host_latency->changed(p.host);
        // For example "activate 48000 32 1024"; the sample rate is truncated to an int.
        p.say(log_info, "activate " + std::to_string(static_cast<int>(sample_rate)) + " " + std::to_string(min_frames) +
                            " " + std::to_string(max_frames));
        return true;
    };
    p->plugin.deactivate = [](const clap_plugin_t* plugin) {
        Probe& p = self(plugin);
        p.expect_main("deactivate");
        p.active = false;
        p.say(log_info, "deactivate");
    };
    // start_processing, stop_processing and reset expect the audio thread and only log.
    p->plugin.start_processing = [](const clap_plugin_t* plugin) {
        self(plugin).expect_audio("start_processing");
        self(plugin).say(log_info, "start_processing");
        return true;
    };
    p->plugin.stop_processing = [](const clap_plugin_t* plugin) {
        self(plugin).expect_audio("stop_processing");
        self(plugin).say(log_info, "stop_processing");
    };
    p->plugin.reset = [](const clap_plugin_t* plugin) {
        self(plugin).expect_audio("reset");
        self(plugin).say(log_info, "reset");
    };
    p->plugin.process = &process;
    p->plugin.get_extension = &get_extension;
    p->plugin.on_main_thread = &on_main_thread;
    return &p->plugin;
}

const clap_plugin_factory_t factory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return std::size(descriptors); },
    [](const clap_plugin_factory_t*, std::uint32_t index) -> const clap_plugin_descriptor_t* {
        // An out-of-range index gives null.
        return index < std::size(descriptors) ? &descriptors[index] : nullptr;
    },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t* {
        // Refuses a null host or id, and a host whose CLAP version is not compatible.
        if (host == nullptr || id == nullptr || !version_is_compatible(host->clap_version)) {
            return nullptr;
        }
        for (const auto& d : descriptors) {
            // The match is by id. The instance refuses init exactly when the matched descriptor is
            // the second one, compared by address.
            if (std::string_view(id) == d.id) return create(host, &d, &d == &descriptors[1]);
        }
        return nullptr;
    }};

}  // namespace

#if !defined(TARVO_PROBE_NO_ENTRY)

// deinit does nothing, and init accepts only a non-null path unless the refusing variant is built.
extern "C" CLAP_ABI_EXPORT const clap_abi::clap_plugin_entry_t clap_entry {
#if defined(TARVO_PROBE_DEV_VERSION)
    {0, 26, 0},
#else
    clap_abi::version,
#endif
        [](const char* path) {
#if defined(TARVO_PROBE_REFUSES_ENTRY_INIT)
            // Succeeds only for a null path, so any real load fails.
            return path == nullptr;
#else
            return path != nullptr;
#endif
        },
        [] {}, [](const char* id) -> const void* {
            // Only the plug-in factory id is served; every other factory id gets null.
            return std::string_view(id) == clap_abi::plugin_factory_id ? &factory : nullptr;
        }
};

#else

// Keeps the library a valid shared object with something exported, just not a CLAP entry.
extern "C" CLAP_ABI_EXPORT const int tarvo_probe_without_entry = 1;

#endif
