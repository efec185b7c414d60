#pragma once

#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// The records an Event can carry. Pitches are MIDI note numbers, velocities 0 .. 1, tunings
// cents; a noteId of -1 means the host gave the note none, and a note-off then matches its
// note-on by channel and pitch.

struct NoteOnEvent {
    int16 channel;
    int16 pitch;
    float tuning;
    float velocity;
    int32 length;  // in samples, 0 when not known yet (live input)
    int32 noteId;
};

struct NoteOffEvent {
    int16 channel;
    int16 pitch;
    float velocity;
    int32 noteId;
    float tuning;
};

struct DataEvent {
    static constexpr uint32 kMidiSysEx = 0;

    uint32 size;
    uint32 type;
    const uint8* bytes;  // the host's, valid during the call
};

struct PolyPressureEvent {
    int16 channel;
    int16 pitch;
    float pressure;
    int32 noteId;
};

struct NoteExpressionValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    NoteExpressionValue value;  // normalised 0 .. 1
};

struct NoteExpressionIntValueEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint64 value;
};

struct NoteExpressionTextEvent {
    NoteExpressionTypeID typeId;
    int32 noteId;
    uint32 textLen;  // in UTF-16 units, without the terminating null
    const TChar* text;
};

struct ChordEvent {
    int16 root;
    int16 bassNote;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

struct ScaleEvent {
    int16 root;
    int16 mask;
    uint16 textLen;
    const TChar* text;
};

// Controller output a plug-in sends back to a host that turns it into MIDI.
struct LegacyMIDICCOutEvent {
    uint8 controlNumber;
    int8 channel;
    int8 value;
    int8 value2;
};

// One event of an event bus, at a sample offset in the block.
struct Event {
    static constexpr uint16 kIsLive = 1 << 0;  // played now, not read from a track
    static constexpr uint16 kUserReserved1 = 1 << 14;
    static constexpr uint16 kUserReserved2 = 1 << 15;

    static constexpr uint16 kNoteOnEvent = 0;
    static constexpr uint16 kNoteOffEvent = 1;
    static constexpr uint16 kDataEvent = 2;
    static constexpr uint16 kPolyPressureEvent = 3;
    static constexpr uint16 kNoteExpressionValueEvent = 4;
    static constexpr uint16 kNoteExpressionTextEvent = 5;
    static constexpr uint16 kChordEvent = 6;
    static constexpr uint16 kScaleEvent = 7;
    static constexpr uint16 kNoteExpressionIntValueEvent = 8;
    static constexpr uint16 kLegacyMIDICCOutEvent = 65535;

    int32 busIndex;
    int32 sampleOffset;
    TQuarterNotes ppqPosition;
    uint16 flags;
    uint16 type;  // which member of the union below holds the event
    union {
        NoteOnEvent noteOn;
        NoteOffEvent noteOff;
        DataEvent data;
        PolyPressureEvent polyPressure;
        NoteExpressionValueEvent noteExpressionValue;
        NoteExpressionTextEvent noteExpressionText;
        NoteExpressionIntValueEvent noteExpressionIntValue;
        ChordEvent chord;
        ScaleEvent scale;
        LegacyMIDICCOutEvent midiCCOut;
    };
};

// A block's events in ascending sampleOffset order (ProcessData::inputEvents and outputEvents).
struct IEventList {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        int32(VST3_ABI_CALL* getEventCount)(void* self);
        tresult(VST3_ABI_CALL* getEvent)(void* self, int32 index, Event* event);  // copies it out
        tresult(VST3_ABI_CALL* addEvent)(void* self, Event* event);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
};

}  // namespace vst3_abi
