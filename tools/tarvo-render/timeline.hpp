#pragma once
// The song's clock over a render: a tempo map of steps, an optional loop, and where the
// transport stands at every frame. Positions are in quarter notes ("beats") as CLAP counts
// them; everything is worked out from the song's own seconds so that a position is exact
// at every frame however many tempo changes and loop jumps came before it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <host/events.hpp>

namespace tarvo_render {

inline constexpr double min_bpm = 1.0;
inline constexpr double max_bpm = 999.0;

// From `beat` on, the song plays at `bpm` (until the next step).
struct TempoStep {
    double beat = 0.0;
    double bpm = 120.0;

    friend bool operator==(const TempoStep&, const TempoStep&) = default;
};

// "BEAT BPM" per line, or items separated by ';' or ','. Steps may come in any order but
// no beat twice; the error names the line or item.
std::expected<std::vector<TempoStep>, std::string> parse_tempo_map(std::string_view text);

class TempoMap {
public:
    // `bpm` holds before the first step; the steps are sorted here.
    explicit TempoMap(double bpm, std::vector<TempoStep> steps = {});

    const std::vector<TempoStep>& steps() const { return steps_; }

    // A step takes effect at its beat: a position a hair (1e-9 beats, far under a frame)
    // short of it, as sums of frames give, already counts as there.
    double tempo_at(double beat) const;
    // Song seconds at a beat, counted from beat 0 (negative before it), and back.
    double seconds_at(double beat) const;
    double beat_at(double seconds) const;

private:
    std::size_t step_index(double beat) const;  // steps in effect, 0 = none

    double initial_bpm_;
    std::vector<TempoStep> steps_;
    std::vector<double> step_seconds_;
};

// `--loop START..END[xN]`: the transport jumps back from END to START; the region plays N
// times in all (forever when N is not given).
struct LoopRange {
    double start = 0.0;
    double end = 0.0;
    std::optional<std::uint32_t> times;

    friend bool operator==(const LoopRange&, const LoopRange&) = default;
};

// A loop shorter than this could not hold a frame at the lowest rate and highest tempo.
inline constexpr double min_loop_beats = 0.01;

std::expected<LoopRange, std::string> parse_loop(std::string_view text);

class Timeline {
public:
    // A span of frames the clock runs through without a jump.
    struct Segment {
        std::uint64_t first_frame = 0;
        std::uint64_t end_frame = 0;  // one past the last
        double start_seconds = 0.0;   // song seconds at first_frame
        // Where the span starts in the song: the loop's start after a jump (the first frame
        // may lie a fraction of a frame past it), the starting position otherwise.
        double from_beat = 0.0;
        bool after_jump = false;
    };

    struct Change {
        std::uint64_t frame = 0;
        bool jump = false;  // a loop jump; otherwise the tempo changed
    };

    // Playing from `start_beat` at frame 0 for `total_frames` frames. A stopped transport
    // stands at `start_beat`; its clock still runs (for notes and automation) but never
    // loops.
    Timeline(TempoMap map, double start_beat, bool playing, std::optional<LoopRange> loop, double sample_rate,
             std::uint64_t total_frames);

    const TempoMap& map() const { return map_; }
    bool playing() const { return playing_; }
    double sample_rate() const { return sample_rate_; }
    std::uint64_t total_frames() const { return total_frames_; }
    const std::vector<Segment>& segments() const { return segments_; }
    const std::vector<Change>& changes() const { return changes_; }
    std::size_t jumps() const { return segments_.size() - 1; }

    // How much of the loop a render played: the passes that reached the loop's end (the
    // first may have started inside the loop), and whether it ended in the middle of one
    // more. Nothing when the song never got into the loop, or without one.
    struct LoopPlayed {
        std::uint64_t whole = 0;
        bool cut_short = false;

        friend bool operator==(const LoopPlayed&, const LoopPlayed&) = default;
    };
    LoopPlayed loop_played() const;

    // The clock's position at a frame.
    double beat_at(std::uint64_t frame) const;
    // Where the clock of segment `s` would stand at `frame`, inside the segment or past its
    // end as if it did not jump.
    double beat_in(std::size_t s, std::uint64_t frame) const;
    // The first frame of segment `s`, from its first on, at which the clock has reached
    // `beat`; it may lie at or past the segment's end.
    std::uint64_t frame_of(std::size_t s, double beat) const;

    // What the host reports at a frame: the position, the tempo there, the bar in 4/4.
    host::Transport transport_at(std::uint64_t frame) const;

private:
    std::size_t segment_of(std::uint64_t frame) const;
    // The first frame of `seg` at which its clock has reached `seconds` of song time.
    std::uint64_t reach(const Segment& seg, double seconds) const;

    TempoMap map_;
    double start_beat_;
    bool playing_;
    std::optional<LoopRange> loop_;
    double sample_rate_;
    std::uint64_t total_frames_;
    std::vector<Segment> segments_;
    std::vector<Change> changes_;
};

}  // namespace tarvo_render
