#pragma once
// A host playing A1 (55 Hz) at 128 BPM, half way through bar 2, with Tarvo following the
// note: the read-outs the editor's snapshots and benchmark draw.

#include <tarvo/ui/editor_ui_state.hpp>

namespace tarvo::testing {

constexpr EngineStatus playing_a1() noexcept {
    EngineStatus s = initial_status();
    s.position_beats = 7.5;
    s.tempo_bpm = 128.0;
    s.frequency_hz = 55.0f;
    s.copy_ratio = 1.0084f;
    s.lookahead = 3224;
    s.has_note = true;
    s.note = 33;
    s.host_synced = true;
    return s;
}

}  // namespace tarvo::testing
