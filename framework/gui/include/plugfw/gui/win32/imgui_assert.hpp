#pragma once
// Where a failed ImGui assertion goes in the Windows build (see imgui_config.hpp).

namespace plugfw::gui {

// Must not return. Until one is installed, a failed assertion prints and aborts,
// as the C library's assert does.
using ImGuiAssertHandler = void (*)(const char* expression, const char* file, int line) noexcept;

void set_imgui_assert_handler(ImGuiAssertHandler handler) noexcept;

}  // namespace plugfw::gui
