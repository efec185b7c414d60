// The tracker's note state machine: how gate events, MIDI keys and analyses
// start, hold, move and end the followed note for each pitch source.
//
// States: Idle (no note), Awaiting (an onset without a clear pitch yet),
// Sounding (a note is followed) and Pending (the note faded inside an open
// gate; the next clear reading starts a fresh one). Unclear input never turns
// into a note: it only lowers the confidence of the one being followed.

#include <common/dsp/tracker/pitch_tracker.hpp>

#include <common/dsp/numeric.hpp>

#include <algorithm>
#include <cmath>

namespace common::dsp {

void PitchTracker::start_note(float note, bool glide, TrackerEventSink& sink) noexcept {
    current_note_ = note;
    smoothed_note_ = note;
    candidate_active_ = false;
    note_active_ = true;
    awaiting_pitch_ = false;
    confidence_ = 1.0f;
    voiced_ = true;
    sink(TrackerEvent{.kind = TrackerEvent::Kind::NewNote, .note = note, .glide = glide});
}

void PitchTracker::await_pitch() noexcept {
    note_active_ = true;
    awaiting_pitch_ = true;
    voiced_ = false;
    confidence_ = 0.0f;
}

void PitchTracker::end_note() noexcept {
    silent_count_ = 0;
    candidate_active_ = false;
    note_active_ = false;
    awaiting_pitch_ = false;
    retrigger_pending_ = false;
    voiced_ = false;
}

void PitchTracker::clear_note_state() noexcept {
    end_note();
    held_notes_.clear();
    queue_.clear();
}

void PitchTracker::update_voiced() noexcept {
    if (voiced_ && confidence_ < 0.3f) voiced_ = false;
    else if (!voiced_ && confidence_ > 0.6f) voiced_ = true;
}

void PitchTracker::on_event(const QueuedEvent& event, TrackerEventSink& sink) noexcept {
    using Kind = QueuedEvent::Kind;
    switch (event.kind) {
        case Kind::Onset: {
            if (source_ == Source::Midi) return;
            retrigger_pending_ = false;
            silent_count_ = 0;
            if (source_ == Source::Note) {
                start_note(static_cast<float>(pitch_.root), false, sink);
                return;
            }
            const Analysis a = analyse();
            if (a.kind == Analysis::Kind::Pitched) start_note(a.note, false, sink);
            else await_pitch();
            return;
        }
        case Kind::Release:
            if (source_ == Source::Midi) return;
            end_note();
            return;
        case Kind::MidiNoteOn:
            if (source_ != Source::Midi) return;
            held_notes_.press(event.note);
            start_note(static_cast<float>(event.note), glide_ && held_notes_.size() > 1, sink);
            return;
        case Kind::MidiNoteOff: {
            if (source_ != Source::Midi) return;
            const bool was_newest = !held_notes_.empty() && held_notes_.newest() == event.note;
            if (!held_notes_.remove(event.note)) return;
            if (held_notes_.empty()) {
                end_note();
            } else if (was_newest) {
                start_note(static_cast<float>(held_notes_.newest()), glide_, sink);
            }
            return;
        }
    }
}

void PitchTracker::on_analysis(const Analysis& a, TrackerEventSink& sink) noexcept {
    const bool sounding = note_active_ && !awaiting_pitch_;

    if (a.kind == Analysis::Kind::Silent) {
        if (!sounding) return;  // an awaiting or pending note waits for a pitch or a release
        if (++silent_count_ >= sizes_.silence_hops) {
            end_note();
            retrigger_pending_ = true;
        } else {
            confidence_ *= 0.85f;
            update_voiced();
        }
        return;
    }

    silent_count_ = 0;
    const bool pitched = a.kind == Analysis::Kind::Pitched;

    if (retrigger_pending_) {
        retrigger_pending_ = false;
        if (source_ == Source::Note) start_note(static_cast<float>(pitch_.root), false, sink);
        else if (pitched) start_note(a.note, false, sink);
        else await_pitch();
        return;
    }
    if (source_ == Source::Note) return;
    if (awaiting_pitch_) {
        if (pitched) start_note(a.note, false, sink);
        return;
    }
    if (!sounding) return;
    if (!pitched) {
        confidence_ *= 0.985f;
        update_voiced();
        return;
    }
    follow_sounding_note(a.note, sink);
}

void PitchTracker::follow_sounding_note(float n, TrackerEventSink& sink) noexcept {
    const float d = n - current_note_;

    if (std::fabs(d) < 0.7f) {
        candidate_active_ = false;
        confidence_ += (1.0f - confidence_) * 0.5f;
        update_voiced();
        if (pitch_.bends) {
            current_note_ += 0.3f * d;
            sink(TrackerEvent{.kind = TrackerEvent::Kind::Bend, .note = current_note_});
        } else {
            // Vibrato and wobble average out here; only a lasting drift moves the note.
            smoothed_note_ += 0.2f * (n - smoothed_note_);
            if (std::fabs(smoothed_note_ - current_note_) >= 0.25f) {
                current_note_ = smoothed_note_;
                sink(TrackerEvent{.kind = TrackerEvent::Kind::Bend, .note = current_note_});
            }
        }
        return;
    }

    const float octaves = round_half_away(d / 12.0f);
    const bool octave_jump = octaves != 0.0f && std::fabs(d - 12.0f * octaves) < 0.7f;
    const bool octave_up = octave_jump && octaves > 0.0f;

    float value = n;
    float lowest = n;
    float highest = n;
    std::uint32_t count = 1;

    if (pitch_.bends) {
        if (candidate_active_ && std::fabs(candidate_note_ - n) < 0.5f) {
            start_note(n, glide_, sink);
            return;
        }
    } else {
        if (candidate_active_) {
            const float lo = std::min(candidate_min_, n);
            const float hi = std::max(candidate_max_, n);
            if (hi - lo < 0.5f) {
                count = candidate_count_ + 1;
                value = candidate_note_ + (n - candidate_note_) / static_cast<float>(count);
                lowest = lo;
                highest = hi;
            }
        }
        // Octave errors are the detector's typical mistake, so jumps by octaves
        // need a longer run of agreeing readings than other changes of note.
        const std::uint32_t needed =
            octave_jump ? (octave_up ? sizes_.octave_up_hops : sizes_.octave_down_hops) : sizes_.switch_hops;
        if (count >= needed) {
            start_note(value, glide_, sink);
            return;
        }
    }

    candidate_active_ = true;
    candidate_note_ = value;
    candidate_min_ = lowest;
    candidate_max_ = highest;
    candidate_count_ = count;
    if (octave_up && !pitch_.bends) confidence_ += (1.0f - confidence_) * 0.5f;
    else confidence_ *= 0.85f;
    update_voiced();
}

}  // namespace common::dsp
