#pragma once

#include <cstdint>

#include <vst3_abi/platform.hpp>

namespace vst3_abi {

// What most methods return. Success is kResultOk, which is also kResultTrue; kResultFalse is a
// success that answers "no" (a boolean query), every other code a failure.
using tresult = std::int32_t;

#if VST3_ABI_COM_COMPATIBLE
// COM's HRESULTs, so that a Windows host can treat the codes as its own. The casts keep the
// documented bit patterns in a signed 32-bit value.
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);  // E_NOINTERFACE
inline constexpr tresult kResultOk = 0;                                     // S_OK
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;                                      // S_FALSE
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);  // E_INVALIDARG
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);   // E_NOTIMPL
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);    // E_FAIL
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);   // E_UNEXPECTED
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);      // E_OUTOFMEMORY
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

}  // namespace vst3_abi
