#pragma once

#include <vst3_abi/events.hpp>
#include <vst3_abi/funknown.hpp>
#include <vst3_abi/parameter_changes.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/process_context.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// A bus's channels are the set bits of its SpeakerArrangement, in ascending bit order.
inline constexpr Speaker kSpeakerL = 1 << 0;
inline constexpr Speaker kSpeakerR = 1 << 1;
inline constexpr Speaker kSpeakerC = 1 << 2;
inline constexpr Speaker kSpeakerLfe = 1 << 3;
inline constexpr Speaker kSpeakerLs = 1 << 4;
inline constexpr Speaker kSpeakerRs = 1 << 5;
inline constexpr Speaker kSpeakerM = 1 << 19;  // the one channel of a mono bus

namespace SpeakerArr {
inline constexpr SpeakerArrangement kEmpty = 0;
inline constexpr SpeakerArrangement kMono = kSpeakerM;
inline constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
}  // namespace SpeakerArr

// ProcessSetup::processMode and ProcessData::processMode. Offline is a bounce, free of the
// real-time deadline and perhaps faster than it.
inline constexpr int32 kRealtime = 0;
inline constexpr int32 kPrefetch = 1;
inline constexpr int32 kOffline = 2;

// ProcessSetup::symbolicSampleSize: which of AudioBusBuffers' pointers the host fills.
inline constexpr int32 kSample32 = 0;
inline constexpr int32 kSample64 = 1;

// getTailSamples.
inline constexpr uint32 kNoTail = 0;
inline constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Fixed between setupProcessing and the next one; the host calls it only while inactive.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

// One bus's channels for a block.
struct AudioBusBuffers {
    int32 numChannels;
    // Bit n set: channel n is silent. Read on input; set on output for channels left silent.
    uint64 silenceFlags;
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// Everything one process call works on. A pointer may be null when there is nothing behind it
// (no bus of that kind, no changes, no context), so each is checked before use.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    int32 numSamples;  // 0 asks only for the parameter changes to be taken (a flush)
    int32 numInputs;
    int32 numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

// The audio half of the component, obtained from it by queryInterface.
struct IAudioProcessor {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        // The host proposes one arrangement per bus; kResultFalse refuses, and the host then
        // reads back what the plug-in keeps with getBusArrangement.
        tresult(VST3_ABI_CALL* setBusArrangements)(void* self, SpeakerArrangement* inputs, int32 num_inputs,
                                                   SpeakerArrangement* outputs, int32 num_outputs);
        tresult(VST3_ABI_CALL* getBusArrangement)(void* self, BusDirection direction, int32 index,
                                                  SpeakerArrangement* arrangement);
        tresult(VST3_ABI_CALL* canProcessSampleSize)(void* self, int32 symbolic_sample_size);
        uint32(VST3_ABI_CALL* getLatencySamples)(void* self);
        tresult(VST3_ABI_CALL* setupProcessing)(void* self, ProcessSetup* setup);
        // Brackets a run of process calls while active.
        tresult(VST3_ABI_CALL* setProcessing)(void* self, TBool state);
        tresult(VST3_ABI_CALL* process)(void* self, ProcessData* data);
        uint32(VST3_ABI_CALL* getTailSamples)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// Hosts fill ProcessContext only with what a plug-in asks for here; without this interface a
// plug-in may get no tempo or position at all.
struct IProcessContextRequirements {
    static constexpr uint32 kNeedSystemTime = 1 << 0;
    static constexpr uint32 kNeedContinousTimeSamples = 1 << 1;
    static constexpr uint32 kNeedProjectTimeMusic = 1 << 2;
    static constexpr uint32 kNeedBarPositionMusic = 1 << 3;
    static constexpr uint32 kNeedCycleMusic = 1 << 4;
    static constexpr uint32 kNeedSamplesToNextClock = 1 << 5;
    static constexpr uint32 kNeedTempo = 1 << 6;
    static constexpr uint32 kNeedTimeSignature = 1 << 7;
    static constexpr uint32 kNeedChord = 1 << 8;
    static constexpr uint32 kNeedFrameRate = 1 << 9;
    static constexpr uint32 kNeedTransportState = 1 << 10;  // kPlaying, kRecording, kCycleActive

    struct Vtbl {
        FUnknown::Vtbl unknown;
        uint32(VST3_ABI_CALL* getProcessContextRequirements)(void* self);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

}  // namespace vst3_abi
