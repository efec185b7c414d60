// What only the X11 editor window has to face: a display that is not there, and the
// density a desktop sets in the X resources.

#include <plugfw/gui/platform_gui_host_fixture.hpp>
#include <plugfw/gui/testing/x11_resources.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace plugfw::gui::testing {
namespace {

// Each row breaks DISPLAY in a different way. create must fail, and the calls after it must return
// false. Once DISPLAY is restored, the same editor must open and draw.
TEST_F(PlatformGuiHost, CreateFailsCleanlyWithoutADisplay) {
    const std::string display = std::getenv("DISPLAY");
    struct Row {
        const char* name;
        const char* value;  // null: unset
    };
    const Row rows[] = {
        {"DISPLAY unset", nullptr}, {"no server behind DISPLAY", ":4999"}, {"garbage", "not a display"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.value) {
            setenv("DISPLAY", row.value, 1);
        } else {
            unsetenv("DISPLAY");
        }
        auto e = make_editor();
        const bool created = e->gui->create(clap_abi::window_api_x11, false);
        // DISPLAY is restored right after create and before any expectation, so the reopening at
        // the end of the row and all later rows run against the real display.
        setenv("DISPLAY", display.c_str(), 1);
        EXPECT_FALSE(created);
        const clap_abi::clap_window_t parent = as_clap(parent_);
        EXPECT_FALSE(e->gui->set_parent(&parent));
        EXPECT_FALSE(e->gui->show());
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        EXPECT_FALSE(e->gui->get_size(&w, &h));
        e->gui->destroy();
        EXPECT_TRUE(e->open(parent)) << "with the display back, the same GUI host opens";
        EXPECT_TRUE(e->drawing());
    }
    // The log is searched once, after all rows, so a single warning containing "no X display" from
    // any row satisfies it.
    const auto log = services_.calls().log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& m) {
        return m.severity == clap_abi::log_warning && m.text.find("no X display") != std::string::npos;
    }));
}

// A desktop at 200 % puts Xft.dpi: 192 into the X resources. Without a scale from the
// host the window opens at the density, within 1 ... 4; a host's scale comes first.
TEST_F(PlatformGuiHost, OpensAtTheXftDpiOfTheDisplayUnlessTheHostSetsAScale) {
    struct Row {
        const char* resources;
        std::optional<double> host_scale;
        float scale;
        WindowSize size;
    };
    // Rows pair Xft.dpi 192 with 2.0 and 144 with 1.5, a scale of dpi over 96. 72 would give 0.75
    // but is held at 1, and an unparsable or missing Xft.dpi gives 1. Each size is the 900 by 676
    // base times the scale.
    const Row rows[] = {
        {"Xft.dpi: 192\n", std::nullopt, 2.0f, {1800, 1352}},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", std::nullopt, 1.5f, {1350, 1014}},
        {"Xft.dpi: 192\n", 1.0, 1.0f, {900, 676}},
        {"Xft.dpi: 72\n", std::nullopt, 1.0f, {900, 676}},
        {"Xft.dpi: plenty\n", std::nullopt, 1.0f, {900, 676}},
        {"Xft.hinting: 1\n", std::nullopt, 1.0f, {900, 676}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.resources);
        const ScopedXResources resources(row.resources);
        auto e = make_editor();
        ASSERT_TRUE(e->gui->create(clap_abi::window_api_x11, false));
        // The host's scale is set before get_size, so the reported size already follows it.
        if (row.host_scale) {
            ASSERT_TRUE(e->gui->set_scale(*row.host_scale));
        }
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        // The size is asked before set_parent and must already reflect the density.
        ASSERT_TRUE(e->gui->get_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.size);
        const clap_abi::clap_window_t parent = as_clap(parent_);
        ASSERT_TRUE(e->gui->set_parent(&parent));
        ASSERT_TRUE(e->gui->show());
        ASSERT_TRUE(e->drawing());
        // The real child window of parent_ must match the size that get_size reported.
        EXPECT_TRUE(window_is(child_of(parent_), row.size));
        EXPECT_EQ(e->editor.built_scale(), row.scale);
        e->gui->destroy();
    }
}

}  // namespace
}  // namespace plugfw::gui::testing
