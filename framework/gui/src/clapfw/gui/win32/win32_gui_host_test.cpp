// The editor window on Windows (under Wine and Xvfb in the test run), driven
// the way a host drives it: through the GuiHost calls, with the test's thread
// playing the host's main thread and its parent window, and the user's mouse
// and keyboard.

#include <gtest/gtest.h>

#include "../fault_containment.hpp"
#include "../platform_gui_host.hpp"
#include "../testing/fake_editor.hpp"
#include "../testing/win32_test_desktop.hpp"

#include <host_services.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace clapfw::gui {
namespace {

using namespace std::chrono_literals;
using testing::ClientSize;
using testing::FakeEditor;
using testing::FakeSetter;
using testing::TestDesktop;
using Clock = std::chrono::steady_clock;

// Waits as a host's main thread waits: answering its window messages.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    // Checks the condition before each pump, so one that already holds returns true at once;
    // otherwise it pumps and sleeps 5 ms per round, which is at most about 1000 rounds for the
    // default 5000 ms, and returns false once the deadline has passed.
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        TestDesktop::pump();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// A condition that never holds makes eventually use up the whole span while still answering window
// messages; its false result is dropped.
void settle(std::chrono::milliseconds span) {
    eventually([] { return false; }, span);
}

// Asks the host for its gui extension through its own get_extension, which takes the host itself
// as its first argument.
const clap_abi::clap_host_gui_t* gui_of(const host::HostServices& services) {
    const clap_abi::clap_host_t* h = services.clap_host();
    return static_cast<const clap_abi::clap_host_gui_t*>(h->get_extension(h, clap_abi::ext_gui));
}

// Zero-initialised before api and handle are set; a null hwnd gives the empty window that
// set_parent is expected to refuse.
clap_abi::clap_window_t win32_window(HWND hwnd) {
    clap_abi::clap_window_t window{};
    window.api = clap_abi::window_api_win32;
    window.win32 = hwnd;
    return window;
}

// Converts to the desktop's ClientSize, so window sizes and editor sizes compare with EXPECT_EQ.
ClientSize client(WindowSize size) { return {size.width, size.height}; }

// gui is declared after editor and setter, so both exist before its initializer takes their
// addresses, and gui is destroyed first, before the objects it points to.
struct Editor {
    Editor(const clap_abi::clap_host_t* host, const clap_abi::clap_host_gui_t* host_gui)
        : gui(create_platform_gui_host(GuiHostContext{host, host_gui, &editor, &setter})) {}

    // The calls short-circuit: a failed create skips set_parent, and a failed set_parent skips
    // show.
    bool open(HWND parent) {
        const clap_abi::clap_window_t window = win32_window(parent);
        return gui->create(clap_abi::window_api_win32, false) && gui->set_parent(&window) && gui->show();
    }
    // Counts from the current update count, so only frames drawn after the call satisfy it.
    bool drawing(int more_updates = 2) {
        const int from = editor.updates();
        return eventually([&] { return editor.updates() >= from + more_updates; });
    }

    FakeEditor editor;
    FakeSetter setter;
    std::unique_ptr<GuiHost> gui;
};

class Win32GuiHost : public ::testing::Test {
protected:
    // Each test gets fresh host services, a fresh desktop and a 1280x1000 parent; a failed
    // assertion here skips the test body.
    void SetUp() override {
        parent_ = desktop_.create_parent(1280, 1000);
        ASSERT_NE(parent_, nullptr);
    }

    // Every editor reports to the same services_, so log lines and resize requests from all of a
    // test's editors are recorded together.
    std::unique_ptr<Editor> make_editor() { return std::make_unique<Editor>(services_.clap_host(), gui_of(services_)); }

    // The editor's window: the only child of `parent`.
    static HWND child_of(HWND parent) {
        // Zero children and several both give null, so a stray extra window fails the same checks
        // as a missing one.
        const auto children = TestDesktop::children(parent);
        return children.size() == 1 ? children.front() : nullptr;
    }

    host::HostServices services_;
    TestDesktop desktop_;
    HWND parent_ = nullptr;
};

TEST_F(Win32GuiHost, AnswersForWin32EmbeddedOnly) {
    auto e = make_editor();
    EXPECT_TRUE(e->gui->is_api_supported(clap_abi::window_api_win32, false));
    EXPECT_FALSE(e->gui->is_api_supported(clap_abi::window_api_win32, true)) << "floating";
    EXPECT_FALSE(e->gui->is_api_supported(clap_abi::window_api_x11, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(e->gui->get_preferred_api(&api, &floating));
    // Comparing two const char* compares the pointers: the answer must be the ABI's constant
    // itself, not merely equal text.
    EXPECT_EQ(api, clap_abi::window_api_win32) << "the ABI's own constant";
    EXPECT_FALSE(floating);
    // A window API the host does not support is refused at create.
    EXPECT_FALSE(e->gui->create(clap_abi::window_api_x11, false));
}

TEST_F(Win32GuiHost, OpensAsChildOfTheParentAndRedrawsWithoutInput) {
    auto e = make_editor();
    ASSERT_TRUE(e->gui->create(clap_abi::window_api_win32, false));
    // create makes no window; the window only appears under a parent in set_parent.
    EXPECT_TRUE(TestDesktop::children(parent_).empty()) << "no window before set_parent";
    const clap_abi::clap_window_t parent = win32_window(parent_);
    ASSERT_TRUE(e->gui->set_parent(&parent));

    const HWND child = child_of(parent_);
    ASSERT_NE(child, nullptr);
    // Until a size is set, the window opens at the editor's minimum size.
    EXPECT_EQ(TestDesktop::client_size(child), client(FakeEditor::minimum));
    EXPECT_EQ(e->editor.builds(), 1);
    EXPECT_FALSE(TestDesktop::visible(child));
    EXPECT_EQ(e->editor.updates(), 0) << "a window not shown does not draw";

    ASSERT_TRUE(e->gui->show());
    // Both must hold: the window shown and at least one frame drawn.
    ASSERT_TRUE(eventually([&] { return TestDesktop::visible(child) && e->editor.updates() > 0; }));
    EXPECT_TRUE(e->editor.is_open());
    EXPECT_EQ(e->editor.display_size(), FakeEditor::minimum);

    // At least one frame every 40 ms with no input at all.
    const int before = e->editor.updates();
    settle(500ms);
    // 500 / 40 is 12 in integer division, so at least 12 frames must be drawn in the half second
    // with no input.
    EXPECT_GE(e->editor.updates() - before, 500 / 40);
    EXPECT_TRUE(e->editor.contract_kept());
    // Frames drawn after opening never rebuild the editor.
    EXPECT_EQ(e->editor.builds(), 1);

    e->gui->destroy();
    // Checked at once, without eventually: destroy has closed the editor and removed its window by
    // the time it returns.
    EXPECT_FALSE(e->editor.is_open());
    EXPECT_TRUE(TestDesktop::children(parent_).empty());
}

TEST_F(Win32GuiHost, ClicksReachTheButtonEvenWhenPressAndReleaseArriveTogether) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);
    const auto button = e->editor.button_rect();
    ASSERT_GT(button.x1, button.x0);

    // The desktop's click delivers press and release together, so the editor has to see both
    // within the frames that follow.
    TestDesktop::click(child, button.center_x(), button.center_y());
    EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; }));

    TestDesktop::click(child, button.center_x(), button.center_y());
    // The second click lands 5 pixels right of and below the centre and still counts as a click on
    // the button.
    TestDesktop::click(child, button.center_x() + 5, button.center_y() + 5);
    EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 3; }));

    TestDesktop::click(child, 600, 600);  // beside the button
    // Four frames give a click beside the button time to be counted by mistake before the count is
    // checked.
    ASSERT_TRUE(e->drawing(4));
    EXPECT_EQ(e->editor.clicks(), 3);
}

TEST_F(Win32GuiHost, DraggingTheSliderMakesOneGesture) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);
    const auto slider = e->editor.slider_rect();
    const int y = slider.center_y();

    TestDesktop::move(child, static_cast<int>(slider.x0) + 20, y);
    // The press lands 20 pixels inside the slider's left end, and the frames awaited next let the
    // editor see it before any move.
    TestDesktop::button(child, static_cast<int>(slider.x0) + 20, y, true);
    ASSERT_TRUE(e->drawing());
    // Moves in 60 pixel steps and waits a frame after each, so each position is seen in a frame of
    // its own.
    for (int x = static_cast<int>(slider.x0) + 40; x <= static_cast<int>(slider.x1); x += 60) {
        TestDesktop::move(child, x, y, true);
        ASSERT_TRUE(e->drawing(1));
    }
    // Past the window's edge: the drag holds the mouse, so the moves still come here.
    TestDesktop::move(child, static_cast<int>(slider.x1) + 50, y, true);
    TestDesktop::button(child, static_cast<int>(slider.x1) + 50, y, false);
    // The gesture is over once the last recorded edit is an End.
    ASSERT_TRUE(eventually([&] {
        const auto edits = e->setter.edits();
        return !edits.empty() && edits.back().kind == FakeSetter::Edit::Kind::End;
    }));

    const auto edits = e->setter.edits();
    // At least a Begin, one Set and an End.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, FakeSetter::Edit::Kind::Begin);
    // Every edit between the first and the last is a Set, and all of them name the gain parameter.
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) EXPECT_EQ(edits[i].kind, FakeSetter::Edit::Kind::Set);
    for (const auto& edit : edits) EXPECT_EQ(edit.param_id, e->editor.gain().clap_id());
    // A release beyond the slider's right end leaves the value at its top, 1.0.
    EXPECT_EQ(e->editor.slider_value(), 1.0f) << "dragged past the right end";
}

TEST_F(Win32GuiHost, KeysReachTheEditorAsKeysAndText) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);

    // Key messages alone: the window's own loop turns them into text.
    for (const unsigned key : {unsigned{'T'}, unsigned{'A'}, unsigned{'B'}, unsigned{VK_RETURN}}) {
        // Down and up for each key; no Shift is held, so the letters are expected as lowercase
        // text.
        TestDesktop::key(child, key, true);
        TestDesktop::key(child, key, false);
    }
    // Enter is counted as a key press and adds nothing to the typed text.
    EXPECT_TRUE(eventually([&] { return e->editor.typed() == U"tab" && e->editor.enter_presses() == 1; }))
        << "typed " << e->editor.typed().size() << " characters, Enter pressed " << e->editor.enter_presses()
        << " times";

    // Text the keyboard layout does not type comes as characters, as from an input method.
    TestDesktop::character(child, 0x20AC);
    TestDesktop::character(child, 0x00E9);
    EXPECT_TRUE(eventually([&] { return e->editor.typed() == U"tab\u20AC\u00E9"; }));
}

TEST_F(Win32GuiHost, SetSizeResizesTheWindowAndTheEditor) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);
    struct Row {
        WindowSize asked, applied;
    };
    // Sizes below the minimum, including 0x0, are applied as 900x676; larger ones, even 901 wide,
    // are kept as asked.
    const Row rows[] = {
        {{1200, 800}, {1200, 800}}, {{100, 100}, {900, 676}}, {{1600, 700}, {1600, 700}},
        {{0, 0}, {900, 676}},       {{901, 1000}, {901, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked.width) + "x" + std::to_string(row.asked.height));
        ASSERT_TRUE(e->gui->set_size(row.asked.width, row.asked.height));
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        // get_size is read right after set_size, without waiting; the window and the editor follow
        // later, hence eventually.
        ASSERT_TRUE(e->gui->get_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.applied) << "reported at once";
        EXPECT_TRUE(eventually([&] {
            return TestDesktop::client_size(child) == client(row.applied) && e->editor.size() == row.applied &&
                   e->editor.display_size() == row.applied;
        }));
    }
    EXPECT_TRUE(e->editor.contract_kept());
}

TEST_F(Win32GuiHost, SizeTheEditorAsksForGoesThroughTheHost) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);
    struct Row {
        WindowSize asked, forwarded;
    };
    // A 10x10 request reaches the host as 900x676, while 1100x5000 is forwarded unchanged.
    const Row rows[] = {{{1000, 700}, {1000, 700}}, {{10, 10}, {900, 676}}, {{1100, 5000}, {1100, 5000}}};
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked.width) + "x" + std::to_string(row.asked.height));
        e->editor.request_size(row.asked);
        // Waits for exactly one more recorded request; requests then indexes that new one.
        ASSERT_TRUE(eventually([&] { return services_.calls().gui_resize_requests.size() == requests + 1; }));
        const auto forwarded = services_.calls().gui_resize_requests[requests++];
        EXPECT_EQ((WindowSize{forwarded.width, forwarded.height}), row.forwarded);
        // The host accepted: the window and the editor follow without a set_size.
        EXPECT_TRUE(eventually([&] {
            return TestDesktop::client_size(child) == client(row.forwarded) && e->editor.size() == row.forwarded;
        }));
    }
}

TEST_F(Win32GuiHost, HideStopsDrawingAndShowResumes) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());
    const HWND child = child_of(parent_);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(e->gui->hide());
        // The window hidden and the editor closed, both before the frame count is taken.
        ASSERT_TRUE(eventually([&] { return !TestDesktop::visible(child) && !e->editor.is_open(); }));
        const int updates = e->editor.updates();
        settle(150ms);
        // No frame in 150 ms while hidden.
        EXPECT_EQ(e->editor.updates(), updates);

        ASSERT_TRUE(e->gui->show());
        EXPECT_TRUE(eventually([&] { return TestDesktop::visible(child) && e->editor.is_open(); }));
        EXPECT_TRUE(e->drawing());
    }
    EXPECT_TRUE(e->editor.contract_kept());
}

TEST_F(Win32GuiHost, ReopensManyTimesAndTwoRunSideBySide) {
    // A second editor on a parent of its own keeps drawing while the first one is opened and
    // destroyed repeatedly.
    const HWND other_parent = desktop_.create_parent(1000, 800);
    auto other = make_editor();
    ASSERT_TRUE(other->open(other_parent));
    auto e = make_editor();
    constexpr int openings = 6;
    for (int i = 0; i < openings; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(e->open(parent_));
        ASSERT_TRUE(e->drawing());
        EXPECT_NE(child_of(parent_), nullptr);
        EXPECT_TRUE(other->drawing());
        e->gui->destroy();
        EXPECT_FALSE(e->editor.is_open());
        EXPECT_TRUE(TestDesktop::children(parent_).empty());
    }
    // Each of the six openings builds the editor once, so builds equals openings.
    EXPECT_EQ(e->editor.builds(), openings) << "fonts are built into each opening's own context";
    EXPECT_TRUE(e->editor.contract_kept());
    EXPECT_TRUE(other->editor.contract_kept());
    other->gui->destroy();
}

TEST_F(Win32GuiHost, ScreenshotShowsTheEditorsDrawing) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing(5));
    const HWND child = child_of(parent_);
    // Hidden, it draws no more: the last frame stays whole for the capture.
    ASSERT_TRUE(e->gui->hide());
    ASSERT_TRUE(eventually([&] { return !e->editor.is_open(); }));

    const auto image = TestDesktop::capture(child);
    ASSERT_TRUE(image.has_value());
    // No set_size was called, so the capture has the editor's minimum size.
    ASSERT_EQ(image->width, FakeEditor::minimum.width);
    ASSERT_EQ(image->height, FakeEditor::minimum.height);
    const std::filesystem::path dir = CLAPFW_GUI_TEST_OUTPUT_DIR;
    // Creates the output directory first, so write_png does not fail for its lack.
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "editor_window_win32.png").string();
    EXPECT_TRUE(TestDesktop::write_png(*image, path)) << path;

    EXPECT_GE(image->distinct_colours(), 10u) << "text, button and slider, not one flat colour";
    // The editor's orange rectangle (230, 120, 40), spanning (40, 220)-(440, 320).
    const std::uint32_t orange = image->pixel(240, 270);
    // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; each channel may
    // be off by 2.
    EXPECT_NEAR(static_cast<int>(orange >> 16), 230, 2);
    EXPECT_NEAR(static_cast<int>((orange >> 8) & 0xff), 120, 2);
    EXPECT_NEAR(static_cast<int>(orange & 0xff), 40, 2);
    const auto button = e->editor.button_rect();
    // A pixel 4 pixels inside the button's top-left corner against one in the background.
    EXPECT_NE(image->pixel(static_cast<unsigned>(button.x0) + 4, static_cast<unsigned>(button.y0) + 4),
              image->pixel(600, 600))
        << "the button stands out from the background";
}

TEST_F(Win32GuiHost, CallsOutOfOrderFailWithoutHarm) {
    auto e = make_editor();
    const clap_abi::clap_window_t parent = win32_window(parent_);
    // Created and destroyed at once, to get the handle of a window that no longer exists.
    HWND gone = desktop_.create_parent(100, 100);
    desktop_.destroy(gone);
    const clap_abi::clap_window_t missing = win32_window(gone);
    const clap_abi::clap_window_t none = win32_window(nullptr);
    // A copy of the real parent that differs only in its API field.
    clap_abi::clap_window_t x11_parent = parent;
    x11_parent.api = clap_abi::window_api_x11;

    // Before create, set_parent, show and set_size all fail.
    EXPECT_FALSE(e->gui->set_parent(&parent)) << "before create";
    EXPECT_FALSE(e->gui->show());
    EXPECT_FALSE(e->gui->set_size(1000, 700));
    ASSERT_TRUE(e->gui->create(clap_abi::window_api_win32, false));
    EXPECT_FALSE(e->gui->create(clap_abi::window_api_win32, false)) << "a second create";
    EXPECT_FALSE(e->gui->show()) << "before set_parent";
    EXPECT_FALSE(e->gui->set_parent(&missing)) << "a window that does not exist";
    EXPECT_FALSE(e->gui->set_parent(&none));
    EXPECT_FALSE(e->gui->set_parent(&x11_parent)) << "another API's window";
    // None of the refused set_parent calls left a window behind.
    EXPECT_TRUE(TestDesktop::children(parent_).empty());

    ASSERT_TRUE(e->gui->set_parent(&parent)) << "a real parent still works after the failures";
    EXPECT_FALSE(e->gui->set_scale(2.0)) << "refused while the window is open";
    // A failed move leaves the window attached under its parent, so show still succeeds.
    EXPECT_FALSE(e->gui->set_parent(&missing)) << "moving to a window that does not exist";
    ASSERT_TRUE(e->gui->show());
    EXPECT_TRUE(e->drawing());

    // Moving to another parent.
    const HWND other = desktop_.create_parent(1000, 800);
    const clap_abi::clap_window_t other_parent = win32_window(other);
    ASSERT_TRUE(e->gui->set_parent(&other_parent));
    // The window leaves the old parent and appears under the new one, and drawing goes on there.
    EXPECT_TRUE(eventually([&] { return TestDesktop::children(parent_).empty() && child_of(other) != nullptr; }));
    EXPECT_TRUE(e->drawing());

    e->gui->destroy();
    // A second destroy does nothing, and show after destroy fails.
    e->gui->destroy();
    EXPECT_FALSE(e->gui->show());
    EXPECT_TRUE(TestDesktop::children(other).empty());
}

TEST_F(Win32GuiHost, ParentDestroyedUnderAnOpenEditor) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(parent_));
    ASSERT_TRUE(e->drawing());

    // Destroying the parent takes the child with it, which its GUI thread must
    // answer for while the host's thread waits.
    const auto destroying = Clock::now();
    desktop_.destroy(parent_);
    // Destroying the parent returns within two seconds even though the child's own thread must
    // answer for its destruction.
    EXPECT_LT(Clock::now() - destroying, 2s);
    // Samples the frame count, waits 100 ms and checks nothing was drawn meanwhile; eventually
    // repeats this until one round is still.
    ASSERT_TRUE(eventually([&] {
        const int now = e->editor.updates();
        settle(100ms);
        return e->editor.updates() == now;
    })) << "drawing stops once the window is gone";
    // Calls on an editor whose window is gone still report success.
    EXPECT_TRUE(e->gui->set_size(1000, 700));
    EXPECT_TRUE(e->gui->hide());
    EXPECT_TRUE(e->gui->show());

    const auto start = Clock::now();
    e->gui->destroy();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(e->editor.is_open());

    // The same GuiHost opens again in a new parent after its window was lost and it was destroyed.
    const HWND parent = desktop_.create_parent(1280, 1000);
    EXPECT_TRUE(e->open(parent));
    EXPECT_TRUE(e->drawing());
    EXPECT_TRUE(e->editor.contract_kept());
}

TEST_F(Win32GuiHost, EditorMistakesAreRecoveredAndReported) {
    struct Row {
        FakeEditor::Misbehaviour misbehaviour;
        clap_abi::clap_log_severity severity;
        const char* logged;
    };
    const Row rows[] = {
        {FakeEditor::Misbehaviour::MissingEnd, clap_abi::log_warning, "missing End()"},
        {FakeEditor::Misbehaviour::Throws, clap_abi::log_error, "fake editor failure"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logged);
        // Cleared for each row, so the previous row's log lines do not count for this one.
        services_.clear_calls();
        auto e = make_editor();
        ASSERT_TRUE(e->open(parent_));
        ASSERT_TRUE(e->drawing());
        e->editor.misbehave(row.misbehaviour);
        const auto times = e->editor.update_times().size();
        // The editor keeps being called for at least ten more frames while it misbehaves.
        EXPECT_TRUE(eventually([&] { return e->editor.update_times().size() >= times + 10; })) << "frames go on";
        e->editor.misbehave(FakeEditor::Misbehaviour::Behaves);
        ASSERT_TRUE(e->drawing(2));
        const auto button = e->editor.button_rect();
        TestDesktop::click(child_of(parent_), button.center_x(), button.center_y());
        EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; })) << "and the editor still works";
        const auto log = services_.calls().log;
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& m) {
            return m.severity == row.severity && m.text.find(row.logged) != std::string::npos;
        }));
        // No more than eight log lines over all these frames, though the mistake is made in each.
        EXPECT_LE(log.size(), 8u) << "a mistake made every frame is not reported every frame";
        e->gui->destroy();
    }
}

TEST_F(Win32GuiHost, FailedImGuiAssertionStopsOnlyThatWindow) {
    auto healthy = make_editor();
    const HWND other_parent = desktop_.create_parent(1000, 800);
    ASSERT_TRUE(healthy->open(other_parent));
    auto broken = make_editor();
    ASSERT_TRUE(broken->open(parent_));
    ASSERT_TRUE(broken->drawing());
    // A process-wide count, so only its increase is checked.
    const std::uint64_t contained = contained_failure_count();

    broken->editor.misbehave(FakeEditor::Misbehaviour::ExtraEnd);
    // Exactly one contained failure, for the broken window alone.
    ASSERT_TRUE(eventually([&] { return contained_failure_count() == contained + 1; }));
    EXPECT_TRUE(healthy->drawing(5)) << "the ImGui lock was let go";
    // The broken window's last frame count; no frame may follow it.
    const int frozen = broken->editor.updates();

    const auto start = Clock::now();
    // destroy of the stopped window returns within two seconds.
    broken->gui->destroy();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(eventually([&] { return TestDesktop::children(parent_).empty(); })) << "the frozen window is taken away";
    EXPECT_EQ(broken->editor.updates(), frozen);

    // New windows open and draw, in the same process, next to the healthy one.
    auto next = make_editor();
    // A new editor opens in the same parent, in the same process, after the failure.
    EXPECT_TRUE(next->open(parent_));
    EXPECT_TRUE(next->drawing());
    EXPECT_TRUE(healthy->drawing());
    next->gui->destroy();
    healthy->gui->destroy();
}

}  // namespace
}  // namespace clapfw::gui
