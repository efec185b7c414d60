// What only the Windows editor window is sent: text as characters, and the DPI of the
// host's window and of the monitor it moves to.

#include <plugfw/gui/platform_gui_host_fixture.hpp>
#include <plugfw/gui/testing/win32_test_desktop.hpp>

#include <cmath>
#include <optional>

namespace plugfw::gui::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(PlatformGuiHost, CharactersFromAnInputMethodReachTheEditorAsText) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    ASSERT_TRUE(start_typing(*e, child));

    for (const char key : {'t', 'a', 'b'}) {
        driver_->key(child, key, true);
        driver_->key(child, key, false);
    }
    // The window's own loop turns key messages into characters, queued behind anything posted meanwhile.
    ASSERT_TRUE(eventually([&] { return e->editor.typed() == U"tab"; }));
    // Text the keyboard layout does not type comes as characters, as from an input method.
    post_character(child, 0x20AC);
    post_character(child, 0x00E9);
    EXPECT_TRUE(eventually([&] { return e->editor.typed() == U"tab\u20AC\u00E9"; }));
}

WindowSize scaled(WindowSize logical, double scale) {
    return {static_cast<std::uint32_t>(std::lround(logical.width * scale)),
            static_cast<std::uint32_t>(std::lround(logical.height * scale))};
}

// Without a scale from the host the editor opens at the DPI of the host's window, in that
// window's DPI awareness: a host unaware of DPI gets 96-dpi pixels, which Windows stretches;
// one aware of it gets the screen's, and the window is the size the host heard in its own
// pixels. Under Wine all screens share the session's LogPixels: the dpi192 run sets 192,
// where the aware rows open at 2. Wine gives a child window its parent's awareness whatever
// its thread's, so only Windows shows whether the editor's thread takes the host's.
TEST_F(PlatformGuiHost, OpensAtTheDpiOfTheHostsWindowInItsAwareness) {
    const double screen = desktop_dpi() / 96.0;
    struct Row {
        const char* name;
        DpiAwareness host;
        std::optional<double> host_scale;
        double scale;
    };
    const Row rows[] = {
        {"a host unaware of DPI", DpiAwareness::Unaware, std::nullopt, 1.0},
        {"a system-aware host", DpiAwareness::System, std::nullopt, screen},
        {"a per-monitor aware host", DpiAwareness::PerMonitor, std::nullopt, screen},
        {"a per-monitor aware host that sets a scale of 1", DpiAwareness::PerMonitor, 1.0, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ScopedDpiAwareness host_thread(row.host);
        const TestWindow parent = driver_->create_parent(2000, 1500);
        ASSERT_EQ(awareness_of(parent), row.host);
        auto e = make_editor();
        ASSERT_TRUE(e->gui->create(driver_->api(), false));
        if (row.host_scale) {
            ASSERT_TRUE(e->gui->set_scale(*row.host_scale));
        }
        const clap_abi::clap_window_t clap_parent = as_clap(parent);
        ASSERT_TRUE(e->gui->set_parent(&clap_parent));
        ASSERT_TRUE(e->drawing());
        const WindowSize size = scaled(FakeEditor::minimum, row.scale);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        ASSERT_TRUE(e->gui->get_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), size);
        const TestWindow child = child_of(parent);
        EXPECT_TRUE(window_is(child, size));
        EXPECT_EQ(awareness_of(child), row.host);
        EXPECT_EQ(e->editor.built_scale(), static_cast<float>(row.scale));
        EXPECT_EQ(e->editor.display_size(), size) << "ImGui works in the window's pixels";
        EXPECT_EQ(e->editor.size(), FakeEditor::minimum);

        const Rect button = e->editor.button_rect();
        driver_->click(child, button.center_x(), button.center_y());
        EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; }));
        e->gui->destroy();
        driver_->destroy(parent);
    }
}

// Moved to a monitor of another DPI, an editor whose host set no scale opens again at that
// monitor's, in as many pixels, and asks the host for them; the editor's own size stays
// logical. One whose host set a scale keeps it. Wine never moves a window between DPIs:
// the test sends what Windows would.
TEST_F(PlatformGuiHost, FollowsItsWindowToAMonitorOfAnotherDpiUnlessTheHostSetAScale) {
    const double screen = desktop_dpi() / 96.0;
    for (const bool host_sets_scale : {false, true}) {
        SCOPED_TRACE(host_sets_scale ? "the host set a scale" : "the host set none");
        auto e = make_editor();
        ASSERT_TRUE(e->gui->create(driver_->api(), false));
        if (host_sets_scale) {
            ASSERT_TRUE(e->gui->set_scale(screen));
        }
        const clap_abi::clap_window_t parent = as_clap(parent_);
        ASSERT_TRUE(e->gui->set_parent(&parent));
        ASSERT_TRUE(e->drawing());
        const TestWindow child = child_of(parent_);
        ASSERT_TRUE(window_is(child, scaled(FakeEditor::minimum, screen)));
        const std::size_t requests = services_.calls().gui_resize_requests.size();

        for (const unsigned dpi : {288u, desktop_dpi()}) {
            SCOPED_TRACE(dpi);
            const double scale = host_sets_scale ? screen : dpi / 96.0;
            const WindowSize size = scaled(FakeEditor::minimum, scale);
            send_dpi_changed(child, dpi);
            ASSERT_TRUE(eventually([&] { return e->editor.built_scale() == static_cast<float>(scale); }));
            ASSERT_TRUE(e->drawing());
            EXPECT_TRUE(eventually([&] { return window_is(child, size); }));
            EXPECT_EQ(e->editor.display_size(), size);
            EXPECT_EQ(e->editor.drawn_scale(), static_cast<float>(scale));
            std::uint32_t w = 0;
            std::uint32_t h = 0;
            ASSERT_TRUE(e->gui->get_size(&w, &h));
            EXPECT_EQ((WindowSize{w, h}), size);
            EXPECT_EQ(e->editor.size(), FakeEditor::minimum);
            if (!host_sets_scale) {
                const auto asked = services_.calls().gui_resize_requests;
                ASSERT_GT(asked.size(), requests);
                EXPECT_EQ((WindowSize{asked.back().width, asked.back().height}), size);
            }
        }
        EXPECT_EQ(e->editor.builds(), host_sets_scale ? 1 : 3);
        if (host_sets_scale) {
            EXPECT_EQ(services_.calls().gui_resize_requests.size(), requests);
        }
        EXPECT_TRUE(e->editor.is_open());
        EXPECT_TRUE(e->editor.contract_kept());
        const Rect button = e->editor.button_rect();
        driver_->click(child, button.center_x(), button.center_y());
        EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; }));
        e->gui->destroy();
    }
}

}  // namespace
}  // namespace plugfw::gui::testing
