// What only the X11 editor faces through the built plug-in: a display that is not there,
// and a desktop's density in the X resources.

#include "tarvo_editor_fixture.hpp"

#include <plugfw/gui/testing/x11_resources.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tarvo::gui_test {
namespace {

TEST_F(TarvoEditorThroughClap, AMissingDisplayFailsCleanlyAndHarmsNothing) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);

    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    const auto created = p->gui_create(clap_abi::window_api_x11, false);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(created.has_value()) << "no display to open";
    EXPECT_FALSE(p->gui_created());
    EXPECT_FALSE(p->gui_get_size().has_value());
    EXPECT_FALSE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
    const auto log = p->host().calls().log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const host::LogMessage& m) {
        return m.severity == clap_abi::log_warning && m.text.find("no X display") != std::string::npos;
    })) << "the plug-in says why";

    // The plug-in itself is unharmed: it processes, and with the display back it opens.
    ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    ToneSource tone;
    for (int i = 0; i < 20; ++i) process(*p, tone);
    EXPECT_GT(tone.output_peak(), 0.1f) << "the tone comes through";
    ASSERT_NO_FATAL_FAILURE(open(*p));
}

// A desktop at 200 % sets Xft.dpi: 192. A host that sets no scale gets the editor at twice
// its size all the same, drawn for it: the clicks land where the layout at 2 puts them.
TEST_F(TarvoEditorThroughClap, XftDpiOf192OpensTheEditorAtTwiceItsSizeWithoutAScaleFromTheHost) {
    const plugfw::gui::testing::ScopedXResources resources("Xft.antialias:\t1\nXft.dpi:\t192\n");
    parent_ = driver_->create_parent(2000, 1500);
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->gui_create(clap_abi::window_api_x11, false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    ASSERT_TRUE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {1960, 1432}));
    ASSERT_TRUE(p->gui_show().has_value());
    ASSERT_TRUE(drawing());
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout_at(2.0f).midi, SOURCE, SOURCE_MIDI, *p));
    p->gui_destroy();
}

}  // namespace
}  // namespace tarvo::gui_test
