#pragma once

namespace common::dsp {

// One stereo sample; with one channel the right value is 0.
struct Frame {
    float left = 0.0f;
    float right = 0.0f;

    float channel(unsigned i) const noexcept { return i == 0 ? left : right; }
    friend bool operator==(const Frame&, const Frame&) = default;
};

}  // namespace common::dsp
