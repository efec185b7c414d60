/*
 * Reports a failed ImGui assertion: a handler set through set_imgui_assert_handler, kept in an
 * atomic so any thread may set or read it, runs first when present, then the failure is printed to
 * stderr and the process aborts.
 */
#include <clapfw/gui/win32/imgui_assert.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace clapfw::gui {

namespace {

std::atomic<ImGuiAssertHandler> installed{nullptr};

}  // namespace

void set_imgui_assert_handler(ImGuiAssertHandler handler) noexcept { installed.store(handler); }

}  // namespace clapfw::gui

extern "C" void clapfw_imgui_assert_failed(const char* expression, const char* file, int line) noexcept {
    if (const auto handler = clapfw::gui::installed.load()) handler(expression, file, line);
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file ? file : "?", line, expression ? expression : "?");
    std::fflush(stderr);
    std::abort();
}
