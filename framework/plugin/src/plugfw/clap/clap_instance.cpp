/*
 * ClapInstance adapts the framework core to the CLAP ABI. Static tables of C function pointers,
 * one per extension, forward each host call through self(p) to the instance stored in plugin_data,
 * and the calls that can run user or platform code are wrapped in contained. process runs under
 * the core lock and feeds host events in time order to a BlockSplitter, which cuts the block at
 * transport and parameter changes. Editor edits go back through a queue that process or
 * param_flush drains into the host's output events. Main-thread work (restart, rescan, mark_dirty)
 * is recorded in atomics and run by on_main_thread or by a timer that keep_timer registers only
 * while the GUI is open or work is pending.
 */
#include "clap_instance.hpp"

#include <plugfw/contained.hpp>
#include <plugfw/denormals.hpp>

#include <algorithm>
#include <cstring>

namespace plugfw {

using namespace clap_abi;

namespace {

// How often the deferred-work timer looks for work: a mark_dirty or a rescan some tens of
// milliseconds late is unnoticeable, and the check itself is a few atomic loads.
constexpr std::uint32_t deferred_work_period_ms = 50;

// ClapInstance::from maps the clap_plugin_t the host passes back to the instance that owns it.
ClapInstance& self(const clap_plugin_t* p) { return ClapInstance::from(p); }

// The copy is truncated to capacity - 1 and always terminated, so "Output" in 4 bytes becomes
// "Out".
void copy_text(char* dest, std::size_t capacity, std::string_view text) {
    if (capacity == 0) return;
    // An empty view may have no data behind it at all, which memcpy must not be given.
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::copy_n(text.begin(), n, dest);
    dest[n] = '\0';
}

// audio_port_info answers only index 0 in each direction.
const clap_plugin_audio_ports_t audio_ports_ext{
    [](const clap_plugin_t* p, bool) noexcept { return self(p).audio_port_count(); },
    [](const clap_plugin_t* p, std::uint32_t index, bool is_input, clap_audio_port_info_t* info) noexcept {
        return self(p).audio_port_info(index, is_input, info);
    },
};

const clap_plugin_audio_ports_config_t audio_ports_config_ext{
    [](const clap_plugin_t* p) noexcept { return self(p).audio_config_count(); },
    [](const clap_plugin_t* p, std::uint32_t index, clap_audio_ports_config_t* config) noexcept {
        return self(p).audio_config(index, config);
    },
    [](const clap_plugin_t* p, clap_id id) noexcept { return self(p).select_audio_config(id); },
};

const clap_plugin_note_ports_t note_ports_ext{
    [](const clap_plugin_t* p, bool is_input) noexcept { return self(p).note_port_count(is_input); },
    [](const clap_plugin_t* p, std::uint32_t index, bool is_input, clap_note_port_info_t* info) noexcept {
        return self(p).note_port_info(index, is_input, info);
    },
};

// The text conversions build std::string and may run a parameter's own text callbacks, so they are
// contained.
const clap_plugin_params_t params_ext{
    [](const clap_plugin_t* p) noexcept { return self(p).param_count(); },
    [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info) noexcept {
        return self(p).param_info(index, info);
    },
    [](const clap_plugin_t* p, clap_id id, double* value) noexcept { return self(p).param_value(id, value); },
    [](const clap_plugin_t* p, clap_id id, double value, char* buffer, std::uint32_t capacity) noexcept {
        return contained(false, [&] { return self(p).param_value_to_text(id, value, buffer, capacity); });
    },
    [](const clap_plugin_t* p, clap_id id, const char* text, double* value) noexcept {
        return contained(false, [&] { return self(p).param_text_to_value(id, text, value); });
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
        self(p).param_flush(in, out);
    },
};

const clap_plugin_state_t state_ext{
    [](const clap_plugin_t* p, const clap_ostream_t* stream) noexcept {
        return contained(false, [&] { return self(p).save_state(stream); });
    },
    [](const clap_plugin_t* p, const clap_istream_t* stream) noexcept {
        return contained(false, [&] { return self(p).load_state(stream); });
    },
};

const clap_plugin_latency_t latency_ext{[](const clap_plugin_t* p) noexcept { return self(p).latency(); }};

const clap_plugin_tail_t tail_ext{[](const clap_plugin_t* p) noexcept { return self(p).tail(); }};

// The first entry reports no hard real-time requirement.
const clap_plugin_render_t render_ext{
    [](const clap_plugin_t*) noexcept { return false; },
    [](const clap_plugin_t* p, clap_plugin_render_mode mode) noexcept { return self(p).set_render_mode(mode); },
};

// The window calls reach the platform (windows, threads, OpenGL); every one is contained,
// and all of them belong on the main thread.
template <class Result, class Call>
Result gui_call(const clap_plugin_t* p, Result failure, Call&& call) noexcept {
    // Off the main thread, the window is never touched and the failure value is returned.
    if (!self(p).on_main_thread_now()) return failure;
    return contained(failure, [&] { return call(*self(p).gui()); });
}

// create and destroy go through the instance rather than gui_call, because it tracks gui_open_ and
// the timer.
const clap_plugin_gui_t gui_ext{
    [](const clap_plugin_t* p, const char* api, bool floating) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.is_api_supported(api, floating); });
    },
    [](const clap_plugin_t* p, const char** api, bool* floating) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.get_preferred_api(api, floating); });
    },
    [](const clap_plugin_t* p, const char* api, bool floating) noexcept {
        return self(p).on_main_thread_now() && contained(false, [&] { return self(p).gui_create(api, floating); });
    },
    [](const clap_plugin_t* p) noexcept {
        if (self(p).on_main_thread_now()) contained([&] { self(p).gui_destroy(); });
    },
    [](const clap_plugin_t* p, double scale) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.set_scale(scale); });
    },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.get_size(w, h); });
    },
    [](const clap_plugin_t* p) noexcept { return gui_call(p, false, [](GuiHost& g) { return g.can_resize(); }); },
    [](const clap_plugin_t* p, clap_gui_resize_hints_t* hints) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.get_resize_hints(hints); });
    },
    [](const clap_plugin_t* p, std::uint32_t* w, std::uint32_t* h) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.adjust_size(w, h); });
    },
    [](const clap_plugin_t* p, std::uint32_t w, std::uint32_t h) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.set_size(w, h); });
    },
    [](const clap_plugin_t* p, const clap_window_t* window) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.set_parent(window); });
    },
    [](const clap_plugin_t* p, const clap_window_t* window) noexcept {
        return gui_call(p, false, [&](GuiHost& g) { return g.set_transient(window); });
    },
    [](const clap_plugin_t* p, const char* title) noexcept {
        // suggest_title returns nothing, so the lambda returns true to fit gui_call's Result type.
        gui_call(p, false, [&](GuiHost& g) {
            g.suggest_title(title);
            return true;
        });
    },
    [](const clap_plugin_t* p) noexcept { return gui_call(p, false, [](GuiHost& g) { return g.show(); }); },
    [](const clap_plugin_t* p) noexcept { return gui_call(p, false, [](GuiHost& g) { return g.hide(); }); },
};

// Answered with no pages: a host that finds the extension shows no controller mapping of its
// own invention, and the plug-in has no page worth a hardware controller's eight knobs.
const clap_plugin_remote_controls_t remote_controls_ext{
    [](const clap_plugin_t*) noexcept -> std::uint32_t { return 0; },
    [](const clap_plugin_t*, std::uint32_t, clap_remote_controls_page_t*) noexcept { return false; },
};

const clap_plugin_timer_support_t timer_support_ext{
    [](const clap_plugin_t* p, clap_id id) noexcept { self(p).on_timer(id); }};

}  // namespace

// core_ is given a callback, with this instance as its context, that clears held_keys_, so a later
// wildcard release finds no stale keys.
ClapInstance::ClapInstance(const PluginDefinition& definition, const clap_host_t* host)
    : definition_(definition),
      host_(host),
      core_(
          definition, [](void* instance) noexcept { static_cast<ClapInstance*>(instance)->held_keys_.clear(); }, this) {
    clap_.desc = definition.descriptor;
    clap_.plugin_data = this;
    clap_.init = [](const clap_plugin_t* p) noexcept { return contained(false, [&] { return self(p).init(); }); };
    // destroy() releases the timer before the delete. The instance came from new in
    // factory_create, and nothing may use it afterwards.
    clap_.destroy = [](const clap_plugin_t* p) noexcept {
        self(p).destroy();
        delete &self(p);
    };
    clap_.activate = [](const clap_plugin_t* p, double rate, std::uint32_t min_frames,
                        std::uint32_t max_frames) noexcept {
        return contained(false, [&] { return self(p).activate(rate, min_frames, max_frames); });
    };
    clap_.deactivate = [](const clap_plugin_t* p) noexcept { self(p).deactivate(); };
    clap_.start_processing = [](const clap_plugin_t* p) noexcept { return self(p).start_processing(); };
    clap_.stop_processing = [](const clap_plugin_t* p) noexcept { self(p).stop_processing(); };
    clap_.reset = [](const clap_plugin_t* p) noexcept { self(p).reset(); };
    // process is not contained. It is noexcept and returns a status itself.
    clap_.process = [](const clap_plugin_t* p, const clap_process_t* process) noexcept {
        return self(p).process(process);
    };
    clap_.get_extension = [](const clap_plugin_t* p, const char* id) noexcept { return self(p).extension(id); };
    clap_.on_main_thread = [](const clap_plugin_t* p) noexcept { self(p).on_main_thread(); };
}

// Each host extension is looked up once. A host without get_extension leaves them all null, and
// every use checks for that.
bool ClapInstance::init() {
    auto lookup = [&](const char* id) {
        return host_ && host_->get_extension ? host_->get_extension(host_, id) : nullptr;
    };
    host_gui_ = lookup(ext_gui);
    host_latency_ = static_cast<const clap_host_latency_t*>(lookup(ext_latency));
    host_params_ = static_cast<const clap_host_params_t*>(lookup(ext_params));
    host_state_ = static_cast<const clap_host_state_t*>(lookup(ext_state));
    host_thread_check_ = static_cast<const clap_host_thread_check_t*>(lookup(ext_thread_check));
    host_timer_support_ = static_cast<const clap_host_timer_support_t*>(lookup(ext_timer_support));
    if (host_ && host_->name) core_.set_host_name(host_->name);
    // Without a GUI factory or an editor, gui_ stays null, and extension() then hides the gui
    // extension.
    if (definition_.create_gui_host && plugin().editor()) {
        gui_ = definition_.create_gui_host(GuiHostContext{host_, static_cast<const clap_host_gui_t*>(host_gui_),
                                                          plugin().editor(), static_cast<ParamSetter*>(this)});
    }
    return true;
}

bool ClapInstance::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    if (!on_main_thread_now()) return false;
    const BufferConfig config{static_cast<float>(sample_rate), min_frames, max_frames, render_mode_};
    bool latency_changed = false;
    if (!core_.activate(config, &latency_changed)) return false;
    // true selects the direct report that CLAP allows during activate.
    if (latency_changed) report_latency_change(true);
    return true;
}

void ClapInstance::deactivate() noexcept {
    if (!on_main_thread_now()) return;
    core_.deactivate();
    processing_ = false;
    // A timer that ran out of work inside its own callback is released here at the latest.
    keep_timer();
}

bool ClapInstance::start_processing() noexcept {
    // Refuses unless the core is active.
    if (!core_.active()) return false;
    // Cleared so that tail() reports 0 until a block asks to be kept alive again.
    kept_alive_ = false;
    processing_ = true;
    reset();
    return true;
}

void ClapInstance::stop_processing() noexcept { processing_ = false; }

void ClapInstance::reset() noexcept { core_.reset(); }

void ClapInstance::report_latency_change(bool activating) {
    if (activating) {
        // Inside activate is the one moment CLAP lets a plug-in report a new latency directly.
        if (host_latency_ && host_latency_->changed) host_latency_->changed(host_);
        return;
    }
    // Active already (a state load): the host must restart us to pick it up,
    // and that request belongs on the main thread.
    if (!on_main_thread_now()) {
        // Off the main thread the restart is deferred: run_deferred_work issues it once the host
        // calls back.
        latency_changed_pending_ = true;
        request_main_thread_call();
    } else if (host_ && host_->request_restart) {
        host_->request_restart(host_);
    }
}

void ClapInstance::request_main_thread_call() noexcept {
    if (host_ && host_->request_callback) host_->request_callback(host_);
}

void ClapInstance::on_main_thread() noexcept { run_deferred_work(); }

// Calls for a timer this instance did not register, or calls off the main thread, are ignored.
void ClapInstance::on_timer(clap_id timer_id) noexcept {
    if (timer_id_ != timer_id || !on_main_thread_now()) return;
    // While this is set, keep_timer returns early, so the timer is never unregistered from inside
    // its own callback.
    inside_on_timer_ = true;
    run_deferred_work();
    inside_on_timer_ = false;
}

void ClapInstance::run_deferred_work() noexcept {
    // Each flag is taken with an exchange, so whichever of the two paths comes first does the
    // work and the other finds nothing.
    if (latency_changed_pending_.exchange(false) && host_ && host_->request_restart) host_->request_restart(host_);
    // The rescan covers both values and text.
    if (rescan_pending_.exchange(false) && host_params_ && host_params_->rescan)
        host_params_->rescan(host_, param_rescan_values | param_rescan_text);
    // One mark per finished gesture, so a host that keeps an undo history sees each edit.
    for (std::uint32_t n = finished_gestures_.exchange(0); n > 0; --n)
        if (host_state_ && host_state_->mark_dirty) host_state_->mark_dirty(host_);
    // Once the work is drained, the timer may be released unless the GUI is still open.
    keep_timer();
}

// Read by keep_timer to decide whether the timer is still needed.
bool ClapInstance::deferred_work_pending() const noexcept {
    return latency_changed_pending_ || rescan_pending_ || finished_gestures_ > 0;
}

bool ClapInstance::on_main_thread_now() const noexcept {
    // Without a thread-check extension, every call counts as the main thread.
    return !host_thread_check_ || !host_thread_check_->is_main_thread || host_thread_check_->is_main_thread(host_);
}

void ClapInstance::keep_timer() noexcept {
    // Timers are used only when the host offers both register and unregister.
    if (!host_timer_support_ || !host_timer_support_->register_timer || !host_timer_support_->unregister_timer) return;
    if (!on_main_thread_now() || inside_on_timer_) return;
    const bool wanted = gui_open_ || deferred_work_pending();
    if (wanted && !timer_id_) {
        clap_id id = invalid_id;
        // If registration fails, timer_id_ stays empty, and the next keep_timer call tries again.
        if (host_timer_support_->register_timer(host_, deferred_work_period_ms, &id)) timer_id_ = id;
    } else if (!wanted && timer_id_) {
        host_timer_support_->unregister_timer(host_, *timer_id_);
        timer_id_.reset();
    }
}

// Clearing every reason to keep the timer lets keep_timer unregister it before the instance is
// deleted.
void ClapInstance::destroy() noexcept {
    gui_open_ = false;
    latency_changed_pending_ = false;
    rescan_pending_ = false;
    finished_gestures_ = 0;
    keep_timer();
}

bool ClapInstance::gui_create(const char* api, bool floating) {
    if (!gui_ || !gui_->create(api, floating)) return false;
    // An open window keeps the timer running.
    gui_open_ = true;
    keep_timer();
    return true;
}

void ClapInstance::gui_destroy() {
    if (!gui_) return;
    gui_->destroy();
    gui_open_ = false;
    // Gestures that ended just before the window closed still hold the timer until marked.
    keep_timer();
}

// Events for unknown parameter ids, or from other event spaces, are ignored.
void ClapInstance::apply_param_event(const clap_event_header_t& header) noexcept {
    if (header.space_id != core_event_space_id) return;
    if (header.type == event_param_value) {
        const auto& e = reinterpret_cast<const clap_event_param_value_t&>(header);
        if (Param* p = find_param(e.param_id)) p->set_host_value(e.value);
    } else if (header.type == event_param_mod) {
        const auto& e = reinterpret_cast<const clap_event_param_mod_t&>(header);
        if (Param* p = find_param(e.param_id)) p->set_host_modulation(e.amount);
    }
}

clap_process_status ClapInstance::process(const clap_process_t* process) noexcept {
    // A null process or an inactive core reports an error without touching any buffers.
    if (!process || !core_.active()) return process_error;
    // The core lock is held for the whole block, and flush-to-zero is in force for the same scope.
    std::lock_guard guard(core_.lock());
    ScopedFlushToZero ftz;

    // In place on the output port.
    float* channels[max_channels] = {};
    std::uint32_t channel_count = 0;
    // Only output port 0 is processed. Its buffers are handed to bring_input_in_place together
    // with input port 0, when the host gave one.
    if (process->audio_outputs_count > 0 && process->audio_outputs[0].data32) {
        const auto& out = process->audio_outputs[0];
        const bool has_input = process->audio_inputs_count > 0 && process->audio_inputs[0].data32;
        bring_input_in_place(out.data32, out.channel_count, has_input ? process->audio_inputs[0].data32 : nullptr,
                             has_input ? process->audio_inputs[0].channel_count : 0, process->frames_count);
        // Channels beyond max_channels are left out.
        channel_count = std::min(out.channel_count, max_channels);
        std::copy_n(out.data32, channel_count, channels);
    }
    BlockSplitter& splitter = core_.splitter();
    // The block starts with the transport the host gave for its first frame.
    splitter.begin(std::span<float* const>(channels, channel_count), process->frames_count,
                   transport_from_clap(process->transport, core_.buffer_config().sample_rate));

    const std::uint32_t count = process->in_events ? process->in_events->size(process->in_events) : 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header_t* header = process->in_events->get(process->in_events, i);
        // Events from other spaces are skipped here, so only core events reach the splitter.
        if (!header || header->space_id != core_event_space_id) continue;
        if (header->type == event_transport) {
            splitter.set_transport(header->time,
                                   transport_from_clap(reinterpret_cast<const clap_event_transport_t*>(header),
                                                       core_.buffer_config().sample_rate));
        } else if (header->type == event_param_value || header->type == event_param_mod) {
            // Frames before the event are played with the old value, and the new value applies
            // from the event's frame on.
            splitter.cut_at(header->time);
            apply_param_event(*header);
        } else {
            // The timing of 0 is only a placeholder, since add_note replaces it with the note's
            // frame within its piece.
            translate_note_event(*header, 0, held_keys_,
                                 [&](const NoteEvent& e) { splitter.add_note(e, header->time); });
        }
    }
    // finish plays the rest of the block and returns KeepAlive if any piece asked for it.
    const ProcessStatus status = splitter.finish();
    send_editor_edits(process->out_events);

    // A piece that asked to be kept alive keeps processing going and makes tail() report an
    // infinite tail. Otherwise the host may stop calling once the output is quiet.
    if (status == ProcessStatus::KeepAlive) {
        kept_alive_ = true;
        return process_continue;
    }
    return process_continue_if_not_quiet;
}

const void* ClapInstance::extension(const char* id) const noexcept {
    if (!id) return nullptr;
    const std::string_view name(id);
    if (name == ext_audio_ports) return &audio_ports_ext;
    if (name == ext_audio_ports_config) return &audio_ports_config_ext;
    // The note-ports extension is offered only when the definition names a note input.
    if (name == ext_note_ports) return definition_.note_input_name.empty() ? nullptr : &note_ports_ext;
    if (name == ext_params) return &params_ext;
    if (name == ext_state) return &state_ext;
    if (name == ext_latency) return &latency_ext;
    if (name == ext_tail) return &tail_ext;
    if (name == ext_render) return &render_ext;
    // Both remote-control ids get the same answer with no pages.
    if (name == ext_remote_controls || name == ext_remote_controls_compat) return &remote_controls_ext;
    if (name == ext_gui) return gui_ ? &gui_ext : nullptr;
    if (name == ext_timer_support) return &timer_support_ext;
    return nullptr;
}

bool ClapInstance::audio_port_info(std::uint32_t index, bool is_input, clap_audio_port_info_t* info) const noexcept {
    if (index != 0 || !info) return false;
    const AudioLayout& l = layout();
    // The input is id 0 and the output id 1, and each names the other as its in-place pair.
    info->id = is_input ? 0 : 1;
    copy_text(info->name, sizeof info->name, is_input ? "Input" : "Output");
    info->flags = audio_port_is_main;
    info->channel_count = l.channels;
    // One channel is reported as mono, and any other count as stereo.
    info->port_type = l.channels == 1 ? port_mono : port_stereo;
    info->in_place_pair = is_input ? 1 : 0;
    return true;
}

bool ClapInstance::audio_config(std::uint32_t index, clap_audio_ports_config_t* config) const noexcept {
    // Each definition layout is one config, with the same channel count for input and output.
    if (index >= definition_.layouts.size() || !config) return false;
    const AudioLayout& l = definition_.layouts[index];
    config->id = l.id;
    copy_text(config->name, sizeof config->name, l.name);
    config->input_port_count = 1;
    config->output_port_count = 1;
    config->has_main_input = true;
    config->main_input_channel_count = l.channels;
    config->main_input_port_type = l.channels == 1 ? port_mono : port_stereo;
    config->has_main_output = true;
    config->main_output_channel_count = l.channels;
    config->main_output_port_type = config->main_input_port_type;
    return true;
}

bool ClapInstance::select_audio_config(clap_id id) noexcept {
    if (!on_main_thread_now()) return false;
    for (std::size_t i = 0; i < definition_.layouts.size(); ++i)
        if (definition_.layouts[i].id == id) return core_.select_layout(i);
    return false;
}

std::uint32_t ClapInstance::note_port_count(bool is_input) const noexcept {
    return is_input && !definition_.note_input_name.empty() ? 1 : 0;
}

bool ClapInstance::note_port_info(std::uint32_t index, bool is_input, clap_note_port_info_t* info) const noexcept {
    if (index != 0 || !is_input || definition_.note_input_name.empty() || !info) return false;
    info->id = 0;
    info->supported_dialects = note_dialect_clap | note_dialect_midi;
    info->preferred_dialect = note_dialect_clap;
    copy_text(info->name, sizeof info->name, definition_.note_input_name);
    return true;
}

std::uint32_t ClapInstance::param_count() const noexcept {
    return static_cast<std::uint32_t>(core_.plugin().params().size());
}

bool ClapInstance::param_info(std::uint32_t index, clap_param_info_t* info) const noexcept {
    const auto params = core_.plugin().params();
    if (index >= params.size() || !info) return false;
    const Param& p = *params[index].param;
    *info = clap_param_info_t{};
    info->id = p.clap_id();
    // Every parameter is automatable and modulatable, and the stepped and bypass flags are added
    // as they apply.
    info->flags = param_is_automatable | param_is_modulatable;
    if (p.is_stepped()) info->flags |= param_is_stepped;
    if (p.is_bypass()) info->flags |= param_is_bypass;
    info->cookie = nullptr;
    copy_text(info->name, sizeof info->name, p.name());
    copy_text(info->module, sizeof info->module, params[index].group);
    // The host range is always 0..host_max, in the host units that host_from_plain produces.
    info->min_value = 0.0;
    info->max_value = p.host_max();
    info->default_value = p.default_host_value();
    return true;
}

bool ClapInstance::param_value(clap_id id, double* value) const noexcept {
    const Param* p = find_param(id);
    if (!p || !value) return false;
    *value = p->host_value();
    return true;
}

bool ClapInstance::param_value_to_text(clap_id id, double value, char* buffer, std::uint32_t capacity) const {
    const Param* p = find_param(id);
    // A zero capacity is rejected, because no terminator would fit.
    if (!p || !buffer || capacity == 0) return false;
    copy_text(buffer, capacity, p->host_value_to_text(value));
    return true;
}

bool ClapInstance::param_text_to_value(clap_id id, const char* text, double* value) const {
    const Param* p = find_param(id);
    if (!p || !text || !value) return false;
    const auto parsed = p->text_to_host_value(text);
    if (!parsed) return false;
    *value = *parsed;
    return true;
}

// Applies parameter events while no audio is running, then hands queued editor edits to the host.
void ClapInstance::param_flush(const clap_input_events_t* in, const clap_output_events_t* out) noexcept {
    if (in) {
        const std::uint32_t count = in->size(in);
        for (std::uint32_t i = 0; i < count; ++i)
            if (const clap_event_header_t* header = in->get(in, i)) apply_param_event(*header);
    }
    send_editor_edits(out);
}

void ClapInstance::send_editor_edits(const clap_output_events_t* out) noexcept {
    while (const auto edit = edits_.pop()) {
        // Edits are popped even with no output queue, so they are discarded rather than kept.
        if (!out || !out->try_push) continue;
        if (edit->kind == ParamEdit::Kind::Value) {
            clap_event_param_value_t e{};
            // Time is 0 and flags are 0. Note, port, channel and key are set to -1 below so that
            // the value applies to the whole parameter.
            e.header = {sizeof e, 0, core_event_space_id, event_param_value, 0};
            e.param_id = edit->param_id;
            e.note_id = -1;
            e.port_index = -1;
            e.channel = -1;
            e.key = -1;
            e.value = edit->host_value;
            out->try_push(out, &e.header);
        } else {
            clap_event_param_gesture_t e{};
            const auto type =
                edit->kind == ParamEdit::Kind::Begin ? event_param_gesture_begin : event_param_gesture_end;
            e.header = {sizeof e, 0, core_event_space_id, type, 0};
            e.param_id = edit->param_id;
            out->try_push(out, &e.header);
        }
    }
}

void ClapInstance::queue_edit(const ParamEdit& edit) {
    edits_.push(edit);
    // Outside processing nobody would collect the edit: ask the host for a flush.
    if (!processing_ && host_params_ && host_params_->request_flush) host_params_->request_flush(host_);
}

void ClapInstance::begin_gesture(const Param& param) { queue_edit({ParamEdit::Kind::Begin, param.clap_id(), 0.0}); }

void ClapInstance::set_normalized(Param& param, float normalized) {
    // The value takes effect at once so the editor's next frame and the next
    // block already see it; the host is told with the next events it collects.
    param.set_host_value(param.host_from_normalized(normalized));
    queue_edit({ParamEdit::Kind::Value, param.clap_id(), param.host_value()});
}

void ClapInstance::end_gesture(const Param& param) {
    queue_edit({ParamEdit::Kind::End, param.clap_id(), 0.0});
    // A host that neither processes nor flushes (a stopped transport on an unmonitored track)
    // never collects the gesture's events and would not know the project changed. The saved
    // state already holds the value; mark_dirty tells the host so, from the main thread.
    // A host that did collect the events hears it twice, which changes nothing.
    if (host_state_ && host_state_->mark_dirty) {
        // Counted per gesture, so each finished edit gets its own mark_dirty on the main thread.
        finished_gestures_.fetch_add(1);
        request_main_thread_call();
    }
}

bool ClapInstance::save_state(const clap_ostream_t* stream) {
    // Both saving and loading happen only on the main thread and require the stream's callback.
    if (!stream || !stream->write || !on_main_thread_now()) return false;
    return core_.save_state(
        [stream](const void* data, std::uint64_t size) { return stream->write(stream, data, size); });
}

bool ClapInstance::load_state(const clap_istream_t* stream) {
    if (!stream || !stream->read || !on_main_thread_now()) return false;
    const LoadOutcome outcome =
        core_.load_state([stream](void* data, std::uint64_t size) { return stream->read(stream, data, size); });
    // false means the plug-in is already active, so a restart is requested instead of a direct
    // report.
    if (outcome.latency_changed) report_latency_change(false);
    // The host cannot know the values changed underneath it, so it is asked to rescan them,
    // but only when a value did change, and only after load has returned: some hosts count a
    // rescan made inside their own load call as an edit and would open every saved project
    // already modified.
    if (outcome.values_changed) {
        rescan_pending_ = true;
        request_main_thread_call();
    }
    // Starts the timer if a rescan is now pending.
    keep_timer();
    return outcome.loaded;
}

// UINT32_MAX is CLAP's value for an infinite tail.
std::uint32_t ClapInstance::tail() const noexcept { return kept_alive_ ? 0xFFFFFFFFu : 0u; }

bool ClapInstance::set_render_mode(clap_plugin_render_mode mode) noexcept {
    // Any other mode is refused and leaves the current mode unchanged.
    if (mode != render_realtime && mode != render_offline) return false;
    render_mode_ = mode == render_offline ? ProcessMode::Offline : ProcessMode::Realtime;
    return true;
}

}  // namespace plugfw
