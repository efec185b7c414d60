/*
 * Converts tempo-map and loop options into the transport clock seen at each frame of a render. The
 * two parsers check user text and name the offending item. TempoMap stores each step's time with
 * beat 0 at second 0, so beats and seconds convert piecewise in both directions. Timeline splits
 * the frames into one segment per pass through the loop, each holding its first frame's clock
 * time. Its constructor also lists the frames of tempo changes and jumps.
 */
#include "timeline.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "options.hpp"
#include "quoted_text.hpp"
#include "text_items.hpp"

namespace tarvo_render {
namespace {

// Sums of frame lengths fall a hair either side of a beat that lies exactly on a frame.
constexpr double beat_tolerance = 1e-9;
// Lets reach() land on a frame when a time computes a millionth of a frame past it.
constexpr double frame_tolerance = 1e-6;
constexpr double max_position = 1.0e6;

}  // namespace

std::expected<std::vector<TempoStep>, std::string> parse_tempo_map(std::string_view text) {
    std::vector<TempoStep> steps;
    // Parallel to steps, so a duplicate beat can name where its first tempo was given.
    std::vector<std::string> where;
    for (const TextItem& item : split_items(text, ";,")) {
        const auto words = words_of(item.text);
        if (words.empty()) continue;
        const auto fail = [&](const std::string& why) {
            return std::unexpected(item.where + " " + quoted_text(trimmed(item.text)) + ": " + why);
        };
        if (words.size() != 2) return fail("expected BEAT BPM");
        const auto beat = parse_decimal(words[0]);
        if (!beat || std::fabs(*beat) > max_position) {
            return fail("beat " + quoted_text(words[0]) + " is not a position within -1000000 .. 1000000");
        }
        const auto bpm = parse_decimal(words[1]);
        if (!bpm) return fail("tempo " + quoted_text(words[1]) + " is not a number of beats per minute");
        if (*bpm < min_bpm || *bpm > max_bpm) {
            return fail("tempo " + std::string(words[1]) + " is outside " + plain_number(min_bpm) + " .. " +
                        plain_number(max_bpm) + " BPM");
        }
        // Exact equality only: beats 4 and 4.0 clash, 4 and 4.0001 do not.
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].beat == *beat)
                return fail("beat " + plain_number(*beat) + " already has a tempo (" + where[i] + ")");
        }
        steps.push_back({*beat, *bpm});
        where.push_back(item.where);
    }
    return steps;
}

TempoMap::TempoMap(double bpm, std::vector<TempoStep> steps) : initial_bpm_(bpm), steps_(std::move(steps)) {
    std::stable_sort(steps_.begin(), steps_.end(),
                     [](const TempoStep& a, const TempoStep& b) { return a.beat < b.beat; });
    // Seconds counted from the first step, then shifted so that beat 0 is second 0.
    step_seconds_.resize(steps_.size());
    // step_seconds_[0] stays 0 from resize; each later entry adds the previous step's span at the
    // previous step's tempo.
    for (std::size_t i = 1; i < steps_.size(); ++i) {
        step_seconds_[i] = step_seconds_[i - 1] + (steps_[i].beat - steps_[i - 1].beat) * 60.0 / steps_[i - 1].bpm;
    }
    if (!steps_.empty()) {
        // With every step after beat 0, beat 0 runs at the initial tempo: a first step at beat 8
        // with 120 BPM initial gives zero = -4, putting that step at second 4. Otherwise zero is
        // beat 0's time measured from the last step at or before it.
        const double zero = steps_.front().beat > 0.0
                                ? -steps_.front().beat * 60.0 / initial_bpm_
                                : step_seconds_[step_index(0.0) - 1] +
                                      (0.0 - steps_[step_index(0.0) - 1].beat) * 60.0 / steps_[step_index(0.0) - 1].bpm;
        for (double& s : step_seconds_) s -= zero;
    }
}

// Counts steps at or before beat, plus any up to 1e-9 beats later, so a beat summed a hair short
// of a step reads that step's tempo.
std::size_t TempoMap::step_index(double beat) const {
    return static_cast<std::size_t>(std::upper_bound(steps_.begin(), steps_.end(), beat + beat_tolerance,
                                                     [](double b, const TempoStep& s) { return b < s.beat; }) -
                                    steps_.begin());
}

double TempoMap::tempo_at(double beat) const {
    const std::size_t i = step_index(beat);
    return i == 0 ? initial_bpm_ : steps_[i - 1].bpm;
}

double TempoMap::seconds_at(double beat) const {
    if (steps_.empty()) return beat * 60.0 / initial_bpm_;
    // Exact step positions only: the tolerance is for reading a tempo, not for timing.
    const auto i = static_cast<std::size_t>(
        std::upper_bound(steps_.begin(), steps_.end(), beat, [](double b, const TempoStep& s) { return b < s.beat; }) -
        steps_.begin());
    // Before the first step, time runs back from it at the initial tempo: first step at beat 4,
    // initial 120 BPM, gives second 2 for beat 4 and second 1 for beat 2.
    if (i == 0) return step_seconds_.front() + (beat - steps_.front().beat) * 60.0 / initial_bpm_;
    return step_seconds_[i - 1] + (beat - steps_[i - 1].beat) * 60.0 / steps_[i - 1].bpm;
}

double TempoMap::beat_at(double seconds) const {
    if (steps_.empty()) return seconds * initial_bpm_ / 60.0;
    // Searches step_seconds_, which rise with the steps while tempos are positive, inverting
    // seconds_at piece by piece.
    const auto i = static_cast<std::size_t>(std::upper_bound(step_seconds_.begin(), step_seconds_.end(), seconds) -
                                            step_seconds_.begin());
    if (i == 0) return steps_.front().beat + (seconds - step_seconds_.front()) * initial_bpm_ / 60.0;
    return steps_[i - 1].beat + (seconds - step_seconds_[i - 1]) * steps_[i - 1].bpm / 60.0;
}

std::expected<LoopRange, std::string> parse_loop(std::string_view text) {
    const auto fail = [&](const std::string& why) {
        return std::unexpected("--loop: " + quoted_text(text) + " " + why +
                               " (give START..END or START..ENDxN, in beats)");
    };
    const auto dots = text.find("..");
    if (dots == std::string_view::npos) return fail("has no '..'");
    std::string_view end_text = text.substr(dots + 2);
    LoopRange loop;
    if (const auto x = end_text.find_first_of("xX"); x != std::string_view::npos) {
        const std::string_view count = end_text.substr(x + 1);
        std::uint32_t n = 0;
        const auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
        // from_chars takes no sign, so "-1" and "+2" fail here, as do "3.5" and "3a" through the
        // end-pointer check.
        if (count.empty() || ec != std::errc{} || ptr != count.data() + count.size() || n < 1 || n > 1000000) {
            return fail("repeats " + quoted_text(count) + " times, not a whole number 1 .. 1000000");
        }
        loop.times = n;
        end_text = end_text.substr(0, x);
    }
    const auto start = parse_decimal(text.substr(0, dots));
    const auto end = parse_decimal(end_text);
    if (!start || !end || std::fabs(*start) > max_position || std::fabs(*end) > max_position) {
        return fail("does not give two positions within -1000000 .. 1000000");
    }
    if (*end - *start < min_loop_beats)
        return fail("ends less than " + plain_number(min_loop_beats) + " beats after it starts");
    loop.start = *start;
    loop.end = *end;
    return loop;
}

Timeline::Timeline(TempoMap map, double start_beat, bool playing, std::optional<LoopRange> loop, double sample_rate,
                   std::uint64_t total_frames)
    : map_(std::move(map)),
      start_beat_(start_beat),
      playing_(playing),
      loop_(loop),
      sample_rate_(sample_rate),
      total_frames_(total_frames) {
    // Without a loop the whole render is one segment starting at start_beat's time.
    Segment segment{0, total_frames, map_.seconds_at(start_beat), start_beat, false};
    if (playing && loop && start_beat < loop->end) {
        const double loop_end = map_.seconds_at(loop->end);
        const double loop_start = map_.seconds_at(loop->start);
        // No repeat count means jumping until the render runs out; a count of N allows N-1 jumps,
        // the last pass playing through.
        std::uint64_t jumps_left = loop->times ? *loop->times - 1 : std::numeric_limits<std::uint64_t>::max();
        for (; jumps_left > 0; --jumps_left) {
            // Measured from the loop's end as it would be played unjumped, so the clock
            // keeps the fraction of a frame it overshoots and loses nothing over many passes.
            const std::uint64_t jump = reach(segment, loop_end);
            // A jump at or past the last frame never happens, so an unbounded loop stops here.
            if (jump >= total_frames) break;
            // Example: a loop end at 0.50001 s at 48000 Hz is reached at frame 24001, at 0.5000208
            // s, so the next pass starts about 0.52 frame into the loop.
            const double overshoot =
                segment.start_seconds + static_cast<double>(jump - segment.first_frame) / sample_rate - loop_end;
            segment.end_frame = jump;
            segments_.push_back(segment);
            segment = Segment{jump, total_frames, loop_start + overshoot, loop->start, true};
        }
    }
    segments_.push_back(segment);

    if (!playing) return;
    for (std::size_t s = 0; s < segments_.size(); ++s) {
        const Segment& seg = segments_[s];
        if (seg.after_jump) changes_.push_back({seg.first_frame, true});
        // Steps at or before the segment's starting beat are already in force when it begins.
        const double from = beat_in(s, seg.first_frame);
        for (const TempoStep& step : map_.steps()) {
            if (step.beat <= from) continue;
            const std::uint64_t frame = frame_of(s, step.beat);
            // Steps are sorted and frames rise with beats, so the first step past the segment ends
            // the search.
            if (frame >= seg.end_frame) break;
            changes_.push_back({frame, false});
        }
    }
}

Timeline::LoopPlayed Timeline::loop_played() const {
    if (!playing_ || !loop_ || start_beat_ >= loop_->end) return {};
    // Where the clock stands once the last frame has played.
    const double end = beat_in(segments_.size() - 1, total_frames_);
    LoopPlayed played{jumps(), false};
    // Reaching the loop end, within tolerance, adds one completed pass to the jumps() count.
    if (end >= loop_->end - beat_tolerance) {
        ++played.whole;
    } else {
        // A pass is cut short only when the clock is inside the loop: for loop 8..16 started at 0,
        // ending at beat 12 is cut short, and ending at beat 6 reports nothing.
        played.cut_short = end > loop_->start || start_beat_ >= loop_->start;
        if (!played.cut_short) return {};
    }
    return played;
}

std::size_t Timeline::segment_of(std::uint64_t frame) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), frame,
                                        [](std::uint64_t f, const Segment& s) { return f < s.first_frame; });
    // segments_[0] starts at frame 0, so any frame finds a segment and the subtraction never goes
    // below zero.
    return static_cast<std::size_t>(after - segments_.begin()) - 1;
}

double Timeline::beat_in(std::size_t s, std::uint64_t frame) const {
    const Segment& seg = segments_[s];
    // The signed cast turns a frame before the segment's start into negative time instead of a
    // huge one.
    const double since = static_cast<double>(static_cast<std::int64_t>(frame - seg.first_frame)) / sample_rate_;
    return map_.beat_at(seg.start_seconds + since);
}

double Timeline::beat_at(std::uint64_t frame) const { return beat_in(segment_of(frame), frame); }

std::uint64_t Timeline::frame_of(std::size_t s, double beat) const {
    return reach(segments_[s], map_.seconds_at(beat));
}

std::uint64_t Timeline::reach(const Segment& seg, double seconds) const {
    // The tolerance keeps a time computed as 24000.0000001 frames at frame 24000 rather than
    // 24001.
    const double frames = std::ceil((seconds - seg.start_seconds) * sample_rate_ - frame_tolerance);
    // Targets at or before the segment start, and NaN, map to the segment's first frame.
    if (!(frames > 0.0)) return seg.first_frame;
    if (frames >= 9.0e18) return std::numeric_limits<std::uint64_t>::max();
    return seg.first_frame + static_cast<std::uint64_t>(frames);
}

host::Transport Timeline::transport_at(std::uint64_t frame) const {
    host::Transport t;
    double seconds = map_.seconds_at(start_beat_);
    double beats = start_beat_;
    if (playing_) {
        const Segment& seg = segments_[segment_of(frame)];
        seconds = seg.start_seconds + static_cast<double>(frame - seg.first_frame) / sample_rate_;
        beats = map_.beat_at(seconds);
    }
    // Bars are fixed at four beats: beat 9.5 lies in bar 2, which starts at beat 8, and beat -0.5
    // gives bar -1.
    const double bar = std::floor(beats / 4.0);
    t.tempo = map_.tempo_at(beats);
    t.song_pos_beats = beats;
    t.song_pos_seconds = seconds;
    t.bar_start_beats = bar * 4.0;
    t.bar_number = static_cast<std::int32_t>(bar);
    t.tsig_num = 4;
    t.tsig_denom = 4;
    t.playing = playing_;
    return t;
}

}  // namespace tarvo_render
