#pragma once
// Dear ImGui's build settings for the Windows build, which compiles ImGui from
// source (IMGUI_USER_CONFIG names this file for ImGui and everything that
// includes it).
//
// On Linux, Debian's prebuilt libimgui.a asserts through the C library's
// __assert_fail, which fault_containment.cpp takes over. The Windows C runtime
// offers no such hook, so ImGui's assertions call this function instead, and
// the window layer installs the containment behind it (imgui_assert.hpp).

extern "C" [[noreturn]] void plugfw_imgui_assert_failed(const char* expression, const char* file, int line) noexcept;

#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : plugfw_imgui_assert_failed(#_EXPR, __FILE__, __LINE__))
