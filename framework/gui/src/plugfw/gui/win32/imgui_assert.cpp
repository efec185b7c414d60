/*
 * On a failed assertion, calls the handler last stored by set_imgui_assert_handler, if any, then
 * prints the expression and place to stderr and aborts.
 */
#include <plugfw/gui/win32/imgui_assert.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace plugfw::gui {

namespace {

std::atomic<ImGuiAssertHandler> installed{nullptr};

}  // namespace

void set_imgui_assert_handler(ImGuiAssertHandler handler) noexcept { installed.store(handler); }

}  // namespace plugfw::gui

extern "C" void plugfw_imgui_assert_failed(const char* expression, const char* file, int line) noexcept {
    if (const auto handler = plugfw::gui::installed.load()) handler(expression, file, line);
    // A null file or expression prints as a question mark.
    std::fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", file ? file : "?", line, expression ? expression : "?");
    std::fflush(stderr);
    std::abort();
}
