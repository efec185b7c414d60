#pragma once

#include <cstdint>

namespace vst3_abi {

// The ABI's own names for its scalars, so that a declaration reads like the published one. The
// widths are fixed by the ABI; only the strings' character types are C++'s own.

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

// A boolean passed by value is one byte, never C++'s bool, whose size the ABI does not fix.
using TBool = uint8;

using char8 = char;
// Strings the user sees are UTF-16; char16_t is the C++ type of exactly that unit.
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
// A null-terminated ASCII string: class categories, platform types, message and attribute ids.
using FIDString = const char8*;
using CString = const char8*;

using ParamID = uint32;
// Parameter values cross the ABI normalised to 0 .. 1.
using ParamValue = double;
using UnitID = int32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
// One bit per speaker (see audio_processor.hpp).
using SpeakerArrangement = uint64;
using Speaker = uint64;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using NoteExpressionTypeID = uint32;
using NoteExpressionValue = double;

}  // namespace vst3_abi
