/*
 * Owns one CLAP plug-in instance and walks it through its lifecycle. create() checks that the
 * library offers the id, then creates, validates and initialises the plug-in before wrapping it.
 * activate() and start_processing() must come before process(); deactivate() and the destructor
 * unwind in reverse. The flags active_ and processing_ enforce that order. process() turns a
 * ProcessBlock into a clap_process_t and can shift the transport back by the plug-in's latency.
 * The idle helpers answer main-thread callbacks, timers and parameter flush requests on the
 * caller's thread.
 */
#include <host/plugin_instance.hpp>

#include <cmath>
#include <iterator>
#include <limits>
#include <thread>
#include <utility>

namespace host {

namespace {

// The record `seconds` earlier in the song: both timelines, the beats at the record's tempo.
clap_abi::clap_event_transport_t song_position_earlier(clap_abi::clap_event_transport_t t, double seconds) {
    // Without a tempo only the seconds timeline moves. Example: 0.01 s at 120 bpm is 0.01 * 120 /
    // 60 = 0.02 beats, and each value is scaled to its fixed-point unit and rounded to the nearest
    // step by llround.
    const double beats = t.flags & clap_abi::transport_has_tempo ? seconds * t.tempo / 60.0 : 0.0;
    t.song_pos_seconds -= std::llround(seconds * static_cast<double>(clap_abi::sectime_factor));
    t.song_pos_beats -= std::llround(beats * static_cast<double>(clap_abi::beattime_factor));
    return t;
}

}  // namespace

Expected<std::unique_ptr<PluginInstance>> PluginInstance::create(std::shared_ptr<const PluginLibrary> library,
                                                                 std::string_view plugin_id,
                                                                 const HostProfile& profile) {
    // A null library fails before any call is made through it.
    if (library == nullptr) return fail("no library");
    auto known = library->descriptors();
    if (!known) return fail(known.error());

    // Every offered id is gathered, even after a match, so the error can list them all.
    bool offered = false;
    std::string offers;
    for (const PluginDescriptor& d : *known) {
        offered = offered || d.id == plugin_id;
        offers += (offers.empty() ? "" : ", ") + d.id;
    }
    if (!offered) {
        return fail("'" + library->path().string() + "' offers no plug-in '" + std::string(plugin_id) +
                    "' (it offers: " + offers + ")");
    }

    const auto* factory = library->plugin_factory();
    // The services come first because create_plugin receives their clap_host record; being
    // heap-held, that record keeps its address when the unique_ptr moves into the instance.
    auto services = std::make_unique<HostServices>();
    services->set_profile(profile);
    // A std::string copy gives create_plugin a null-terminated id, which a string_view does not
    // guarantee.
    const std::string id(plugin_id);
    const clap_abi::clap_plugin_t* plugin = factory->create_plugin(factory, services->clap_host(), id.c_str());
    if (plugin == nullptr) return fail("create_plugin('" + id + "') returned null");

    auto descriptor = copy_descriptor(plugin->desc);
    // The functions checked here are called without a null test elsewhere in the class;
    // start_processing, stop_processing, reset and on_main_thread are instead checked where they
    // are called.
    if (!descriptor || plugin->init == nullptr || plugin->destroy == nullptr || plugin->activate == nullptr ||
        plugin->deactivate == nullptr || plugin->process == nullptr || plugin->get_extension == nullptr) {
        // No PluginInstance will own this plug-in, so it is destroyed here before the failure is
        // returned.
        if (plugin->destroy != nullptr) plugin->destroy(plugin);
        return fail("plug-in '" + id + "' has an incomplete clap_plugin record");
    }
    // A refused init() obliges the host to destroy the instance right away.
    if (!plugin->init(plugin)) {
        plugin->destroy(plugin);
        return fail("plug-in '" + id + "' refused to initialise (init returned false)");
    }
    return std::unique_ptr<PluginInstance>(
        new PluginInstance(std::move(library), std::move(services), plugin, std::move(*descriptor)));
}

// The constructor runs only after init() has succeeded, so the extension query in the initialiser
// list happens on an initialised plug-in.
PluginInstance::PluginInstance(std::shared_ptr<const PluginLibrary> library, std::unique_ptr<HostServices> services,
                               const clap_abi::clap_plugin_t* plugin, PluginDescriptor descriptor)
    : library_(std::move(library)),
      services_(std::move(services)),
      plugin_(plugin),
      descriptor_(std::move(descriptor)),
      extensions_(query_extensions(*plugin)) {}

PluginInstance::~PluginInstance() {
    // The editor goes first: its window may still draw from the plug-in's state.
    if (gui_created_) gui_destroy();
    // deactivate() also stops processing, so an instance destroyed mid-processing is unwound in
    // the right order.
    deactivate();
    // library_ is a member and is released only after this body, so the plug-in's code stays
    // loaded while destroy runs.
    plugin_->destroy(plugin_);
}

bool PluginInstance::has_extension(const char* id) const { return plugin_->get_extension(plugin_, id) != nullptr; }

Expected<void> PluginInstance::activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames) {
    if (active_) return fail("already active; deactivate() first");
    // Written as a negation so that NaN is rejected as well as zero and negative rates.
    if (!(sample_rate > 0.0)) return fail("sample rate must be positive");
    // max_frames is limited to INT32_MAX; e.g. min 1 and max 512 pass, while min 0, or min 600
    // with max 512, fail.
    if (min_frames < 1 || min_frames > max_frames ||
        max_frames > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return fail("block sizes must satisfy 1 <= min <= max <= INT32_MAX");
    }
    // Ports are read before activation, so a failed query leaves the plug-in inactive; they are
    // stored only once activate succeeds, for check_block to compare against.
    auto inputs = audio_ports(true);
    if (!inputs) return fail(inputs.error());
    auto outputs = audio_ports(false);
    if (!outputs) return fail(outputs.error());

    if (!plugin_->activate(plugin_, sample_rate, min_frames, max_frames)) {
        return fail("activate() returned false");
    }
    active_ = true;
    sample_rate_ = sample_rate;
    // Latency is read after activation and is 0 without a latency extension or its get function;
    // process() uses it for position_of_output.
    latency_ = extensions_.latency && extensions_.latency->get ? extensions_.latency->get(plugin_) : 0;
    min_frames_ = min_frames;
    max_frames_ = max_frames;
    active_inputs_ = std::move(*inputs);
    active_outputs_ = std::move(*outputs);
    return {};
}

void PluginInstance::deactivate() {
    if (!active_) return;
    // Processing must stop before the plug-in is deactivated.
    stop_processing();
    plugin_->deactivate(plugin_);
    active_ = false;
}

Expected<void> PluginInstance::start_processing() {
    if (!active_) return fail("start_processing() needs an active plug-in");
    // A second start while processing is a no-op success.
    if (processing_) return {};
    if (plugin_->start_processing != nullptr) {
        // The role object is scoped to this block, so it is held just while the plug-in's call
        // runs.
        const HostServices::AudioThreadRole role(*services_);
        if (!plugin_->start_processing(plugin_)) return fail("start_processing() returned false");
    }
    processing_ = true;
    return {};
}

void PluginInstance::stop_processing() {
    if (!processing_) return;
    if (plugin_->stop_processing != nullptr) {
        const HostServices::AudioThreadRole role(*services_);
        plugin_->stop_processing(plugin_);
    }
    processing_ = false;
}

Expected<void> PluginInstance::reset() {
    if (!active_) return fail("reset() needs an active plug-in");
    if (plugin_->reset != nullptr) {
        const HostServices::AudioThreadRole role(*services_);
        plugin_->reset(plugin_);
    }
    return {};
}

bool PluginInstance::run_main_thread_callback() {
    // Returns false once no request is pending, which ends the loop in answer_callbacks.
    if (!services_->take_callback_request()) return false;
    if (plugin_->on_main_thread != nullptr) plugin_->on_main_thread(plugin_);
    return true;
}

void PluginInstance::answer_callbacks() {
    if (!services_->profile().answers_callbacks) return;
    // A plug-in may ask again from inside on_main_thread; a real host's loop would come back,
    // but not forever.
    for (int round = 0; round < 10 && run_main_thread_callback(); ++round) {
    }
}

void PluginInstance::run_due_timers() {
    const auto* ext = extensions_.timer_support;
    // Due ids are taken once at the current time; a timer registered during this turn waits for a
    // later idle().
    for (const clap_abi::clap_id id : services_->take_due_timers(HostServices::Clock::now())) {
        // An earlier timer of this turn may have unregistered it.
        if (ext == nullptr || ext->on_timer == nullptr || !services_->timer_registered(id)) continue;
        services_->set_inside_on_timer(id);
        ext->on_timer(plugin_, id);
        services_->clear_inside_on_timer();
    }
}

std::vector<Event> PluginInstance::idle() {
    answer_callbacks();
    run_due_timers();
    // take_flush_request() is evaluated first, so the request is consumed even when the profile
    // does not answer flushes.
    if (!services_->take_flush_request() || !services_->profile().answers_flush_requests) return {};
    // A failed flush yields no events instead of an error.
    return flush_params({}).value_or(std::vector<Event>{});
}

std::vector<Event> PluginInstance::idle_for(std::chrono::milliseconds duration) {
    std::vector<Event> sent;
    const auto end = HostServices::Clock::now() + duration;
    // do-while runs idle() at least once even for a zero duration, with a 2 ms sleep between
    // rounds.
    do {
        auto more = idle();
        std::move(more.begin(), more.end(), std::back_inserter(sent));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (HostServices::Clock::now() < end);
    return sent;
}

void PluginInstance::take_edits(const std::vector<Event>& events) {
    for (const Event& e : events) {
        // The first value or gesture-end event marks the project once and stops the scan; other
        // events are ignored.
        if (e.is_core(clap_abi::event_param_value) || e.is_core(clap_abi::event_param_gesture_end)) {
            services_->mark_project_modified();
            return;
        }
    }
}

Expected<void> PluginInstance::check_block(const ProcessBlock& block) const {
    if (!processing_) return fail("process() needs start_processing() first");
    // Frame counts must lie within the activate() range: with [1, 512], blocks of 1 and 512 pass
    // and 513 fails.
    if (block.frames < min_frames_ || block.frames > max_frames_) {
        return fail("a block of " + std::to_string(block.frames) + " frames is outside [" +
                    std::to_string(min_frames_) + ", " + std::to_string(max_frames_) + "] given to activate()");
    }
    const auto check_ports = [&](const auto& given, const std::vector<AudioPortInfo>& ports,
                                 const char* direction) -> Expected<void> {
        // Per direction, the port count and each port's channel count must match the active
        // layout, and every channel must hold at least frames samples; longer channels are
        // allowed.
        if (given.size() != ports.size()) {
            return fail(std::string("the plug-in has ") + std::to_string(ports.size()) + " " + direction +
                        " ports, the block " + std::to_string(given.size()));
        }
        for (std::size_t p = 0; p < ports.size(); ++p) {
            if (given[p].size() != ports[p].channel_count) {
                return fail(std::string(direction) + " port " + std::to_string(p) + " has " +
                            std::to_string(ports[p].channel_count) + " channels, the block " +
                            std::to_string(given[p].size()));
            }
            for (const auto& channel : given[p]) {
                if (channel.size() < block.frames) {
                    return fail(std::string(direction) + " port " + std::to_string(p) +
                                " has a channel shorter than the block");
                }
            }
        }
        return {};
    };
    if (auto ok = check_ports(block.inputs, active_inputs_, "input"); !ok) return ok;
    if (auto ok = check_ports(block.outputs, active_outputs_, "output"); !ok) return ok;
    for (const Event& e : block.events) {
        // Event times are frame offsets inside the block, so a 512-frame block accepts times
        // 0..511.
        if (e.time() >= block.frames) {
            return fail("an event at frame " + std::to_string(e.time()) + " lies outside a block of " +
                        std::to_string(block.frames) + " frames");
        }
    }
    return {};
}

Expected<ProcessResult> PluginInstance::process(const ProcessBlock& block) {
    if (auto ok = check_block(block); !ok) return fail(ok.error());

    // clap_audio_buffer_t wants float** even for inputs; the plug-in is forbidden to write
    // through them, so dropping const here is how every host hands inputs over.
    std::vector<std::vector<float*>> input_channels;
    // Each port's pointer list is filled completely before its data() is taken in the second loop,
    // so later push_backs cannot move a buffer already handed over.
    std::vector<clap_abi::clap_audio_buffer_t> inputs;
    for (const auto& port : block.inputs) {
        auto& pointers = input_channels.emplace_back();
        for (const auto& channel : port) pointers.push_back(const_cast<float*>(channel.data()));
    }
    for (auto& pointers : input_channels) {
        // Fields in order: 32-bit channels, no 64-bit channels, channel count, latency 0, constant
        // mask 0.
        inputs.push_back({pointers.data(), nullptr, static_cast<std::uint32_t>(pointers.size()), 0, 0});
    }

    std::vector<std::vector<float*>> output_channels;
    std::vector<clap_abi::clap_audio_buffer_t> outputs;
    for (const auto& port : block.outputs) {
        auto& pointers = output_channels.emplace_back();
        for (const auto& channel : port) pointers.push_back(channel.data());
    }
    for (auto& pointers : output_channels) {
        outputs.push_back({pointers.data(), nullptr, static_cast<std::uint32_t>(pointers.size()), 0, 0});
    }

    std::optional<clap_abi::clap_event_transport_t> transport;
    if (block.transport) transport = to_clap(*block.transport);
    std::vector<Event> moved_events;
    std::span<const Event> events = block.events;
    // With position_of_output, the transport in clap_process and every transport event in the list
    // move back by latency_ / sample_rate_ seconds, e.g. 480 frames at 48000 Hz is 0.01 s. The
    // copy in moved_events leaves the caller's block unchanged and outlives in_events.
    if (services_->profile().position_of_output) {
        const auto of_output = [&](clap_abi::clap_event_transport_t t) {
            return song_position_earlier(t, static_cast<double>(latency_) / sample_rate_);
        };
        if (transport) transport = of_output(*transport);
        moved_events.assign(block.events.begin(), block.events.end());
        for (Event& e : moved_events)
            if (e.is_core(clap_abi::event_transport))
                e = Event::of(of_output(*e.as<clap_abi::clap_event_transport_t>()));
        events = moved_events;
    }

    const InputEventsView in_events(events);
    OutputEventsCollector out_events;

    // Zero-initialised; the transport pointer points into the local optional, which stays alive
    // for the whole plug-in call.
    clap_abi::clap_process_t process{};
    process.steady_time = steady_time_;
    process.frames_count = block.frames;
    process.transport = transport ? &*transport : nullptr;
    process.audio_inputs = inputs.data();
    process.audio_outputs = outputs.data();
    process.audio_inputs_count = static_cast<std::uint32_t>(inputs.size());
    process.audio_outputs_count = static_cast<std::uint32_t>(outputs.size());
    process.in_events = in_events.get();
    process.out_events = out_events.get();

    clap_abi::clap_process_status status;
    {
        const HostServices::AudioThreadRole role(*services_);
        status = plugin_->process(plugin_, &process);
    }
    // steady_time_ advances by each block's frames whatever the status, so a 512-frame block then
    // a 256-frame one move it on by 768.
    steady_time_ += block.frames;
    ProcessResult result{status, out_events.take()};
    // Parameter edits the plug-in reports in its output events mark the project modified.
    take_edits(result.output_events);
    return result;
}

}  // namespace host
