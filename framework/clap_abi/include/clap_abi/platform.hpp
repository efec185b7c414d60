#pragma once

// No struct in this directory carries an explicit alignment: since 1.0 every CLAP record uses
// the platform's natural C layout (the packing of the 0.x releases is gone), and
// abi_crosscheck_test.cpp holds each layout to the official headers.

// Macros cannot live in a namespace, so these carry a project prefix to stay clear of the
// official C headers' CLAP_ABI / CLAP_EXPORT when both are included in one translation unit.

// Every function pointer in the ABI uses the C calling convention; only 32-bit Windows has a
// different default that must be overridden.
#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_ABI_CALL __cdecl
#else
#define CLAP_ABI_CALL
#endif

// Hosts look the entry record up by name, so it has to stay visible even when the plug-in is
// built with hidden visibility by default.
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(__GNUC__)
#define CLAP_ABI_EXPORT __attribute__((dllexport))
#else
#define CLAP_ABI_EXPORT __declspec(dllexport)
#endif
#else
#define CLAP_ABI_EXPORT __attribute__((visibility("default")))
#endif
