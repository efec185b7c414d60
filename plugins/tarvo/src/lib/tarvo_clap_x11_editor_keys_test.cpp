// Tarvo's editor and the keyboard on X11, through the built Tarvo.clap on the test's desktop
// (tarvo_editor_fixture.hpp): over the editor the host's shortcuts still work, and the keys
// the editor uses stay with it.
//
// A key goes where the X server routes it, and the driver's press returns once the server
// has handled it: a key the editor's window does not take is in the host's window's queue
// by then. So a press that reached the host tells that the editor did not take that key at
// that moment, which is how the test waits for what a click changes a frame or two later.

#include "tarvo_editor_fixture.hpp"

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tarvo::gui_test {
namespace {

using namespace std::chrono_literals;
using plugfw::gui::testing::control_key;
using plugfw::gui::testing::enter_key;
using plugfw::gui::testing::escape_key;
using plugfw::gui::testing::ReceivedKey;
using plugfw::gui::testing::up_key;

std::vector<ReceivedKey> tapped(char key) { return {{key, true}, {key, false}}; }

// Depth as the host reads it, in percent as the editor shows it.
bool depth_is(host::PluginInstance& p, double percent) {
    return std::abs(p.param_value(DEPTH).value_or(-1.0) * 100.0 - percent) < 1e-3;
}

class TarvoEditorKeys : public TarvoEditorThroughClap {
protected:
    // Pressed in order over the editor, released the other way round, as a chord is played.
    void chord(std::initializer_list<char> keys) {
        const TestWindow child = editor_window();
        for (const char key : keys) driver_->press(child, key, true);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) driver_->press(child, *key, false);
    }
    // Taps `key` over the editor until it goes where `to_host` says: once the window's
    // claim has caught up with a click. Taps that went elsewhere meanwhile are dropped.
    bool tap_until(char key, bool to_host) {
        return eventually([&] {
            chord({key});
            const auto received = host_received(0);
            if (to_host ? received == tapped(key) : received.empty()) return true;
            settle(20ms);  // a frame or so
            return false;
        });
    }
    // What the host's window received since the last look, waiting for `count` events.
    std::vector<ReceivedKey> host_received(std::size_t count) {
        std::vector<ReceivedKey> keys;
        const auto more = [&] {
            const auto next = driver_->keys_received(parent_);
            keys.insert(keys.end(), next.begin(), next.end());
            return keys.size() >= count;
        };
        if (count > 0) eventually(more);
        else more();
        return keys;
    }
};

TEST_F(TarvoEditorKeys, TheHostGetsItsShortcutsAndTheEditorKeepsTheKeysItUses) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    driver_->watch_keys(parent_);
    const Layout& layout = default_layout();

    chord({' '});
    chord({control_key, 's'});
    EXPECT_EQ(host_received(6),
              (std::vector<ReceivedKey>{
                  {' ', true}, {' ', false}, {control_key, true}, {'s', true}, {'s', false}, {control_key, false}}))
        << "Space and Ctrl+S over the editor";

    // A number typed into Depth's field lands there, not in the host.
    driver_->click(editor_window(), layout.depth_field.x, layout.depth_field.y);
    ASSERT_TRUE(tap_until('4', false)) << "the field never took the keyboard";
    chord({'2'});
    chord({enter_key});
    EXPECT_TRUE(eventually([&] { return depth_is(*p, 42.0); }))
        << "Depth reads " << p->param_value(DEPTH).value_or(-1.0);
    EXPECT_TRUE(host_received(0).empty()) << "the digits and the Enter that ended the typing";
    EXPECT_TRUE(tap_until(' ', true)) << "after typing";

    // A clicked knob steps with the arrows; Space still plays, and Escape lets go of the knob.
    driver_->click(editor_window(), layout.depth.x, layout.depth.y);
    ASSERT_TRUE(tap_until(up_key, false)) << "the focused knob never took the arrows";
    EXPECT_TRUE(eventually([&] { return depth_is(*p, 43.0); }))
        << "Depth reads " << p->param_value(DEPTH).value_or(-1.0);
    chord({' '});
    EXPECT_EQ(host_received(2), tapped(' ')) << "with the knob focused";
    chord({escape_key});
    EXPECT_TRUE(host_received(0).empty()) << "Escape is the focused knob's";
    EXPECT_TRUE(tap_until(up_key, true)) << "the knob let go of the arrows";

    // The detail popup takes the keyboard while it is open, and Escape closes it.
    driver_->click(editor_window(), layout.detail.x, layout.detail.y);
    ASSERT_TRUE(tap_until(' ', false)) << "the popup never took the keyboard";
    chord({escape_key});
    EXPECT_TRUE(host_received(0).empty()) << "Escape with the popup open";
    EXPECT_TRUE(tap_until(' ', true)) << "Escape closed the popup";
    EXPECT_TRUE(depth_is(*p, 43.0)) << "no key reached a control it was not meant for";
}

}  // namespace
}  // namespace tarvo::gui_test
