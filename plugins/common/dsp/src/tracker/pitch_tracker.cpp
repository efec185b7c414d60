/*
 * Follows one pitch at a time in an audio stream, or notes from MIDI, and hands out note events a
 * fixed latency behind the input. Each sample is low-pass filtered and drives a peak-envelope gate
 * that queues onset and release events. Every decimation-th sample also goes into a ring buffer.
 * While a note is active or a retrigger is pending, the ring is unrolled every hop and judged as
 * silent, unsure or pitched. Gate and MIDI events share one queue stamped with clock_, and
 * on_event receives them once latency samples have passed; latency is the ring's span in input
 * samples. reset clears signal and note state but leaves the clock running.
 */
#include <common/dsp/tracker/pitch_tracker.hpp>

#include <algorithm>
#include <cmath>

namespace common::dsp {

PitchTracker PitchTracker::create(float sample_rate, const TrackerConfig& config) {
    return PitchTracker(sample_rate, config);
}

// ring_, window_ and detector_ are sized from sizes_, so this relies on sizes_ being declared
// before them in the class, because members initialise in declaration order, not list order. Both
// filter sections get the same low-pass coefficients.
PitchTracker::PitchTracker(float sample_rate, const TrackerConfig& config)
    : sample_rate_(sample_rate),
      config_(config),
      sizes_(tracker_sizes(sample_rate, config)),
      ring_(sizes_.window_len, 0.0f),
      window_(sizes_.window_len, 0.0f),
      detector_(PitchDetector::create(sizes_.max_lag + 2)) {
    const auto lowpass = butterworth_lowpass(config.lowpass_hz, sample_rate);
    for (auto& section : lowpass_) section.c = lowpass;
}

// The gate level and pitch take effect from the next sample. Note state is cleared only when the
// source really changes, so sending the same settings again keeps a held note.
void PitchTracker::set_settings(float gate_db, const Pitch& pitch, Source source) noexcept {
    gate_db_ = gate_db;
    pitch_ = pitch;
    glide_ = true;
    if (source != source_) {
        source_ = source;
        clear_note_state();
    }
}

// Notes above 127 are clamped, so note_on(200) and a later note_off(255) both address key 127; the
// event then waits one latency like the gate's events.
void PitchTracker::note_on(std::uint8_t note) noexcept {
    queue(QueuedEvent::Kind::MidiNoteOn, std::min<std::uint8_t>(note, 127));
}

void PitchTracker::note_off(std::uint8_t note) noexcept {
    queue(QueuedEvent::Kind::MidiNoteOff, std::min<std::uint8_t>(note, 127));
}

// The stamp is the current clock; process hands the event on in the first call whose clock reaches
// time plus latency.
void PitchTracker::queue(QueuedEvent::Kind kind, std::uint8_t note) noexcept {
    queue_.push(QueuedEvent{.time = clock_, .kind = kind, .note = note});
}

// Emits no events and keeps clock_ and write_index_; since the ring is zeroed, where the next
// write lands no longer matters.
void PitchTracker::reset() noexcept {
    for (auto& section : lowpass_) section.clear();
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    decimation_counter_ = 0;
    hop_counter_ = 0;
    hold_ = 0;
    envelope_ = 0.0f;
    silent_count_ = 0;
    held_notes_.clear();
    queue_.clear();
    candidate_active_ = false;
    gate_open_ = false;
    note_active_ = false;
    awaiting_pitch_ = false;
    retrigger_pending_ = false;
    voiced_ = false;
}

float PitchTracker::condition(float sample) noexcept {
    // A non-finite sample would stick in the filter states and leave the
    // tracker deaf until the next reset; it carries no pitch, so it counts as silence.
    const float x = std::isfinite(sample) ? sample : 0.0f;
    // If the output still turns non-finite, every section is cleared so the next sample starts
    // from an empty filter rather than a poisoned one.
    const float z = lowpass_[1].tick(lowpass_[0].tick(x));
    if (std::isfinite(z)) return z;
    for (auto& section : lowpass_) section.clear();
    return 0.0f;
}

namespace {

float level_db(float envelope) noexcept { return 20.0f * std::log10(std::max(envelope, 1e-9f)); }

// Whether level_db(envelope) > db, using the logarithm only within 0.001 dB of
// the threshold: the answer is the same as always taking it, at a fraction of the cost.
bool louder_than(float envelope, float db, float linear) noexcept {
    if (envelope > linear * 1.0001f) return true;
    // level_db floors the envelope at 1e-9, which is -180 dB, so every envelope counts as louder
    // than a threshold below -180 dB; this keeps the fast path agreeing with the logarithm.
    if (envelope < linear * 0.9999f) return db < -180.0f && level_db(envelope) > db;
    return level_db(envelope) > db;
}

bool quieter_than(float envelope, float db, float linear) noexcept {
    // Mirrors louder_than: below a -180 dB threshold nothing can be quieter, because of the same
    // floor.
    if (envelope < linear * 0.9999f) return db > -180.0f || level_db(envelope) < db;
    if (envelope > linear * 1.0001f) return false;
    return level_db(envelope) < db;
}

}  // namespace

void PitchTracker::run_gate(float z) noexcept {
    const float magnitude = std::fabs(z);
    // Instant attack, then decay by release per sample: at 48 kHz that is 0.999306, a 30 ms time
    // constant.
    envelope_ = envelope_ < magnitude ? magnitude : envelope_ * sizes_.release;
    // The pow calls run only when the threshold changes. The lower threshold sits 6 dB under the
    // gate, so a gate of -42 dB closes at -48 dB, about 0.00398.
    if (gate_db_ != gate_threshold_db_) {
        gate_threshold_db_ = gate_db_;
        gate_linear_ = std::pow(10.0f, gate_db_ / 20.0f);
        floor_linear_ = std::pow(10.0f, (gate_db_ - 6.0f) / 20.0f);
    }
    // Each loud sample refills the hold, which is 960 samples at 48 kHz. An onset is queued only
    // on the step from closed to open.
    if (louder_than(envelope_, gate_db_, gate_linear_)) {
        hold_ = sizes_.gate_hold;
        if (!gate_open_) {
            gate_open_ = true;
            queue(QueuedEvent::Kind::Onset, 0);
        }
    } else if (gate_open_ && quieter_than(envelope_, gate_db_ - 6.0f, floor_linear_)) {
        if (hold_ > 0) {
            --hold_;
        } else {
            gate_open_ = false;
            queue(QueuedEvent::Kind::Release, 0);
        }
    }
}

void PitchTracker::process(float sample, TrackerEventSink sink) noexcept {
    const float z = condition(sample);

    // With the MIDI source neither the gate nor the analysis runs, so audio alone never produces
    // events.
    if (source_ != Source::Midi) run_gate(z);

    // Only every decimation-th conditioned sample enters the ring, and write_index_ wraps at the
    // ring's length.
    if (++decimation_counter_ >= sizes_.decimation) {
        decimation_counter_ = 0;
        ring_[write_index_] = z;
        write_index_ = (write_index_ + 1) % ring_.size();
        if (++hop_counter_ >= sizes_.hop) {
            hop_counter_ = 0;
            // Analysis runs only while a note is active or a retrigger is pending; a note from
            // idle comes through a queued event instead.
            if (source_ != Source::Midi && (note_active_ || retrigger_pending_)) on_analysis(analyse(), sink);
        }
    }

    // This runs after the gate, so events leave in queue order once their delay has passed, for
    // example 3224 samples at 48 kHz.
    while (!queue_.empty() && queue_.front().time + sizes_.latency <= clock_) {
        const QueuedEvent event = queue_.front();
        queue_.pop();
        on_event(event, sink);
    }

    // The clock advances last, so every event queued during this call carries this call's clock.
    ++clock_;
}

PitchTracker::Analysis PitchTracker::analyse() noexcept {
    const std::size_t n = ring_.size();
    // Unroll oldest first: the ring's next write slot holds the oldest sample.
    std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(write_index_), ring_.end(), window_.begin());
    // For example, with 403 samples and write_index_ at 100, ring[100..402] fills window[0..302]
    // and ring[0..99] fills window[303..402].
    std::copy(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(write_index_),
              window_.begin() + static_cast<std::ptrdiff_t>(n - write_index_));

    // The oldest stretch is what the engine is about to play: if it is quiet,
    // the note has stopped even when the rest of the window still rings.
    const std::size_t stretch = std::min<std::size_t>(n, sizes_.hop);
    float sum = 0.0f;
    for (std::size_t j = 0; j < stretch; ++j) sum += window_[j] * window_[j];
    const float mean_square = sum / static_cast<float>(stretch);
    const float floor = std::pow(10.0f, (gate_db_ - 6.0f) / 20.0f);
    // Comparing the mean square with the squared floor avoids a square root: at a -42 dB gate the
    // floor is about 0.00398, squared about 1.58e-5.
    if (mean_square < floor * floor) return {Analysis::Kind::Silent, 0.0f};

    const Detection found = detector_.detect(window_, sizes_.decimated_rate, config_.min_hz, config_.max_hz);
    // A detection below half confidence counts as unsure, not silent, so it does not end a note
    // the way silence does.
    if (!found.found || found.confidence < 0.5f) return {Analysis::Kind::Unsure, 0.0f};

    // The frequency becomes a note number, which is then snapped to the scale and root from
    // set_settings.
    return {Analysis::Kind::Pitched, lock_to_scale(hz_to_note(found.frequency), pitch_.scale, pitch_.root)};
}

}  // namespace common::dsp
