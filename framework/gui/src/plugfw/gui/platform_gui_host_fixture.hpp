#pragma once
// The editor window of the OS the tests are built for, driven the way a host
// drives it: through the GuiHost calls, with the test's thread playing the
// host's main thread and its parent window, and the user's mouse and keyboard
// (testing/window_driver.hpp). On Linux it runs on a private Xvfb; on Windows,
// under Wine with a private Xvfb behind Wine's desktop in the test run.

#include <gtest/gtest.h>

#include <plugfw/gui/fake_editor.hpp>
#include <plugfw/gui/platform_gui_host.hpp>
#include <plugfw/gui/testing/window_driver.hpp>

#include <host/host_services.hpp>

#include <memory>
#include <string>

namespace plugfw::gui::testing {

inline const clap_abi::clap_host_gui_t* gui_of(const host::HostServices& services) {
    const clap_abi::clap_host_t* h = services.clap_host();
    return static_cast<const clap_abi::clap_host_gui_t*>(h->get_extension(h, clap_abi::ext_gui));
}

// One editor and everything a host keeps for it.
struct Editor {
    Editor(const clap_abi::clap_host_t* host, const clap_abi::clap_host_gui_t* host_gui)
        : gui(create_platform_gui_host(GuiHostContext{host, host_gui, &editor, &setter})) {}

    bool open(const clap_abi::clap_window_t& parent) {
        return gui->create(parent.api, false) && gui->set_parent(&parent) && gui->show();
    }
    bool drawing(int more_updates = 2) {
        const int from = editor.updates();
        return eventually([&] { return editor.updates() >= from + more_updates; });
    }

    FakeEditor editor;
    FakeSetter setter;
    std::unique_ptr<GuiHost> gui;
};

class PlatformGuiHost : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        driver_ = open_window_driver(why_not);
        if (!driver_) GTEST_SKIP() << why_not;
        ASSERT_TRUE(driver_->ok());
        parent_ = driver_->create_parent(1280, 1000);
        ASSERT_TRUE(parent_);
        escaped_before_ = driver_->escaped_errors();
    }

    void TearDown() override {
        if (!driver_) return;
        EXPECT_EQ(driver_->escaped_errors(), escaped_before_)
            << "errors of the editor's window-system connection reached the process's handler";
    }

    std::unique_ptr<Editor> make_editor() { return std::make_unique<Editor>(services_.clap_host(), gui_of(services_)); }

    clap_abi::clap_window_t as_clap(TestWindow window) const { return driver_->clap_window(window); }

    // The editor's window: the only child of `parent`.
    TestWindow child_of(TestWindow parent) {
        const auto children = driver_->children(parent);
        return children.size() == 1 ? children.front() : TestWindow{};
    }

    bool window_is(TestWindow window, WindowSize size) { return driver_->size(window) == size; }

    // Clicks into the editor's text field and waits until the window takes keys for it.
    bool start_typing(Editor& e, TestWindow child) {
        const Rect field = e.editor.field_rect();
        driver_->click(child, field.center_x(), field.center_y());
        return eventually([&] { return e.editor.field_typing(); }) && e.drawing(1);
    }

    host::HostServices services_;
    std::unique_ptr<WindowDriver> driver_;
    TestWindow parent_;
    int escaped_before_ = 0;
};

}  // namespace plugfw::gui::testing
