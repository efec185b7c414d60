#pragma once
// What the editor may know of the engine, copied out about 30 times a second.

#include <cstdint>

namespace tarvo {

struct EngineStatus {
    double position_beats = 0.0;
    double tempo_bpm = 120.0;
    float frequency_hz = 0.0f;  // followed (glided) note frequency; 0 before the first note
    float copy_ratio = 1.0f;    // copy frequency over note frequency between tap jumps
    std::uint32_t lookahead = 0;
    float sample_rate = 0.0f;
    bool has_note = false;
    std::uint8_t note = 0;  // meaningful when has_note
    bool host_synced = false;

    friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

}  // namespace tarvo
