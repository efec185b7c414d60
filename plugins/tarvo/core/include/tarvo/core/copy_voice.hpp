#pragma once
// Per-channel state of the detuned copy: where its tap sits, the fade that
// hides each period jump, and the channel's crossover filter states.

#include <common/dsp/svf.hpp>

namespace tarvo {

struct CopyVoice {
    float tap_delay = 0.0f;      // samples, last frame
    float tap_step = 0.0f;       // change of tap_delay from the frame before; 0 on a fade's first frame
    float old_tap_delay = 0.0f;  // outgoing tap while a fade runs
    float old_tap_step = 0.0f;
    double cycle_index = 0.0;  // whole part of the cycle phase when the tap was last placed
    double cycle_phase = 0.0;  // cycle phase of the last frame
    common::dsp::SvfState dry_high[2];
    common::dsp::SvfState copy_high[2];
    common::dsp::SvfState dry_low[2];
    float fade = 0.0f;  // weight of the outgoing tap, 1 down to 0
    bool started = false;

    // The crossover's filter memory. Switched off, the crossover leaves it untouched,
    // so switching it on again must start from silence rather than replay whatever
    // was playing when it was last on, however long ago.
    void clear_crossover() noexcept {
        for (common::dsp::SvfState& s : dry_high) s = {};
        for (common::dsp::SvfState& s : copy_high) s = {};
        for (common::dsp::SvfState& s : dry_low) s = {};
    }
};

}  // namespace tarvo
