#pragma once
// Stereo history of a signal, read at whole delays for a plain delay and at
// fractional ones for taps that move.

#include <common/dsp/frame.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace common::dsp {

// Four-point Catmull-Rom interpolation: a read at delay d takes the frames
// floor(d) - 1 .. floor(d) + 2 old, one newer than floor(d) and two older. It
// passes through every sample, and its slopes are central differences, which
// are exact for a quadratic, so it reproduces any quadratic exactly.
struct CubicInterpolator {
    static constexpr std::size_t INPUT_LENGTH = 4;
    // The shortest delay it reads at: the newer neighbour must exist.
    static constexpr std::size_t LATENCY = 1;
    // A line of n frames reads at delays up to n - REACH (the oldest neighbour is n - 1 old).
    static constexpr std::size_t REACH = INPUT_LENGTH - LATENCY;
};

// The line holds length() frames; the newest pushed is age 0.
class DelayLine {
public:
    explicit DelayLine(std::size_t length) : frames_(length) {}

    std::size_t length() const noexcept { return frames_.size(); }

    // The write index advances before each write, so the first frame lands in slot 1.
    void push(const Frame& frame) noexcept {
        write_index_ = write_index_ + 1 == frames_.size() ? 0 : write_index_ + 1;
        frames_[write_index_] = frame;
    }

    // Channel value of the frame `age` frames old (0 is the newest).
    float at(std::size_t age, unsigned channel) const noexcept { return frames_[slot_of(age)].channel(channel); }

    // CubicInterpolator read at a fractional delay, clamped into
    // [LATENCY, length - REACH] so all four neighbours exist. 4 reads, ~10 multiply-adds.
    float read_cubic(float delay, unsigned channel) const noexcept {
        constexpr auto first = static_cast<float>(CubicInterpolator::LATENCY);
        const float last = static_cast<float>(frames_.size()) - static_cast<float>(CubicInterpolator::REACH);
        const float d = delay >= first ? std::min(delay, last) : first;  // NaN reads at the first
        const float whole = std::floor(d);
        const float t = d - whole;
        // Older frames sit at lower slots; step down from p0 with one wrap check each.
        std::size_t slot = slot_of(static_cast<std::size_t>(whole) - CubicInterpolator::LATENCY);
        const float p0 = frames_[slot].channel(channel);
        const float p1 = frames_[slot = older(slot)].channel(channel);
        const float p2 = frames_[slot = older(slot)].channel(channel);
        const float p3 = frames_[older(slot)].channel(channel);
        return ((((p1 - p2) * 1.5f + (p3 - p0) * 0.5f) * t + (2.0f * p2 - 2.5f * p1 + p0 - 0.5f * p3)) * t +
                (p2 - p0) * 0.5f) *
                   t +
               p1;
    }

    void clear() noexcept { std::fill(frames_.begin(), frames_.end(), Frame{}); }

private:
    // Slot of the frame `age` frames old, for age < length; avoids a division per read.
    std::size_t slot_of(std::size_t age) const noexcept {
        return write_index_ >= age ? write_index_ - age : write_index_ + frames_.size() - age;
    }
    std::size_t older(std::size_t slot) const noexcept { return slot == 0 ? frames_.size() - 1 : slot - 1; }

    std::vector<Frame> frames_;
    std::size_t write_index_ = 0;
};

}  // namespace common::dsp
