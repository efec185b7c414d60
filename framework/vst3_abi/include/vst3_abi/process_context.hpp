#pragma once

#include <vst3_abi/types.hpp>

namespace vst3_abi {

struct FrameRate {
    static constexpr uint32 kPullDownRate = 1 << 0;
    static constexpr uint32 kDropRate = 1 << 1;

    uint32 framesPerSecond;
    uint32 flags;
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;  // bit 0 the root, bit 1 a semitone above, ...
};

// The transport at the block's first sample. Only sampleRate and projectTimeSamples are always
// valid; every other field counts only when its bit is set in `state`, and a host fills only what
// the plug-in asked for through IProcessContextRequirements.
struct ProcessContext {
    static constexpr uint32 kPlaying = 1 << 1;
    static constexpr uint32 kCycleActive = 1 << 2;
    static constexpr uint32 kRecording = 1 << 3;
    static constexpr uint32 kSystemTimeValid = 1 << 8;
    static constexpr uint32 kContTimeValid = 1 << 17;
    static constexpr uint32 kProjectTimeMusicValid = 1 << 9;
    static constexpr uint32 kBarPositionValid = 1 << 11;
    static constexpr uint32 kCycleValid = 1 << 12;
    static constexpr uint32 kTempoValid = 1 << 10;
    static constexpr uint32 kTimeSigValid = 1 << 13;
    static constexpr uint32 kChordValid = 1 << 18;
    static constexpr uint32 kSmpteValid = 1 << 14;
    static constexpr uint32 kClockValid = 1 << 15;

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;  // jumps back when a cycle (loop) wraps
    int64 systemTime;             // nanoseconds
    // The published name, misspelt there as here: the time that runs on through cycles.
    TSamples continousTimeSamples;
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;  // where the current bar started
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;  // beats per minute, a beat being a quarter note
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;  // 1/80 of a frame
    FrameRate frameRate;
    int32 samplesToNextClock;  // to the next MIDI clock (24 per quarter note)
};

}  // namespace vst3_abi
