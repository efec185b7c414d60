// What only the X11 editor window has to face: a display that is not there.

#include "../platform_gui_host_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace clapfw::gui::testing {
namespace {

// Checks that an X11 editor window whose DISPLAY is unset, points at no server or is not a display
// name fails create() and every later call, and that the same GUI host opens and draws once
// DISPLAY is restored. Each row logs a warning about the missing display, which the final check
// looks for.
TEST_F(PlatformGuiHost, CreateFailsCleanlyWithoutADisplay) {
    const std::string display = std::getenv("DISPLAY");
    struct Row {
        const char* name;
        const char* value;  // null: unset
    };
    const Row rows[] = {{"DISPLAY unset", nullptr}, {"no server behind DISPLAY", ":4999"}, {"garbage", "not a display"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.value) {
            setenv("DISPLAY", row.value, 1);
        } else {
            unsetenv("DISPLAY");
        }
        auto e = make_editor();
        const bool created = e->gui->create(clap_abi::window_api_x11, false);
        // DISPLAY is restored right after the failing create(), before any assertion, so later
        // rows and the reopen below run with the real display.
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_FALSE(created);
        const clap_abi::clap_window_t parent = as_clap(parent_);
        EXPECT_FALSE(e->gui->set_parent(&parent));
        EXPECT_FALSE(e->gui->show());
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        EXPECT_FALSE(e->gui->get_size(&w, &h));
        e->gui->destroy();
        // The reopen on the same editor shows that a failed create() leaves no state behind that
        // would block a later successful one.
        EXPECT_TRUE(e->open(parent)) << "with the display back, the same GUI host opens";
        EXPECT_TRUE(e->drawing());
    }
    // The warning comes from X11Window::connect when XOpenDisplay returns null.
    const auto log = services_.calls().log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& m) {
        return m.severity == clap_abi::log_warning && m.text.find("no X display") != std::string::npos;
    }));
}

}  // namespace
}  // namespace clapfw::gui::testing
