#pragma once
// How loud the plug-in's output may be, given how loud its recent input was.
//
// The plug-in adds to its input a copy of it read back from a delay line, splits both
// with a low-cut crossover, trims and crossfades with the dry signal for bypass. From
// that design, with every input sample of the last MEMORY_SECONDS within ±A:
// - the copy is a four-point cubic (Catmull-Rom) read, whose weights add up to at most
//   1.25 in magnitude, and a crossfade of two such reads: within ±1.25 A;
// - without the crossover, dry and copy mix as (dry + d·copy)/√(1 + d²) with the depth
//   d in 0..1: at most (1 + 1.25)/√2 = 1.59 A;
// - with it, the dry low band (a 4th-order Linkwitz-Riley low-pass, whose impulse
//   response sums to 1.14 in magnitude) adds to the high bands of dry and copy
//   (high-passes summing to at most 2.97, over corners of 20 to 400 Hz at 8 to 192 kHz)
//   mixed as above: 1.14 + 2.97 × 1.59 = 5.87 A;
// - the trim multiplies by at most 10^(max dB / 20), and bypass crossfades towards the
//   dry signal, which is smaller.
// A margin of a quarter covers filter corners that change while a signal runs. A
// filter or delay line that replays audio from before the window (a state left over
// from long ago) shows up as output that this bound does not allow: out of silence,
// anything above FLOOR.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

namespace soak {

struct OutputBound {
    // The delay line holds about 0.1 s; a 20 Hz crossover corner decays by e^-70 in 0.8 s.
    static constexpr double MEMORY_SECONDS = 0.9;
    static constexpr float FLOOR = 1e-6f;
    static constexpr double INTERPOLATION = 1.25;
    static constexpr double MIX = (1.0 + INTERPOLATION) / 1.4142135623730951;
    static constexpr double LOW_PASS_SUM = 1.14;
    static constexpr double HIGH_PASS_SUM = 2.97;
    static constexpr double MARGIN = 1.25;

    // The factor on the input peak, for a trim of up to `max_trim_db`.
    static double factor(double max_trim_db) {
        return std::pow(10.0, max_trim_db / 20.0) * (LOW_PASS_SUM + HIGH_PASS_SUM * MIX) * MARGIN;
    }
};

// The largest magnitude over the most recent `window` frames, fed block by block: a
// block counts for as long as any of its frames lies in the window.
class PeakWindow {
public:
    void reset(std::uint64_t window) {
        window_ = window;
        now_ = 0;
        blocks_.clear();
    }

    void push(float peak, std::uint32_t frames) {
        now_ += frames;
        // Only blocks louder than every later one can still be the maximum.
        while (!blocks_.empty() && blocks_.back().peak <= peak) blocks_.pop_back();
        blocks_.push_back({now_, peak});
        // A block counts while its last frame, end - 1, is one of the last `window` frames.
        while (!blocks_.empty() && blocks_.front().end + window_ <= now_) blocks_.pop_front();
    }

    float peak() const { return blocks_.empty() ? 0.0f : blocks_.front().peak; }

private:
    struct Block {
        std::uint64_t end;  // frames pushed up to and including this block
        float peak;
    };
    std::uint64_t window_ = 0;
    std::uint64_t now_ = 0;
    std::deque<Block> blocks_;
};

}  // namespace soak
