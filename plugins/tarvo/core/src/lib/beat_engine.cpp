#include <tarvo/core/beat_engine.hpp>

#include <common/dsp/numeric.hpp>

#include <algorithm>
#include <cmath>

namespace tarvo {
namespace {

constexpr common::dsp::TrackerConfig TRACKER_CONFIG{
    .min_hz = 30.0f, .max_hz = 500.0f, .lowpass_hz = 1000.0f, .analysis_rate = 6000.0f};
constexpr float FALLBACK_HZ = 55.0f;  // copy period before the first note
constexpr double CONTINUITY_TOLERANCE = 0.001;

float one_pole(float time_constant_samples) noexcept { return 1.0f - std::exp(-1.0f / time_constant_samples); }

// How far back the input history reaches. The dry signal leaves it `lookahead`
// frames old, and the copy's tap swings up to half a period of the followed note
// either side of that.
struct HistorySizing {
    // Beyond the lookahead the line holds one period of the lowest pitch the tracker
    // reports: twice the swing the tap needs there, so a MIDI or fixed note an
    // octave lower (15 Hz, below C0) still swings freely. Lower notes hold at the end.
    static constexpr float LOWEST_HZ = TRACKER_CONFIG.min_hz;
    // Frames after that: what the cubic read reaches past its delay, and spare.
    static constexpr std::size_t SPARE_FRAMES = 8;
    static_assert(SPARE_FRAMES >= common::dsp::CubicInterpolator::REACH);

    static std::size_t length(std::size_t lookahead, float fs) noexcept {
        return lookahead + common::dsp::to_size(std::ceil(fs / LOWEST_HZ)) + SPARE_FRAMES;
    }
};

}  // namespace

std::expected<BeatEngine, std::string_view> BeatEngine::create(float sample_rate, unsigned channels) {
    if (!(sample_rate >= MIN_SAMPLE_RATE && sample_rate <= MAX_SAMPLE_RATE))
        return std::unexpected(UNSUPPORTED_SAMPLE_RATE);
    if (channels != 1 && channels != 2) return std::unexpected(UNSUPPORTED_CHANNEL_COUNT);
    return BeatEngine(sample_rate, channels);
}

BeatEngine::BeatEngine(float fs, unsigned channels)
    : sample_rate_(fs),
      channels_(channels),
      tracker_(common::dsp::PitchTracker::create(fs, TRACKER_CONFIG)),
      lookahead_(tracker_.latency()),
      delay_(HistorySizing::length(lookahead_, fs)),
      glide_coefficient_(one_pole(5.0f * fs * 0.001f)),
      fade_step_(1.0f / (6.0f * fs * 0.001f)),
      smoothing_coefficient_(one_pole(10.0f * fs * 0.001f)) {
    // The engine defaults always validate.
    (void)apply(Settings{});
    fresh_ = true;
}

std::expected<void, std::string_view> BeatEngine::apply(const Settings& s) noexcept {
    if (const auto error = validate(s)) return std::unexpected(*error);

    tracker_.set_settings(s.gate, s.pitch, s.source);
    if (fresh_ || !(s.low_cut == settings_.low_cut)) {
        const bool was_active = crossover_.active;
        crossover_ = common::dsp::design_crossover(s.low_cut, sample_rate_);
        if (crossover_.active && !was_active)
            for (auto& v : voices_) v.clear_crossover();
    }
    settings_ = s;
    gain_target_ = std::pow(10.0f, s.output / 20.0f);
    if (fresh_) {
        depth_s_ = s.depth * 0.01f;
        gain_s_ = gain_target_;
        bypass_s_ = s.bypass ? 1.0f : 0.0f;
    }
    fresh_ = false;
    return {};
}

void BeatEngine::set_transport(bool has_tempo, double tempo, bool has_position, double position,
                               PositionOf of) noexcept {
    const double t = has_tempo && std::isfinite(tempo) && tempo > 0.0 ? tempo : 120.0;
    if (has_position && std::isfinite(position)) {
        // The host's own tempo places the clock and runs it to the next block: a tempo clamped
        // here would drift off the grid within every block of a song slower than the clamp.
        tempo_bpm_ = t;
        // The clock names the frame leaving the engine, which is `lookahead` behind the input.
        position_beats_ = of == PositionOf::Output
                              ? position
                              : position - t * (static_cast<double>(lookahead_) / sample_rate_) / 60.0;
        host_synced_ = true;
    } else {
        tempo_bpm_ = std::clamp(t, MIN_FREE_BPM, MAX_FREE_BPM);
        host_synced_ = false;
    }
}

void BeatEngine::reset() noexcept {
    delay_.clear();
    tracker_.reset();
    target_hz_ = 0.0f;
    glide_hz_ = 0.0f;
    published_hz_ = 0.0f;
    jump_ = false;
    for (auto& v : voices_) v = CopyVoice{};
    fresh_ = true;
}

void BeatEngine::on_tracker_event(const common::dsp::TrackerEvent& e) noexcept {
    if (e.kind == common::dsp::TrackerEvent::Kind::NewNote) {
        const float note = settings_.snap ? common::dsp::round_half_away(e.note) : e.note;
        target_hz_ = common::dsp::note_to_hz(note);
        if (!e.glide) jump_ = true;
    } else if (!settings_.snap) {
        target_hz_ = common::dsp::note_to_hz(e.note);
    }
}

void BeatEngine::smooth_towards(float& v, float target) const noexcept {
    const float next = v + smoothing_coefficient_ * (target - v);
    // In 32-bit floats the step stalls short of the target before the gap
    // drops under 1e-6 (about 1.4e-5 short near 1.0 at 48 kHz); snapping once
    // the step no longer moves v is what lets bypass and trim land exactly.
    v = (next == v || std::fabs(target - next) < 1e-6f) ? target : next;
}

Frame BeatEngine::process_frame(Frame in) noexcept {
    const float mono = channels_ == 1 ? in.left : (in.left + in.right) * 0.5f;
    auto handler = [this](const common::dsp::TrackerEvent& e) { on_tracker_event(e); };
    tracker_.process(mono, handler);

    bool gliding = true;
    if (jump_ || (glide_hz_ == 0.0f && target_hz_ > 0.0f)) {
        glide_hz_ = target_hz_;
        gliding = false;
    } else {
        glide_hz_ += glide_coefficient_ * (target_hz_ - glide_hz_);
    }
    jump_ = false;
    published_hz_ = glide_hz_;

    // A non-finite sample would stay in the crossover states and spread
    // through the copy taps for as long as it sits in the line; it is stored as silence.
    auto finite = [](float x) { return std::isfinite(x) ? x : 0.0f; };
    delay_.push(Frame{finite(in.left), channels_ == 1 ? 0.0f : finite(in.right)});

    smooth_towards(depth_s_, settings_.depth * 0.01f);
    smooth_towards(gain_s_, gain_target_);
    smooth_towards(bypass_s_, settings_.bypass ? 1.0f : 0.0f);

    // Keeps dry plus copy at the dry level whatever the depth: 1/sqrt(2) at 100 %.
    const float norm = 1.0f / std::sqrt(depth_s_ * depth_s_ + 1.0f);
    const CycleClock clock = cycle_clock(gliding);
    float out[2] = {0.0f, 0.0f};
    for (unsigned i = 0; i < channels_; ++i) {
        const float copy = copy_sample(i, clock);
        const float dry = delay_.at(lookahead_, i);
        const float wet = mix(i, dry, copy, norm);
        out[i] = dry * bypass_s_ + (1.0f - bypass_s_) * (wet * gain_s_);
    }

    position_beats_ += tempo_bpm_ / 60.0 / sample_rate_;
    return Frame{out[0], out[1]};
}

// With the low cut on, the copy and the level compensation act on the upper band of
// the split alone: below the corner the dry signal keeps its level and nothing is added.
float BeatEngine::mix(unsigned i, float dry, float copy, float norm) noexcept {
    if (!crossover_.active) return norm * (dry + depth_s_ * copy);

    CopyVoice& v = voices_[i];
    const float low = common::dsp::linkwitz_riley_tick(crossover_.low, v.dry_low, dry);
    const float high = common::dsp::linkwitz_riley_tick(crossover_.high, v.dry_high, dry);
    const float copy_high = common::dsp::linkwitz_riley_tick(crossover_.high, v.copy_high, copy);
    return low + norm * (high + depth_s_ * copy_high);
}

BeatEngine::CycleClock BeatEngine::cycle_clock(bool gliding) const noexcept {
    const double length = rate_quarters(settings_.rate);
    CycleClock c;
    c.beat_cycles = position_beats_ / length + settings_.phase / 360.0;
    c.harmonic = settings_.harmonic;
    c.expected_step = tempo_bpm_ / 60.0 / sample_rate_ / length / c.harmonic;
    c.period = sample_rate_ / (glide_hz_ > 0.0f ? glide_hz_ : FALLBACK_HZ);
    c.gliding = gliding;
    return c;
}

float BeatEngine::copy_sample(unsigned i, const CycleClock& clock) noexcept {
    CopyVoice& v = voices_[i];

    // The tap is placed from the song position every frame, never accumulated,
    // so the beat stays on the grid and every note enters it in phase.
    const double g = (clock.beat_cycles + i * static_cast<double>(settings_.width) * 0.005) / clock.harmonic + 0.5;
    const bool continuous = std::fabs(g - v.cycle_phase - clock.expected_step) <= CONTINUITY_TOLERANCE;
    const double cycle = std::floor(g);

    if (v.started && continuous && clock.gliding && cycle == v.cycle_index) {
        // Steady: the tap keeps sliding.
    } else if (v.started) {
        v.fade = 1.0f;
        v.old_tap_delay = v.tap_delay;
        v.old_tap_step = v.tap_step;
        v.cycle_index = cycle;
    } else {
        v.cycle_index = cycle;
    }

    const auto fraction = static_cast<float>(g - v.cycle_index);
    const float d = (0.5f - fraction) * clock.period + static_cast<float>(lookahead_);
    const float fresh_tap = delay_.read_cubic(d, i);

    const bool fade_started = v.fade == 1.0f;
    float copy = fresh_tap;
    if (v.fade > 0.0f) {
        v.old_tap_delay += v.old_tap_step;
        const float old_tap = delay_.read_cubic(v.old_tap_delay, i);
        const float w = (3.0f - 2.0f * v.fade) * v.fade * v.fade;
        copy = fresh_tap + (old_tap - fresh_tap) * w;
        v.fade = std::max(v.fade - fade_step_, 0.0f);
    }

    v.tap_step = fade_started ? 0.0f : d - v.tap_delay;
    v.tap_delay = d;
    v.cycle_phase = g;
    v.started = true;
    return copy;
}

EngineStatus BeatEngine::status() const noexcept {
    EngineStatus s;
    s.position_beats = position_beats_;
    s.tempo_bpm = tempo_bpm_;
    s.frequency_hz = published_hz_;
    s.lookahead = static_cast<std::uint32_t>(lookahead_);
    s.sample_rate = sample_rate_;
    s.host_synced = host_synced_;
    if (s.frequency_hz > 0.0f) {
        const double r = (tempo_bpm_ / 60.0) / rate_quarters(settings_.rate) /
                         (static_cast<double>(s.frequency_hz) * settings_.harmonic);
        s.copy_ratio = 1.0f + static_cast<float>(r);
        const bool shown = settings_.source != Source::Audio || tracker_.voiced();
        if (tracker_.note_active() && shown) {
            const float note = common::dsp::round_half_away(common::dsp::hz_to_note(s.frequency_hz));
            s.note = static_cast<std::uint8_t>(std::clamp(note, 0.0f, 127.0f));
            s.has_note = true;
        }
    }
    return s;
}

}  // namespace tarvo
