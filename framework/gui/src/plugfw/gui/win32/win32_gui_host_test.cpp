// What only the Windows editor window is sent: text as characters.

#include <plugfw/gui/platform_gui_host_fixture.hpp>
#include <plugfw/gui/testing/win32_test_desktop.hpp>

namespace plugfw::gui::testing {
namespace {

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

}  // namespace
}  // namespace plugfw::gui::testing
