#include <tarvo/shell/tarvo_plugin.hpp>

#include <common/dsp/numeric.hpp>

namespace tarvo {

TarvoPlugin::TarvoPlugin() : params_(std::make_shared<TarvoParams>()), status_(std::make_shared<StatusQueue>()) {}

std::optional<double> transport_position(const plugfw::Transport& t) noexcept {
    if (!t.playing) return std::nullopt;
    if (t.position_beats) return t.position_beats;
    if (t.position_seconds && t.tempo) return *t.position_seconds / 60.0 * *t.tempo;
    if (t.position_samples && t.tempo && t.sample_rate > 0.0f)
        return static_cast<double>(*t.position_samples) / t.sample_rate / 60.0 * *t.tempo;
    return std::nullopt;
}

bool TarvoPlugin::initialize(const plugfw::AudioLayout& layout, const plugfw::BufferConfig& config,
                             plugfw::InitContext& context) {
    auto engine = BeatEngine::create(config.sample_rate, layout.channels);
    if (!engine) return false;
    if (!engine->apply(settings_snapshot(*params_))) return false;
    host_ = known_host(context.host_name());
    params_->set_host(host_);
    position_of_ = position_is_output(params_->host_timing(), host_) ? PositionOf::Output : PositionOf::Input;
    context.set_latency(static_cast<std::uint32_t>(engine->lookahead()));
    status_interval_ = common::dsp::to_u64(config.sample_rate / 30.0f);
    engine_.emplace(std::move(*engine));
    built_for_ = EngineShape{config.sample_rate, layout.channels};
    return true;
}

// The rate and the channel count size the engine; the state holds only settings, which
// process applies from the next block as it applies a host's parameter changes. So a load
// keeps the running engine, its delay line, the note it follows and its clock, and the sound
// goes on without a gap. A new engine is built only for another rate or layout, which takes
// a new activation anyway.
bool TarvoPlugin::needs_initialize_after_load(const plugfw::AudioLayout& layout,
                                              const plugfw::BufferConfig& config) const {
    return built_for_ != EngineShape{config.sample_rate, layout.channels};
}

void TarvoPlugin::reset() noexcept {
    if (engine_) engine_->reset();
    frame_counter_ = 0;
}

plugfw::ProcessStatus TarvoPlugin::process(plugfw::AudioBuffer& buffer, plugfw::ProcessContext& context) noexcept {
    if (!engine_) return plugfw::ProcessStatus::Normal;
    BeatEngine& engine = *engine_;

    // The parameters are read one by one, without a lock. A load writing them meanwhile would
    // hand this block part of each state; the block then keeps what it had, and the next takes
    // the loaded state whole. A record the engine refuses is dropped too.
    const std::uint32_t sequence = load_sequence_.load(std::memory_order_acquire);
    const Settings settings = settings_snapshot(*params_);
    // The editor may change Host timing at any time; one relaxed load.
    const HostTiming timing = params_->host_timing();
    // Checked with a read-modify-write, which keeps the reads above before it where a plain
    // load would not, and which the load's own read-modify-writes order against.
    if (sequence % 2 == 0 && load_sequence_.fetch_add(0, std::memory_order_release) == sequence) {
        (void)engine.apply(settings);
        position_of_ = position_is_output(timing, host_) ? PositionOf::Output : PositionOf::Input;
    }

    const auto& transport = context.transport();
    const auto position = transport_position(transport);
    engine.set_transport(transport.tempo.has_value(), transport.tempo.value_or(0.0), position.has_value(),
                         position.value_or(0.0), position_of_);

    if (buffer.channels.empty()) return plugfw::ProcessStatus::KeepAlive;
    float* left = buffer.channels[0];
    float* right = buffer.channels.size() > 1 ? buffer.channels[1] : nullptr;
    const bool stereo = engine.channels() == 2 && right != nullptr;

    auto event = context.next_event();
    for (std::uint32_t i = 0; i < buffer.frames; ++i) {
        while (event && event->timing <= i) {
            using Kind = plugfw::NoteEvent::Kind;
            if (event->kind == Kind::NoteOn) {
                // Velocity 0 (or nonsense) on a note-on is a release, as in MIDI.
                if (event->velocity > 0.0f) engine.note_on(event->note);
                else engine.note_off(event->note);
            } else if (event->kind == Kind::NoteOff || event->kind == Kind::Choke) {
                engine.note_off(event->note);
            }
            event = context.next_event();
        }
        const Frame out = engine.process_frame({left[i], stereo ? right[i] : 0.0f});
        left[i] = out.left;
        if (right) right[i] = out.right;
        if (++frame_counter_ >= status_interval_) {
            status_->push(engine.status());
            frame_counter_ = 0;
        }
    }
    return plugfw::ProcessStatus::KeepAlive;
}

}  // namespace tarvo
