#pragma once

// Macros cannot live in a namespace, so these carry the ABI's name to stay clear of any other
// declarations of the same ABI in one translation unit (the cross-check test includes one).

// Windows hosts were built against COM: interface ids are stored in COM's byte order and the
// result codes are HRESULTs. Every other platform uses the ids' plain byte order and small codes.
#if defined(_WIN32)
#define VST3_ABI_COM_COMPATIBLE 1
#else
#define VST3_ABI_COM_COMPATIBLE 0
#endif

// Every method uses COM's calling convention, which on 32-bit Windows is __stdcall rather than
// the compiler's default; elsewhere, 64-bit Windows included, there is only one convention.
#if defined(_WIN32) && !defined(_WIN64)
#define VST3_ABI_CALL __stdcall
#else
#define VST3_ABI_CALL
#endif

// Hosts look the entry points up by name, so they have to stay visible even when the plug-in is
// built with hidden visibility by default.
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(__GNUC__)
#define VST3_ABI_EXPORT __attribute__((dllexport))
#else
#define VST3_ABI_EXPORT __declspec(dllexport)
#endif
#else
#define VST3_ABI_EXPORT __attribute__((visibility("default")))
#endif

// No struct in this directory carries a packing pragma. The published headers wrap theirs in
// pack(16) on 64-bit Windows and macOS and pack(8) on 32-bit Windows, and in nothing on Linux; no
// member of these records is aligned above 8, so each of those is the platform's natural C
// layout. The one exception is 32-bit macOS, packed to 1 byte, which nothing here targets.
// abi_crosscheck_test.cpp holds every size and offset to an independent declaration.
#if defined(__APPLE__) && !defined(__LP64__)
#error "vst3_abi: 32-bit macOS packs the records to 1 byte, which these declarations do not"
#endif
