/*
 * Builds the frame-ordered list of events a render sends besides audio. schedule_song walks the
 * timeline's segments in order, so a loop's notes and automation are scheduled again on each pass.
 * last_sent carries each parameter's most recently sent value from one segment into the next, so a
 * jump only sends a value when it differs. All events are gathered first and sorted once at the
 * end; add_notes appends more and sorts again.
 */
#include "song_events.hpp"

#include <algorithm>

namespace tarvo_render {
namespace {

// A stable sort, so events on the same frame and of the same kind keep the order in which they
// were pushed.
void sort_events(std::vector<SongEvent>& events) {
    std::stable_sort(events.begin(), events.end(), [](const SongEvent& a, const SongEvent& b) {
        if (a.frame != b.frame) return a.frame < b.frame;
        return a.kind < b.kind;
    });
}

void schedule_notes_in(const Timeline& timeline, std::size_t s, std::span<const NoteSpan> notes,
                       std::uint64_t note_frames, std::vector<bool>& started, std::vector<SongEvent>& out) {
    const Timeline::Segment& seg = timeline.segments()[s];
    // When another segment follows, notes are cut at this segment's end, where the song jumps; in
    // the last segment they run on to note_frames.
    const bool jumps_after = s + 1 < timeline.segments().size();
    const std::uint64_t last = std::min(seg.end_frame, note_frames);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const NoteSpan& n = notes[i];
        // Notes that start before the segment's first beat are skipped, so a note still sounding
        // when a loop jumps back past its start is not struck again.
        if (n.start_beats < seg.from_beat) continue;
        const std::uint64_t on = timeline.frame_of(s, n.start_beats);
        if (on >= last) continue;
        std::uint64_t off = timeline.frame_of(s, n.start_beats + n.length_beats);
        if (off >= seg.end_frame && jumps_after) off = seg.end_frame;
        // A note shorter than a frame still sounds for one: an off on the on's own frame
        // would sort before it and leave the note hanging.
        off = std::max(std::min(off, note_frames - 1), on + 1);
        started[i] = true;
        out.push_back({on, SongEvent::Kind::NoteOn, n.key, clap_abi::invalid_id, n.velocity});
        // An off is lost only when on is the last frame (note_frames - 1), since the clamp pushes
        // off to note_frames.
        if (off < note_frames) out.push_back({off, SongEvent::Kind::NoteOff, n.key, clap_abi::invalid_id, 0.0});
    }
}

void schedule_automation_in(const Timeline& timeline, std::size_t s, const ParamAutomation& a, double& last_sent,
                            std::vector<SongEvent>& out) {
    const Timeline::Segment& seg = timeline.segments()[s];
    const auto send = [&](std::uint64_t frame, double value) {
        out.push_back({frame, SongEvent::Kind::Param, 0, a.info.id, value});
        last_sent = value;
    };
    const auto value_at_frame = [&](std::uint64_t frame) { return a.value_at(timeline.beat_in(s, frame)); };

    // Where the song starts or lands after a jump, the value that holds there.
    const double from = std::max(timeline.beat_in(s, seg.first_frame), seg.from_beat);
    // Compared with what was actually sent, so a jump back to an unchanged value sends nothing.
    if (const double v = a.value_at(from); v != last_sent) send(seg.first_frame, v);

    for (const AutomationPoint& p : a.points) {
        if (!p.ramp) {
            if (p.start_beat <= from) continue;
            const std::uint64_t frame = timeline.frame_of(s, p.start_beat);
            // Points are taken in beat order: once a point lands past the segment's end, no later
            // point can fall inside it.
            if (frame >= seg.end_frame) break;
            send(frame, value_at_frame(frame));
            continue;
        }
        if (p.end_beat <= from) continue;
        std::uint64_t frame = seg.first_frame;
        if (p.start_beat > from) {
            frame = timeline.frame_of(s, p.start_beat);
            if (frame >= seg.end_frame) break;
            send(frame, value_at_frame(frame));
        }
        const std::uint64_t end = timeline.frame_of(s, p.end_beat);
        // A ramp over frames 96000..96240 sends at 96000, 96064, 96128, 96192 and its end, 96240.
        for (frame += ramp_interval_frames; frame < std::min(end, seg.end_frame); frame += ramp_interval_frames) {
            send(frame, value_at_frame(frame));
        }
        // A ramp cut off by a jump sends no end value; the next segment's first value takes over.
        if (end >= seg.end_frame) break;
        send(end, value_at_frame(end));
    }
}

}  // namespace

SongSchedule schedule_song(const Timeline& timeline, std::span<const NoteSpan> notes, std::uint64_t note_frames,
                           std::span<const ParamAutomation> automation) {
    SongSchedule schedule;
    for (const Timeline::Change& c : timeline.changes())
        schedule.events.push_back({c.frame, SongEvent::Kind::Transport, 0, clap_abi::invalid_id, 0.0});

    std::vector<bool> started(notes.size(), false);
    std::vector<double> last_sent;
    // Seeded with each parameter's initial value, so a song that starts on that value sends
    // nothing at frame 0.
    for (const ParamAutomation& a : automation) last_sent.push_back(a.initial);
    for (std::size_t s = 0; s < timeline.segments().size(); ++s) {
        // With note_frames 0 no note is scheduled, and every note is reported as not started.
        if (note_frames > 0) schedule_notes_in(timeline, s, notes, note_frames, started, schedule.events);
        for (std::size_t i = 0; i < automation.size(); ++i)
            schedule_automation_in(timeline, s, automation[i], last_sent[i], schedule.events);
    }
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!started[i]) schedule.notes_not_started.push_back(i);
    sort_events(schedule.events);
    return schedule;
}

void add_notes(SongSchedule& schedule, std::span<const ScheduledNote> notes) {
    for (const ScheduledNote& n : notes) {
        schedule.events.push_back({n.frame, n.on ? SongEvent::Kind::NoteOn : SongEvent::Kind::NoteOff, n.key,
                                   clap_abi::invalid_id, n.velocity});
    }
    // New notes go after existing events of the same frame and kind.
    sort_events(schedule.events);
}

}  // namespace tarvo_render
