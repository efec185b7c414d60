#pragma once
// The editor's own state: what it remembers between frames and keeps for as
// long as the editor object lives (across window openings), never saved.

#include <tarvo/core/engine_status.hpp>
#include <tarvo/model/host_timing.hpp>
#include <tarvo/model/tarvo_param_table.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvo {

enum class Page : std::uint8_t { Main = 0, Advanced = 1 };

// The help line's text whenever no control claims it.
inline constexpr std::string_view DESCRIPTION =
    "Put Tarvo on a reese or a layered bass. Pick the note value the beating should follow.";

// The float parameters, whose gestures may stay open across frames: the first
// fields of ParamField.
inline constexpr std::size_t FLOAT_FIELD_COUNT = FLOAT_PARAM_COUNT;

// What the read-outs show before the audio thread has published anything:
// 120 BPM, free running, no note, 0 ms lookahead.
constexpr EngineStatus initial_status() noexcept {
    EngineStatus s;
    s.position_beats = 0.0;
    s.tempo_bpm = 120.0;
    s.frequency_hz = 0.0f;
    s.copy_ratio = 1.0f;
    s.lookahead = 0;
    s.sample_rate = 48000.0f;
    s.has_note = false;
    s.note = 0;
    s.host_synced = false;
    return s;
}

struct EditorUiState {
    std::string_view help_text = DESCRIPTION;  // always one of the editor's static texts
    EngineStatus status = initial_status();
    bool pointer_down = false;
    Page page = Page::Main;
    std::array<bool, FLOAT_FIELD_COUNT> gesture_open{};
    // This frame's copy of the saved host timing, which the controls may change, and the
    // host Auto recognised; the editor reads both from the parameter set before drawing.
    HostTiming host_timing = HostTiming::Auto;
    KnownHost host = KnownHost::Other;
};

}  // namespace tarvo
