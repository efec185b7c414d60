// Tarvo's editor through the built Tarvo.clap in a host that embeds the window and never
// calls show() (Bitwig on Linux, by reports): on X11 (Xvfb) and Win32 (Wine) alike.

#include "tarvo_editor_fixture.hpp"

#include <host/host_profile.hpp>

#include <chrono>

namespace tarvo::gui_test {
namespace {

using namespace std::chrono_literals;

TEST_F(TarvoEditorThroughClap, AHostThatNeverCallsShowGetsAnEditorThatDrawsAndTakesClicks) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    p->set_profile(host::profiles::never_shows_editor);
    const auto embedded = p->gui_embed(driver_->clap_window(parent_));
    ASSERT_TRUE(embedded.has_value()) << embedded.error();
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(eventually([&] { return driver_->visible(child); }));
    ASSERT_TRUE(drawing()) << "shown and drawn without show()";
    ASSERT_NO_FATAL_FAILURE(click_and_wait(default_layout().midi, SOURCE, SOURCE_MIDI, *p));
    EXPECT_EQ(describe(flush(*p)), "begin source, value source 1, end source");

    // Should the host hide and show it after all, it does as told.
    ASSERT_TRUE(p->gui_hide().has_value());
    EXPECT_TRUE(eventually([&] { return !driver_->visible(child); }));
    ASSERT_TRUE(p->gui_show().has_value());
    EXPECT_TRUE(eventually([&] { return driver_->visible(child); }));
    ASSERT_TRUE(drawing());
    p->gui_destroy();
    EXPECT_TRUE(driver_->children(parent_).empty());
}

}  // namespace
}  // namespace tarvo::gui_test
