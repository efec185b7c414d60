// The editor window of the OS the tests are built for, on the test's desktop
// (platform_gui_host_fixture.hpp); what only one OS has is in x11/ and win32/.

#include "platform_gui_host_fixture.hpp"

#include "fault_containment.hpp"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace plugfw::gui::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Updates the editor runs within `span`, counted after it has drawn for a moment.
int updates_within(const FakeEditor& editor, std::chrono::milliseconds span) {
    // The first 100 ms are left out, so that the count starts after the editor has already drawn
    // for a moment.
    settle(100ms);
    const auto start = Clock::now();
    // The wait runs 50 ms past the span so that frames due just before its end are recorded; only
    // times in [start, start + span) are counted.
    settle(span + 50ms);
    const auto times = editor.update_times();
    return static_cast<int>(
        std::count_if(times.begin(), times.end(), [&](auto t) { return t >= start && t < start + span; }));
}

TEST_F(PlatformGuiHost, AnswersForItsOwnWindowSystemEmbeddedOnly) {
    auto e = make_editor();
    const char* own = driver_->api();
    // Whichever of the X11 and Win32 constants the driver does not use.
    const char* other =
        std::string_view(own) == clap_abi::window_api_x11 ? clap_abi::window_api_win32 : clap_abi::window_api_x11;
    EXPECT_TRUE(e->gui->is_api_supported(own, false));
    EXPECT_FALSE(e->gui->is_api_supported(own, true)) << "floating";
    EXPECT_FALSE(e->gui->is_api_supported(other, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(e->gui->get_preferred_api(&api, &floating));
    // EXPECT_EQ on two const char* compares the pointers, not the text, so this holds only when
    // the very constant the driver returns comes back.
    EXPECT_EQ(api, own) << "the ABI's own constant";
    EXPECT_FALSE(floating);
    // create refuses the window API this build does not drive, just as is_api_supported does.
    EXPECT_FALSE(e->gui->create(other, false));
}

TEST_F(PlatformGuiHost, OpensAsChildOfTheParentAndRedrawsWithoutInput) {
    auto e = make_editor();
    ASSERT_TRUE(e->gui->create(driver_->api(), false));
    EXPECT_TRUE(driver_->children(parent_).empty()) << "no window before set_parent";
    const clap_abi::clap_window_t parent = as_clap(parent_);
    ASSERT_TRUE(e->gui->set_parent(&parent));

    const TestWindow child = child_of(parent_);
    ASSERT_TRUE(child);
    // With no set_size yet, the child opens at the editor's minimum size.
    EXPECT_TRUE(window_is(child, FakeEditor::minimum));
    // Fonts are built once, when the window is made in set_parent.
    EXPECT_EQ(e->editor.builds(), 1);
    // In the host's window it shows itself; show() finds it shown.
    ASSERT_TRUE(eventually([&] { return driver_->visible(child) && e->editor.updates() > 0; }));
    ASSERT_TRUE(e->gui->show());
    EXPECT_TRUE(driver_->visible(child));
    EXPECT_TRUE(e->editor.is_open());
    EXPECT_EQ(e->editor.display_size(), FakeEditor::minimum);

    // At least one frame every 40 ms with no input at all.
    EXPECT_GE(updates_within(e->editor, 500ms), 500 / 40);
    EXPECT_TRUE(e->editor.contract_kept());
    // Frames running for half a second must not rebuild the fonts.
    EXPECT_EQ(e->editor.builds(), 1);

    // Checked without waiting, so destroy must close the editor and remove the child before it
    // returns.
    e->gui->destroy();
    EXPECT_FALSE(e->editor.is_open());
    EXPECT_TRUE(driver_->children(parent_).empty());
}

TEST_F(PlatformGuiHost, ClicksReachTheButtonEvenWhenPressAndReleaseArriveTogether) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    const auto button = e->editor.button_rect();
    ASSERT_GT(button.x1, button.x0);

    // A driver click sends press and release together, so both may arrive before one frame; the
    // input queue must split them for the button to count.
    driver_->click(child, button.center_x(), button.center_y());
    EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; }));

    driver_->click(child, button.center_x(), button.center_y());
    // Two more clicks back to back, the second 5 pixels off centre but still on the button, bring
    // the count to 3.
    driver_->click(child, button.center_x() + 5, button.center_y() + 5);
    EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 3; }));

    // A click at (600, 600) lands beside the button; four more frames give it time to be counted
    // if it did reach it.
    driver_->click(child, 600, 600);  // beside the button
    ASSERT_TRUE(e->drawing(4));
    EXPECT_EQ(e->editor.clicks(), 3);
}

TEST_F(PlatformGuiHost, DraggingTheSliderMakesOneGesture) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    const auto slider = e->editor.slider_rect();
    const int y = slider.center_y();

    // The pointer moves first and then presses at the same spot, 20 pixels in from the slider's
    // left end.
    driver_->move(child, static_cast<int>(slider.x0) + 20, y);
    driver_->button(child, static_cast<int>(slider.x0) + 20, y, true);
    ASSERT_TRUE(e->drawing());
    // Steps of 60 pixels from x0 + 40 up to the right end with the button held, waiting one frame
    // after each so every step is drawn as part of the drag.
    for (int x = static_cast<int>(slider.x0) + 40; x <= static_cast<int>(slider.x1); x += 60) {
        driver_->move(child, x, y, true);
        ASSERT_TRUE(e->drawing(1));
    }
    // Past the window's edge: the drag holds the mouse, so the moves still come here.
    driver_->move(child, static_cast<int>(slider.x1) + 50, y, true);
    driver_->button(child, static_cast<int>(slider.x1) + 50, y, false);
    // The gesture ends when the last edit recorded is an End.
    ASSERT_TRUE(eventually([&] {
        const auto edits = e->setter.edits();
        return !edits.empty() && edits.back().kind == FakeSetter::Edit::Kind::End;
    }));

    const auto edits = e->setter.edits();
    ASSERT_GE(edits.size(), 3u);
    // One gesture only: a Begin, nothing but Sets between, and an End, all on the gain parameter.
    EXPECT_EQ(edits.front().kind, FakeSetter::Edit::Kind::Begin);
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) EXPECT_EQ(edits[i].kind, FakeSetter::Edit::Kind::Set);
    for (const auto& edit : edits) EXPECT_EQ(edit.param_id, e->editor.gain().clap_id());
    EXPECT_EQ(e->editor.slider_value(), 1.0f) << "dragged past the right end";
}

TEST_F(PlatformGuiHost, KeysReachTheEditorAsKeysAndTextWhileItTakesText) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    // Keys only become text after the field is being typed into.
    ASSERT_TRUE(start_typing(*e, child));

    // Key by key, as fast as a hand: each lands before the next is pressed.
    std::string field;
    // Each key's press and release go out together, and the loop waits for the field to show it
    // before the next key.
    for (const char key : {'t', 'a', 'b'}) {
        driver_->key(child, key, true);
        driver_->key(child, key, false);
        field += key;
        EXPECT_TRUE(eventually([&] { return e->editor.field_text() == field; })) << e->editor.field_text();
    }
    driver_->key(child, enter_key, true);
    driver_->key(child, enter_key, false);
    // typed() holding only "tab" means Enter counted as one key press and added no character.
    EXPECT_TRUE(eventually([&] { return e->editor.typed() == U"tab" && e->editor.enter_presses() == 1; }))
        << "typed " << e->editor.typed().size() << " characters, Enter pressed " << e->editor.enter_presses()
        << " times";
    EXPECT_TRUE(eventually([&] { return e->editor.field_text() == "tab" && !e->editor.field_typing(); }))
        << "Enter ends the typing; the field holds \"" << e->editor.field_text() << "\""
        << (e->editor.field_typing() ? ", typing" : "");
}

// A host's shortcuts work with the pointer over the editor: keys the editor has no use for
// reach the host's window; those it uses (a field's digits, a claimed arrow) stay with it.
TEST_F(PlatformGuiHost, KeysTheEditorDoesNotUseReachTheHostsWindow) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    // From here on, keys that reach the parent window are recorded for keys_received.
    driver_->watch_keys(parent_);
    std::vector<ReceivedKey> at_host;
    // Appends each batch keys_received returns to at_host and waits until it holds as many keys as
    // expected; the comparison then wants exactly that sequence, so an extra, missing or reordered
    // key fails.
    const auto host_received = [&](const std::vector<ReceivedKey>& expected) {
        return eventually([&] {
                   const auto more = driver_->keys_received(parent_);
                   at_host.insert(at_host.end(), more.begin(), more.end());
                   return at_host.size() >= expected.size();
               }) &&
               at_host == expected;
    };
    const auto describe = [&] {
        std::string text;
        for (const ReceivedKey& k : at_host) text += std::string(k.down ? " down " : " up ") + std::to_string(+k.key);
        return text;
    };
    // Pressed in order, released the other way round, as a chord is played.
    const auto chord = [&](std::initializer_list<char> keys) {
        for (const char key : keys) driver_->press(child, key, true);
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) driver_->press(child, *key, false);
    };

    // With no field being typed into and nothing claimed, Space and Ctrl+S all reach the host, in
    // the order they were played.
    chord({' '});
    chord({control_key, 's'});
    EXPECT_TRUE(host_received(
        {{' ', true}, {' ', false}, {control_key, true}, {'s', true}, {'s', false}, {control_key, false}}))
        << "Space and Ctrl+S; the host got" << describe();
    ASSERT_TRUE(e->drawing());
    // The keys the host received must not reach the editor as keys or as text as well.
    EXPECT_TRUE(e->editor.keys_pressed().empty());
    EXPECT_TRUE(e->editor.typed().empty());

    // From here the field is being typed into, which claims every key for the editor.
    at_host.clear();
    ASSERT_TRUE(start_typing(*e, child));
    chord({'4'});
    chord({'2'});
    EXPECT_TRUE(eventually([&] { return e->editor.field_text() == "42"; })) << e->editor.field_text();
    chord({enter_key});
    ASSERT_TRUE(eventually([&] { return !e->editor.field_typing(); }));
    ASSERT_TRUE(e->drawing());
    // Read straight from the driver, since at_host was cleared: the digits and Enter must not have
    // reached the parent by the frame after typing ended.
    EXPECT_TRUE(driver_->keys_received(parent_).empty()) << "the digits and Enter that ended the typing";

    chord({' '});
    // Once typing ends, the editor no longer claims every key and Space reaches the host again.
    EXPECT_TRUE(host_received({{' ', true}, {' ', false}})) << "after typing; the host got" << describe();

    at_host.clear();
    // A claim counts from the frame that leaves it, so a frame must be drawn before the arrow is
    // pressed.
    e->editor.claim_up_arrow(true);
    ASSERT_TRUE(e->drawing());
    chord({up_key});
    chord({' '});
    // Only Space arrives: the claimed arrow stays with the editor and never reaches the host.
    EXPECT_TRUE(host_received({{' ', true}, {' ', false}})) << "beside a claimed arrow; the host got" << describe();
    ASSERT_TRUE(e->drawing());
    const auto pressed = e->editor.keys_pressed();
    // The editor saw the arrow exactly once and never saw Space, which went to the host.
    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), ImGuiKey_UpArrow), 1);
    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), ImGuiKey_Space), 0);
}

TEST_F(PlatformGuiHost, SetSizeResizesTheWindowAndTheEditor) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    struct Row {
        WindowSize asked, applied;
    };
    // A request below 900x676, 0x0 included, comes back as 900x676; 901x1000 just above it and
    // 1600x700 pass unchanged.
    const Row rows[] = {
        {{1200, 800}, {1200, 800}}, {{100, 100}, {900, 676}},   {{1600, 700}, {1600, 700}},
        {{0, 0}, {900, 676}},       {{901, 1000}, {901, 1000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked.width) + "x" + std::to_string(row.asked.height));
        ASSERT_TRUE(e->gui->set_size(row.asked.width, row.asked.height));
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        ASSERT_TRUE(e->gui->get_size(&w, &h));
        // get_size answers from the size just applied, before the GUI thread has resized anything.
        EXPECT_EQ((WindowSize{w, h}), row.applied) << "reported at once";
        // The child window, the editor's logical size and ImGui's display size must all come to
        // the applied size.
        EXPECT_TRUE(eventually([&] {
            return window_is(child, row.applied) && e->editor.size() == row.applied &&
                   e->editor.display_size() == row.applied;
        }));
    }
    EXPECT_TRUE(e->editor.contract_kept());
}

TEST_F(PlatformGuiHost, SizeTheEditorAsksForGoesThroughTheHost) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    struct Row {
        WindowSize asked, forwarded;
    };
    // 10x10 is raised to 900x676 before the host hears it, while 1100x5000 passes unchanged.
    const Row rows[] = {{{1000, 700}, {1000, 700}}, {{10, 10}, {900, 676}}, {{1100, 5000}, {1100, 5000}}};
    std::size_t requests = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked.width) + "x" + std::to_string(row.asked.height));
        e->editor.request_size(row.asked);
        // Each request_size adds exactly one host resize request; `requests` counts those already
        // checked.
        ASSERT_TRUE(eventually([&] { return services_.calls().gui_resize_requests.size() == requests + 1; }));
        const auto forwarded = services_.calls().gui_resize_requests[requests++];
        EXPECT_EQ((WindowSize{forwarded.width, forwarded.height}), row.forwarded);
        // The host accepted: the window and the editor follow without a set_size.
        EXPECT_TRUE(eventually([&] { return window_is(child, row.forwarded) && e->editor.size() == row.forwarded; }));
    }
}

// At a scale the window is the editor's size times the scale, ImGui works in the window's
// pixels, and the editor keeps its size logical; a scale set while it is open changes nothing.
TEST_F(PlatformGuiHost, OpensAtTheHostsScaleAndTheEditorKeepsItsSizeLogical) {
    auto e = make_editor();
    ASSERT_TRUE(e->gui->create(driver_->api(), false));
    // Set before set_parent: get_size already reports pixels, twice the 900x676 minimum,
    // 1800x1352.
    ASSERT_TRUE(e->gui->set_scale(2.0));
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    ASSERT_TRUE(e->gui->get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1800, 1352}));
    const clap_abi::clap_window_t parent = as_clap(parent_);
    ASSERT_TRUE(e->gui->set_parent(&parent));
    ASSERT_TRUE(e->gui->show());
    ASSERT_TRUE(e->drawing());
    const TestWindow child = child_of(parent_);
    EXPECT_TRUE(window_is(child, {1800, 1352}));
    EXPECT_EQ(e->editor.display_size(), (WindowSize{1800, 1352})) << "ImGui works in the window's pixels";
    // Fonts are built for scale 2, and frames are drawn at it.
    EXPECT_EQ(e->editor.built_scale(), 2.0f);
    EXPECT_EQ(e->editor.drawn_scale(), 2.0f);
    // The editor's own size stays logical, its minimum, while the window is twice as large.
    EXPECT_EQ(e->editor.size(), FakeEditor::minimum);

    EXPECT_FALSE(e->gui->set_scale(1.0)) << "refused while the window is open";
    ASSERT_TRUE(e->drawing());
    ASSERT_TRUE(e->gui->get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1800, 1352}));
    EXPECT_TRUE(window_is(child, {1800, 1352}));
    EXPECT_EQ(e->editor.drawn_scale(), 2.0f);

    // The host sets sizes in pixels; the editor keeps them in logical ones.
    ASSERT_TRUE(e->gui->set_size(2000, 1500));
    EXPECT_TRUE(eventually([&] {
        return window_is(child, {2000, 1500}) && e->editor.size() == WindowSize{1000, 750} &&
               e->editor.display_size() == WindowSize{2000, 1500};
    }));
    // The editor asks for a logical size; the host hears its pixels.
    e->editor.request_size({1100, 800});
    ASSERT_TRUE(eventually([&] { return !services_.calls().gui_resize_requests.empty(); }));
    const auto forwarded = services_.calls().gui_resize_requests.back();
    EXPECT_EQ((WindowSize{forwarded.width, forwarded.height}), (WindowSize{2200, 1600}));
    EXPECT_TRUE(eventually([&] {
        return window_is(child, {2200, 1600}) && e->editor.size() == WindowSize{1100, 800};
    }));

    // The next opening takes the scale set while the window was closed.
    e->gui->destroy();
    // Accepted once the window is closed; the editor kept its logical 1100x800, so reopening at
    // 1.5 gives a 1650x1200 window.
    ASSERT_TRUE(e->gui->set_scale(1.5));
    ASSERT_TRUE(e->open(parent));
    ASSERT_TRUE(e->drawing());
    EXPECT_TRUE(window_is(child_of(parent_), {1650, 1200}));
    // Fonts are rebuilt for the new scale on reopening.
    EXPECT_EQ(e->editor.built_scale(), 1.5f);
    EXPECT_EQ(e->editor.display_size(), (WindowSize{1650, 1200}));
    EXPECT_TRUE(e->editor.contract_kept());
}

// A host whose request_resize waits for the test to answer, from the GUI thread.
class DecidingHost {
public:
    DecidingHost() {
        host_.host_data = this;
        host_.name = "deciding";
        host_.version = "1";
        host_.get_extension = [](const clap_abi::clap_host_t* h, const char* id) -> const void* {
            return std::string_view(id) == clap_abi::ext_gui ? &static_cast<DecidingHost*>(h->host_data)->gui_
                                                             : nullptr;
        };
        // Runs on the GUI thread: it marks the request asked, wakes wait_asked, and holds that
        // thread until answer() gives a value, which it takes away again so the next request waits
        // afresh.
        gui_.request_resize = [](const clap_abi::clap_host_t* h, std::uint32_t, std::uint32_t) {
            auto& self = *static_cast<DecidingHost*>(h->host_data);
            std::unique_lock lock(self.mutex_);
            self.asked_ = true;
            self.changed_.notify_all();
            self.changed_.wait(lock, [&] { return self.answer_.has_value(); });
            const bool answer = *self.answer_;
            self.answer_.reset();
            self.asked_ = false;
            return answer;
        };
    }
    const clap_abi::clap_host_t* host() const { return &host_; }
    const clap_abi::clap_host_gui_t* gui() const { return &gui_; }
    // Up to 5 s for a request to arrive; false if none does.
    bool wait_asked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return asked_; });
    }
    void answer(bool accept) {
        std::lock_guard lock(mutex_);
        answer_ = accept;
        changed_.notify_all();
    }

private:
    // Value-initialised, so any callback the constructor does not set stays null.
    clap_abi::clap_host_t host_{};
    clap_abi::clap_host_gui_t gui_{};
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    std::optional<bool> answer_;
};

TEST_F(PlatformGuiHost, WhileTheHostDecidesItHearsTheAskedSizeAndARefusalChangesNothing) {
    DecidingHost deciding;
    // An Editor on this host in place of the fixture's services, so request_resize blocks until
    // the test answers.
    Editor e(deciding.host(), deciding.gui());
    ASSERT_TRUE(e.open(as_clap(parent_)));
    ASSERT_TRUE(e.drawing());
    const TestWindow child = child_of(parent_);
    std::uint32_t w = 0;
    std::uint32_t h = 0;

    e.editor.request_size({1000, 800});
    // The GUI thread is now held inside request_resize until answer() is called.
    ASSERT_TRUE(deciding.wait_asked());
    // get_size must answer while the GUI thread is held, and with the size under question.
    ASSERT_TRUE(e.gui->get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1000, 800})) << "hosts ask get_size() while they decide";
    // A refusal puts the size back to the minimum without calling the editor's set_size and leaves
    // the window as it was.
    deciding.answer(false);
    ASSERT_TRUE(e.drawing());
    ASSERT_TRUE(e.gui->get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), FakeEditor::minimum);
    EXPECT_EQ(e.editor.size(), FakeEditor::minimum);
    EXPECT_TRUE(window_is(child, FakeEditor::minimum));
    EXPECT_EQ(e.editor.set_size_calls(), 0);

    // The same request after a refusal is asked afresh, and accepting it resizes the window and
    // the editor.
    e.editor.request_size({1000, 800});
    ASSERT_TRUE(deciding.wait_asked());
    deciding.answer(true);
    EXPECT_TRUE(eventually([&] { return window_is(child, {1000, 800}) && e.editor.size() == WindowSize{1000, 800}; }));
}

// Some hosts embed the window and never call show() (Bitwig on Linux, by reports): the
// editor shows itself once it is in the host's window, draws and takes clicks, and hide()
// and show() still hide and show it, for them as for a host that shows it.
TEST_F(PlatformGuiHost, ShowsItselfInTheHostsWindowAndHideStopsDrawingAndShowResumes) {
    // The same checks run for a host that calls show() and for one that never does.
    for (const bool host_shows : {true, false}) {
        SCOPED_TRACE(host_shows ? "a host that calls show()" : "a host that never calls show()");
        auto e = make_editor();
        const clap_abi::clap_window_t parent = as_clap(parent_);
        ASSERT_TRUE(e->gui->create(parent.api, false));
        ASSERT_TRUE(e->gui->set_parent(&parent));
        if (host_shows) {
            ASSERT_TRUE(e->gui->show());
        }
        const TestWindow child = child_of(parent_);
        // Without show(), the child becomes visible and the editor opens on their own once the
        // window is in the parent.
        ASSERT_TRUE(eventually([&] { return driver_->visible(child) && e->editor.is_open(); }));
        ASSERT_TRUE(e->drawing());
        const auto button = e->editor.button_rect();
        driver_->click(child, button.center_x(), button.center_y());
        EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; }));

        // Three rounds of hide and show, so a second hide after a show works like the first.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(e->gui->hide());
            ASSERT_TRUE(eventually([&] { return !driver_->visible(child) && !e->editor.is_open(); }));
            const int updates = e->editor.updates();
            // Hidden for 150 ms, the editor must not run a single update.
            settle(150ms);
            EXPECT_EQ(e->editor.updates(), updates);

            ASSERT_TRUE(e->gui->show());
            EXPECT_TRUE(eventually([&] { return driver_->visible(child) && e->editor.is_open(); }));
            EXPECT_TRUE(e->drawing());
        }
        EXPECT_TRUE(e->editor.contract_kept());
        e->gui->destroy();
        // destroy removes the child even where the host never called show().
        EXPECT_TRUE(driver_->children(parent_).empty());
    }
}

TEST_F(PlatformGuiHost, ReopensManyTimesNextToAnotherEditor) {
    // A second editor in its own parent, open for the whole test.
    const TestWindow other_parent = driver_->create_parent(1000, 800);
    auto other = make_editor();
    ASSERT_TRUE(other->open(as_clap(other_parent)));
    auto e = make_editor();
    constexpr int openings = 8;
    for (int i = 0; i < openings; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(e->open(as_clap(parent_)));
        ASSERT_TRUE(e->drawing());
        EXPECT_TRUE(child_of(parent_));
        // The other editor must go on drawing during each opening and closing.
        EXPECT_TRUE(other->drawing());
        e->gui->destroy();
        EXPECT_FALSE(e->editor.is_open());
        EXPECT_TRUE(driver_->children(parent_).empty());
    }
    EXPECT_EQ(e->editor.builds(), openings) << "fonts are built into each opening's own context";
    EXPECT_TRUE(e->editor.contract_kept());
    EXPECT_TRUE(other->editor.contract_kept());
    other->gui->destroy();
}

TEST_F(PlatformGuiHost, TwoEditorsRunSideBySide) {
    TestWindow other_parent = driver_->create_parent(1000, 800);
    auto a = make_editor();
    auto b = make_editor();
    ASSERT_TRUE(a->open(as_clap(parent_)));
    ASSERT_TRUE(b->open(as_clap(other_parent)));
    ASSERT_TRUE(a->drawing());
    ASSERT_TRUE(b->drawing());

    const auto button = a->editor.button_rect();
    // a's button coordinates are used in b's window too; a click there must leave a's count at 1.
    driver_->click(child_of(parent_), button.center_x(), button.center_y());
    ASSERT_TRUE(eventually([&] { return a->editor.clicks() == 1; }));
    driver_->click(child_of(other_parent), button.center_x(), button.center_y());
    ASSERT_TRUE(eventually([&] { return b->editor.clicks() == 1; }));
    EXPECT_EQ(a->editor.clicks(), 1);

    // One closes and opens again, and resizes, while the other keeps drawing.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        a->gui->destroy();
        EXPECT_TRUE(b->drawing());
        ASSERT_TRUE(a->open(as_clap(parent_)));
        // b is resized to 950, 1000 and then 1050 wide over the rounds.
        ASSERT_TRUE(b->gui->set_size(950 + 50 * static_cast<std::uint32_t>(round), 700));
        EXPECT_TRUE(a->drawing());
        EXPECT_TRUE(b->drawing());
        // Swapping the editors and their parents alternates which one closes and which one is
        // resized in each round.
        std::swap(a, b);
        std::swap(parent_, other_parent);
    }
    EXPECT_TRUE(a->editor.contract_kept());
    EXPECT_TRUE(b->editor.contract_kept());
}

TEST_F(PlatformGuiHost, ScreenshotShowsTheEditorsDrawing) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing(5));
    const TestWindow child = child_of(parent_);
    if (!driver_->captures_while_drawing()) {
        // Hidden, it draws no more: the last frame stays whole for the capture.
        ASSERT_TRUE(e->gui->hide());
        ASSERT_TRUE(eventually([&] { return !e->editor.is_open(); }));
    }

    const auto image = driver_->capture(child);
    ASSERT_TRUE(image.has_value());
    // The capture is of the child at the editor's minimum size.
    ASSERT_EQ(image->width, FakeEditor::minimum.width);
    ASSERT_EQ(image->height, FakeEditor::minimum.height);
    // PNG output goes to the directory given by PLUGFW_GUI_TEST_OUTPUT_DIR, created when missing.
    const std::filesystem::path dir = PLUGFW_GUI_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "editor_window.png").string();
    EXPECT_TRUE(write_png(*image, path)) << path;

    EXPECT_GE(image->distinct_colours(), 10u) << "text, button and slider, not one flat colour";
    // The editor's orange rectangle (230, 120, 40), spanning (40, 220)-(440, 320).
    const std::uint32_t orange = image->pixel(240, 270);
    // The pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; each channel may
    // be off by 2.
    EXPECT_NEAR(static_cast<int>(orange >> 16), 230, 2);
    EXPECT_NEAR(static_cast<int>((orange >> 8) & 0xff), 120, 2);
    EXPECT_NEAR(static_cast<int>(orange & 0xff), 40, 2);
    const auto button = e->editor.button_rect();
    // 4 pixels inside the button's top-left corner, against (600, 600), which the click test uses
    // as a spot beside the button.
    EXPECT_NE(image->pixel(static_cast<unsigned>(button.x0) + 4, static_cast<unsigned>(button.y0) + 4),
              image->pixel(600, 600))
        << "the button stands out from the background";
}

TEST_F(PlatformGuiHost, CallsOutOfOrderFailWithoutHarm) {
    auto e = make_editor();
    const char* api = driver_->api();
    const clap_abi::clap_window_t parent = as_clap(parent_);
    // A window the driver reports as not existing, an empty TestWindow, and the real parent marked
    // with the other API.
    const clap_abi::clap_window_t missing = as_clap(driver_->missing_window());
    const clap_abi::clap_window_t none = as_clap(TestWindow{});
    clap_abi::clap_window_t other_api = parent;
    other_api.api =
        std::string_view(api) == clap_abi::window_api_x11 ? clap_abi::window_api_win32 : clap_abi::window_api_x11;

    // Before create, set_parent, show and set_size all fail.
    EXPECT_FALSE(e->gui->set_parent(&parent)) << "before create";
    EXPECT_FALSE(e->gui->show());
    EXPECT_FALSE(e->gui->set_size(1000, 700));
    ASSERT_TRUE(e->gui->create(api, false));
    EXPECT_FALSE(e->gui->create(api, false)) << "a second create";
    EXPECT_FALSE(e->gui->show()) << "before set_parent";
    EXPECT_FALSE(e->gui->set_parent(&missing)) << "a window that does not exist";
    EXPECT_FALSE(e->gui->set_parent(&none));
    EXPECT_FALSE(e->gui->set_parent(&other_api)) << "another API's window";
    // Each failed set_parent must leave no window behind in the parent.
    EXPECT_TRUE(driver_->children(parent_).empty());

    ASSERT_TRUE(e->gui->set_parent(&parent)) << "a real parent still works after the failures";
    EXPECT_FALSE(e->gui->set_scale(2.0)) << "refused while the window is open";
    EXPECT_FALSE(e->gui->set_parent(&missing)) << "moving to a window that does not exist";
    ASSERT_TRUE(e->gui->show());
    EXPECT_TRUE(e->drawing());

    // Moving to another parent.
    const TestWindow other = driver_->create_parent(1000, 800);
    const clap_abi::clap_window_t other_parent = as_clap(other);
    // Moving to another parent: the child leaves the first parent and the editor keeps drawing in
    // the second.
    ASSERT_TRUE(e->gui->set_parent(&other_parent));
    EXPECT_TRUE(eventually([&] { return driver_->children(parent_).empty() && child_of(other); }));
    EXPECT_TRUE(e->drawing());

    e->gui->destroy();
    // A second destroy does nothing, and show after destroy fails.
    e->gui->destroy();
    EXPECT_FALSE(e->gui->show());
    EXPECT_TRUE(driver_->children(other).empty());
}

TEST_F(PlatformGuiHost, ParentDestroyedUnderAnOpenEditor) {
    auto e = make_editor();
    ASSERT_TRUE(e->open(as_clap(parent_)));
    ASSERT_TRUE(e->drawing());

    // Destroying the parent takes the child with it; on Windows its GUI thread
    // must answer for that while the host's thread waits.
    const auto destroying = Clock::now();
    driver_->destroy(parent_);
    // Destroying the parent must return within 2 s while the editor is open.
    EXPECT_LT(Clock::now() - destroying, 2s);
    // Drawing has stopped once the update count holds still across 100 ms.
    ASSERT_TRUE(eventually([&] {
        const int now = e->editor.updates();
        settle(100ms);
        return e->editor.updates() == now;
    })) << "drawing stops once the window is gone";
    // Requests to the lost window must not reach the process's error handler.
    EXPECT_TRUE(e->gui->set_size(1000, 700));
    EXPECT_TRUE(e->gui->hide());
    EXPECT_TRUE(e->gui->show());

    const auto start = Clock::now();
    e->gui->destroy();
    // destroy must return within 2 s although the window is already gone.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(e->editor.is_open());

    // A new parent: the same GuiHost opens and draws again.
    const TestWindow parent = driver_->create_parent(1280, 1000);
    EXPECT_TRUE(e->open(as_clap(parent)));
    EXPECT_TRUE(e->drawing());
    EXPECT_TRUE(e->editor.contract_kept());
}

TEST_F(PlatformGuiHost, EditorMistakesAreRecoveredAndReported) {
    struct Row {
        FakeEditor::Misbehaviour misbehaviour;
        clap_abi::clap_log_severity severity;
        const char* logged;
    };
    // MissingEnd must be logged as a warning and Throws as an error, each found by a piece of its
    // message.
    const Row rows[] = {
        {FakeEditor::Misbehaviour::MissingEnd, clap_abi::log_warning, "missing End()"},
        {FakeEditor::Misbehaviour::Throws, clap_abi::log_error, "fake editor failure"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logged);
        // Cleared for each row, so the log holds only what this editor reported.
        services_.clear_calls();
        auto e = make_editor();
        ASSERT_TRUE(e->open(as_clap(parent_)));
        ASSERT_TRUE(e->drawing());
        e->editor.misbehave(row.misbehaviour);
        const auto times = e->editor.update_times().size();
        // Ten more updates while misbehaving show the frames going on.
        EXPECT_TRUE(eventually([&] { return e->editor.update_times().size() >= times + 10; })) << "frames go on";
        e->editor.misbehave(FakeEditor::Misbehaviour::Behaves);
        // The window the mistake left open lies over the button until a frame without it.
        ASSERT_TRUE(e->drawing(2));
        const auto button = e->editor.button_rect();
        driver_->click(child_of(parent_), button.center_x(), button.center_y());
        EXPECT_TRUE(eventually([&] { return e->editor.clicks() == 1; })) << "and the editor still works";
        const auto log = services_.calls().log;
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const auto& m) {
            return m.severity == row.severity && m.text.find(row.logged) != std::string::npos;
        }));
        // At most 8 log entries for the row, although the mistake repeats in every frame.
        EXPECT_LE(log.size(), 8u) << "a mistake made every frame is not reported every frame";
        e->gui->destroy();
    }
}

TEST_F(PlatformGuiHost, FailedImGuiAssertionStopsOnlyThatWindow) {
    auto healthy = make_editor();
    const TestWindow other_parent = driver_->create_parent(1000, 800);
    ASSERT_TRUE(healthy->open(as_clap(other_parent)));
    auto broken = make_editor();
    ASSERT_TRUE(broken->open(as_clap(parent_)));
    ASSERT_TRUE(broken->drawing());
    // The count before the mistake; the ExtraEnd must raise it by exactly one.
    const std::uint64_t contained = contained_failure_count();

    broken->editor.misbehave(FakeEditor::Misbehaviour::ExtraEnd);
    ASSERT_TRUE(eventually([&] { return contained_failure_count() == contained + 1; }));
    EXPECT_TRUE(healthy->drawing(5)) << "the ImGui lock was let go";
    // The broken editor's last update count; it must not change from here on.
    const int frozen = broken->editor.updates();

    const auto start = Clock::now();
    broken->gui->destroy();
    // destroy must return within 2 s even for the window whose frames stopped.
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_TRUE(eventually([&] { return driver_->children(parent_).empty(); })) << "the frozen window is taken away";
    EXPECT_EQ(broken->editor.updates(), frozen);

    // New windows open and draw, in the same process, next to the healthy one.
    auto next = make_editor();
    EXPECT_TRUE(next->open(as_clap(parent_)));
    EXPECT_TRUE(next->drawing());
    EXPECT_TRUE(healthy->drawing());
    next->gui->destroy();
    healthy->gui->destroy();
}

}  // namespace
}  // namespace plugfw::gui::testing
