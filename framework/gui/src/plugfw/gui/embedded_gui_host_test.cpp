// The clap.gui answers over a window system that only records what it is asked:
// the call order, the API and the size rules, with no window server involved.

#include "embedded_gui_host.hpp"
#include <plugfw/gui/fake_editor.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace plugfw::gui {
namespace {

using testing::FakeEditor;
using testing::FakeSetter;

// Shared by the test and every RecordingSystem and RecordingWindow it makes; a test sets the
// fields before driving the host and reads them afterwards, even after the host is gone.
struct WindowLog {
    bool available = true;  // connect() finds a window system
    bool parent_accepted = true;
    std::optional<double> density;         // the screen's, as the window system reports it
    std::optional<double> parent_density;  // the host's window's, where the window system knows it
    int windows = 0;                       // alive
    // Each attach, show, hide and resize the window receives, in order, as the strings tests
    // compare verbatim.
    std::vector<std::string> calls;
};

// Counts itself in WindowLog::windows from construction to destruction, so a test can see whether
// the host still holds a window.
class RecordingWindow final : public NativeWindow {
public:
    explicit RecordingWindow(WindowLog& log) : log_(log) { ++log_.windows; }
    ~RecordingWindow() override { --log_.windows; }
    bool attach(const clap_abi::clap_window_t&) override {
        log_.calls.push_back("attach");
        // Once a parent was accepted the window stays attached, even if a later attach is refused.
        attached_ = attached_ || log_.parent_accepted;
        return log_.parent_accepted;
    }
    bool attached() const override { return attached_; }
    // Both densities are whatever the test put in the log; the parent handle is not read.
    std::optional<double> display_scale() const override { return log_.density; }
    std::optional<double> parent_scale(const clap_abi::clap_window_t&) const override { return log_.parent_density; }
    void set_visible(bool visible) override { log_.calls.push_back(visible ? "show" : "hide"); }
    void resize(WindowSize size) override {
        log_.calls.push_back("resize " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }

private:
    WindowLog& log_;
    bool attached_ = false;
};

// Reports X11 as its API for every call; connect() returning nullptr when the log says no window
// system is how a failed create is produced.
class RecordingSystem final : public WindowSystem {
public:
    // `core`, if given, learns the core the GUI host connects with.
    explicit RecordingSystem(WindowLog& log, EditorWindowCore** core = nullptr) : log_(log), core_(core) {}
    const char* api() const override { return clap_abi::window_api_x11; }
    std::unique_ptr<NativeWindow> connect(EditorWindowCore& core) override {
        if (!log_.available) return nullptr;
        // Lets a test reach the core the host connected with and check follows_screen() after
        // set_parent.
        if (core_) *core_ = &core;
        return std::make_unique<RecordingWindow>(log_);
    }

private:
    WindowLog& log_;
    EditorWindowCore** core_;
};

// host_ is declared last, so it is destroyed first, while log_, editor_ and setter_, which its
// window and core use, still exist.
class EmbeddedGuiHostTest : public ::testing::Test {
protected:
    // Passed as the parent handle; RecordingWindow never reads it.
    static constexpr clap_abi::clap_xwnd some_window = 0x400001;

    bool set_parent(const char* api = clap_abi::window_api_x11) {
        clap_abi::clap_window_t window{};
        window.api = api;
        window.x11 = some_window;
        return host_.set_parent(&window);
    }

    WindowLog log_;
    FakeEditor editor_;
    FakeSetter setter_;
    // No CLAP host or host gui is given here, so this host has nobody to send resize requests to;
    // the density test builds a host with them.
    EmbeddedGuiHost host_{GuiHostContext{nullptr, nullptr, &editor_, &setter_},
                          std::make_unique<RecordingSystem>(log_)};
};

// Only "x11" embedded is offered: the match is case-sensitive, floating is refused, and an empty
// or null api is answered false.
TEST_F(EmbeddedGuiHostTest, OffersEmbeddedX11Only) {
    struct Row {
        const char* api;
        bool floating;
        bool supported;
    };
    const Row rows[] = {
        {"x11", false, true},    {"x11", true, false},    {"X11", false, false}, {"wayland", false, false},
        {"win32", false, false}, {"cocoa", false, false}, {"", false, false},    {nullptr, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(host_.is_api_supported(row.api, row.floating), row.supported)
            << (row.api ? row.api : "(null)") << (row.floating ? " floating" : " embedded");
    }

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(host_.get_preferred_api(&api, &floating));
    // Compares pointers, so get_preferred_api must hand out the clap_abi constant itself.
    EXPECT_EQ(api, clap_abi::window_api_x11) << "hosts may compare the pointer";
    EXPECT_FALSE(floating);
    EXPECT_FALSE(host_.get_preferred_api(nullptr, &floating));
    EXPECT_FALSE(host_.get_preferred_api(&api, nullptr));

    EXPECT_TRUE(host_.can_resize());
    clap_abi::clap_gui_resize_hints_t hints{};
    // Set beforehand so the test proves get_resize_hints writes false into it rather than leaving
    // it.
    hints.preserve_aspect_ratio = true;
    ASSERT_TRUE(host_.get_resize_hints(&hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    EXPECT_FALSE(host_.get_resize_hints(nullptr));
    // With a null window set_transient answers false.
    EXPECT_FALSE(host_.set_transient(nullptr));
}

// One value per host call the order test can make; the floating, Win32 and Wayland variants carry
// an argument the host must refuse.
enum class Call {
    Create,
    CreateFloating,
    CreateWin32,
    Destroy,
    SetParent,
    SetParentWayland,
    Show,
    Hide,
    SetSize,
    GetSize
};

// Names a step for SCOPED_TRACE; the return after the switch covers a value outside the enum,
// which has no default case.
const char* name_of(Call call) {
    switch (call) {
        case Call::Create: return "create";
        case Call::CreateFloating: return "create floating";
        case Call::CreateWin32: return "create win32";
        case Call::Destroy: return "destroy";
        case Call::SetParent: return "set_parent";
        case Call::SetParentWayland: return "set_parent wayland";
        case Call::Show: return "show";
        case Call::Hide: return "hide";
        case Call::SetSize: return "set_size";
        case Call::GetSize: return "get_size";
    }
    return "?";
}

// Each case runs on its own log, editor and host, so one case's window or scale cannot carry into
// the next.
TEST_F(EmbeddedGuiHostTest, CallsOutOfOrderFailOrDoNothing) {
    struct Step {
        Call call;
        // result starts true for every step, so a destroy step only has to list true.
        bool result;  // ignored for destroy
    };
    struct Case {
        const char* name;
        bool window_system;
        std::vector<Step> steps;
        // Windows alive at the end while the host still exists, e.g. 1 after "a second create":
        // the second create fails and leaves the first window in place.
        int windows_after;
    };
    const Case cases[] = {
        {"the order CLAP prescribes",
         true,
         {{Call::Create, true},
          {Call::GetSize, true},
          {Call::SetSize, true},
          {Call::SetParent, true},
          {Call::Show, true},
          {Call::Hide, true},
          {Call::Destroy, true}},
         0},
        {"show and hide before set_parent", true, {{Call::Create, true}, {Call::Show, false}, {Call::Hide, false}}, 1},
        {"set_parent, show, set_size and get_size before create",
         true,
         {{Call::SetParent, false}, {Call::Show, false}, {Call::SetSize, false}, {Call::GetSize, false}},
         0},
        {"a second create", true, {{Call::Create, true}, {Call::Create, false}}, 1},
        {"floating and foreign windows",
         true,
         {{Call::CreateFloating, false},
          {Call::CreateWin32, false},
          {Call::Create, true},
          {Call::SetParentWayland, false}},
         1},
        {"destroy twice, then create again",
         true,
         {{Call::Create, true}, {Call::Destroy, true}, {Call::Destroy, true}, {Call::Create, true}},
         1},
        {"everything after destroy",
         true,
         {{Call::Create, true},
          {Call::SetParent, true},
          {Call::Destroy, true},
          {Call::Show, false},
          {Call::SetSize, false},
          {Call::SetParent, false},
          {Call::GetSize, false}},
         0},
        {"no window system: the plug-in goes on without a window",
         false,
         {{Call::Create, false}, {Call::SetParent, false}, {Call::Show, false}, {Call::Destroy, true}},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowLog log;
        // With no window system connect() returns nullptr, so create fails, and set_parent and
        // show fail with it, while destroy still does nothing harmful.
        log.available = c.window_system;
        FakeEditor editor;
        FakeSetter setter;
        {
            EmbeddedGuiHost host(GuiHostContext{nullptr, nullptr, &editor, &setter},
                                 std::make_unique<RecordingSystem>(log));
            for (const Step& step : c.steps) {
                SCOPED_TRACE(name_of(step.call));
                clap_abi::clap_window_t window{};
                // Only the SetParentWayland step passes a foreign API; set_parent must refuse it
                // even though the window exists.
                window.api =
                    step.call == Call::SetParentWayland ? clap_abi::window_api_wayland : clap_abi::window_api_x11;
                window.x11 = some_window;
                std::uint32_t w = 0;
                std::uint32_t h = 0;
                bool result = true;
                switch (step.call) {
                    case Call::Create: result = host.create(clap_abi::window_api_x11, false); break;
                    case Call::CreateFloating: result = host.create(clap_abi::window_api_x11, true); break;
                    case Call::CreateWin32: result = host.create(clap_abi::window_api_win32, false); break;
                    case Call::Destroy: host.destroy(); break;
                    case Call::SetParent:
                    case Call::SetParentWayland: result = host.set_parent(&window); break;
                    case Call::Show: result = host.show(); break;
                    case Call::Hide: result = host.hide(); break;
                    // 1000 x 700 is above the 900 x 676 minimum, so only the call order decides
                    // the result.
                    case Call::SetSize: result = host.set_size(1000, 700); break;
                    case Call::GetSize: result = host.get_size(&w, &h); break;
                }
                EXPECT_EQ(result, step.result);
            }
            // Checked inside the block, before the host's destructor runs.
            EXPECT_EQ(log.windows, c.windows_after);
        }
        EXPECT_EQ(log.windows, 0) << "the GUI host's end takes its window along";
    }
    // The fixture's host never had create called, and a null parent is refused.
    EXPECT_FALSE(host_.set_parent(nullptr));
}

// Each axis is raised to the 900 x 676 minimum and capped at 16384 on its own, e.g. 100 x 5000
// becomes 900 x 5000 and 20000 x 300 becomes 16384 x 676.
TEST_F(EmbeddedGuiHostTest, AdjustRaisesToTheMinimumAndCapsAtTheWindowSystemLimit) {
    constexpr std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    struct Row {
        WindowSize proposed, adjusted;
    };
    const Row rows[] = {
        {{0, 0}, {900, 676}},
        {{1, 1}, {900, 676}},
        {{899, 677}, {900, 677}},
        {{900, 676}, {900, 676}},
        {{1200, 800}, {1200, 800}},
        {{100, 5000}, {900, 5000}},
        {{16384, 16384}, {16384, 16384}},
        {{huge, huge}, {16384, 16384}},
        {{20000, 300}, {16384, 676}},
    };
    for (const Row& row : rows) {
        std::uint32_t w = row.proposed.width;
        std::uint32_t h = row.proposed.height;
        ASSERT_TRUE(host_.adjust_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.adjusted) << row.proposed.width << "x" << row.proposed.height;
    }
    std::uint32_t w = 0;
    // A null pointer for either axis makes adjust_size fail.
    EXPECT_FALSE(host_.adjust_size(&w, nullptr));
    EXPECT_FALSE(host_.adjust_size(nullptr, &w));
}

TEST_F(EmbeddedGuiHostTest, SizesBeforeAndAfterTheWindowExists) {
    ASSERT_TRUE(host_.create(clap_abi::window_api_x11, false));
    std::uint32_t w = 0;
    std::uint32_t h = 0;

    // An editor restored from an old project may carry a size below today's minimum.
    editor_.set_size({300, 200});
    // get_size raises the editor's stored 300 x 200 to the 900 x 676 minimum.
    ASSERT_TRUE(host_.get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{900, 676}));

    // No window yet: the editor takes the size at once.
    ASSERT_TRUE(host_.set_size(1000, 10));
    // The height of 10 is raised to the 676 minimum before the editor stores it.
    EXPECT_EQ(editor_.size(), (WindowSize{1000, 676}));
    ASSERT_TRUE(host_.get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1000, 676}));
    // create made a window, but nothing reaches it before set_parent.
    EXPECT_TRUE(log_.calls.empty());

    // With a window the size travels to its GUI thread (which this window system
    // never runs); until it arrives the host hears the size it set.
    ASSERT_TRUE(set_parent());
    ASSERT_TRUE(host_.set_size(1300, 900));
    // The size goes to the window as a resize call.
    EXPECT_EQ(log_.calls.back(), "resize 1300x900");
    // The editor still holds 1000 x 676 because the recording window never runs its GUI thread.
    EXPECT_EQ(editor_.size(), (WindowSize{1000, 676}));
    ASSERT_TRUE(host_.get_size(&w, &h));
    // get_size answers the size just set, not the editor's older one.
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1300, 900}));

    EXPECT_FALSE(host_.get_size(nullptr, &h));
}

// Zero, negative, NaN and infinite scales are refused; the last accepted one, 1.0, stands, and
// with no screen density reported scale() is 1.0.
TEST_F(EmbeddedGuiHostTest, ScaleIsKeptForTheNextWindowAndRefusedWhileOneIsOpen) {
    struct Row {
        double scale;
        bool accepted;
    };
    const Row values[] = {
        {2.0, true}, {1.0, true}, {0.0, false}, {-1.0, false}, {std::nan(""), false}, {INFINITY, false},
    };
    for (const Row& row : values) EXPECT_EQ(host_.set_scale(row.scale), row.accepted) << row.scale;
    EXPECT_EQ(host_.scale(), 1.0);

    ASSERT_TRUE(host_.create(clap_abi::window_api_x11, false));
    // create has made a window, yet a scale is still accepted; only set_parent opens the window in
    // the sense that refuses one.
    EXPECT_TRUE(host_.set_scale(1.5)) << "between create and set_parent, as CLAP orders it";
    ASSERT_TRUE(set_parent());
    EXPECT_FALSE(host_.set_scale(2.0));
    EXPECT_EQ(host_.scale(), 1.5);
    host_.destroy();
    // After destroy a new scale is accepted and kept for the next opening.
    EXPECT_TRUE(host_.set_scale(2.0));
    EXPECT_EQ(host_.scale(), 2.0);
}

// The scale of an opening: the host's, else the screen's density, else 1, kept
// within 1 ... 4; the host hears every size in pixels at that scale.
TEST_F(EmbeddedGuiHostTest, ScaleComesFromTheHostElseTheScreenAndSizesAreItsPixels) {
    struct Row {
        const char* name;
        std::optional<double> host;     // set_scale before set_parent, accepted
        std::optional<double> density;  // Xft.dpi / 96
        double scale;
        WindowSize size;  // get_size of the 900 x 676 editor
    };
    // Sizes are the 900 x 676 minimum times the scale, e.g. 1.25 gives 1125 x 845, and the host's
    // 8 is capped to 4, giving 3600 x 2704.
    const Row rows[] = {
        {"neither", std::nullopt, std::nullopt, 1.0, {900, 676}},
        {"Xft.dpi 192", std::nullopt, 2.0, 2.0, {1800, 1352}},
        {"Xft.dpi 120", std::nullopt, 1.25, 1.25, {1125, 845}},
        {"the host's 1.5 over Xft.dpi 192", 1.5, 2.0, 1.5, {1350, 1014}},
        {"the host's 1 over Xft.dpi 192", 1.0, 2.0, 1.0, {900, 676}},
        {"Xft.dpi 72: never below 1", std::nullopt, 0.75, 1.0, {900, 676}},
        {"the host's 0.5: never below 1", 0.5, std::nullopt, 1.0, {900, 676}},
        {"the host's 8: never above 4", 8.0, std::nullopt, 4.0, {3600, 2704}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowLog log;
        log.density = row.density;
        FakeEditor editor;
        FakeSetter setter;
        // A fresh host per row, since an accepted scale is kept across openings.
        EmbeddedGuiHost host(GuiHostContext{nullptr, nullptr, &editor, &setter},
                             std::make_unique<RecordingSystem>(log));
        // create reads the screen density first; a host scale set afterwards replaces it.
        ASSERT_TRUE(host.create(clap_abi::window_api_x11, false));
        if (row.host) {
            EXPECT_TRUE(host.set_scale(*row.host));
        }
        EXPECT_DOUBLE_EQ(host.scale(), row.scale);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        ASSERT_TRUE(host.get_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.size);
        EXPECT_EQ(editor.size(), FakeEditor::minimum) << "the editor's own size stays logical";
    }
}

TEST_F(EmbeddedGuiHostTest, AtAScaleSizesTravelInPixelsAndTheEditorKeepsLogicalOnes) {
    constexpr std::uint32_t huge = std::numeric_limits<std::uint32_t>::max();
    struct Row {
        double scale;
        WindowSize proposed, adjusted;
    };
    // A logical size is whole pixels, so a size in pixels is the nearest that one makes.
    const Row rows[] = {
        {2.0, {100, 100}, {1800, 1352}},   {2.0, {1800, 1352}, {1800, 1352}},   {2.0, {2400, 1600}, {2400, 1600}},
        {2.0, {2001, 1599}, {2002, 1600}}, {2.0, {huge, huge}, {16384, 16384}}, {1.5, {1351, 1015}, {1352, 1016}},
        {1.5, {1500, 1200}, {1500, 1200}}, {1.5, {huge, 10}, {16383, 1014}},
    };
    // The fixture host has no window here, so each row's set_scale is accepted and replaces the
    // last.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.scale) + ": " + std::to_string(row.proposed.width) + "x" +
                     std::to_string(row.proposed.height));
        ASSERT_TRUE(host_.set_scale(row.scale));
        std::uint32_t w = row.proposed.width;
        std::uint32_t h = row.proposed.height;
        ASSERT_TRUE(host_.adjust_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.adjusted);
        // Adjusting the adjusted size again must change nothing.
        std::uint32_t again_w = w;
        std::uint32_t again_h = h;
        ASSERT_TRUE(host_.adjust_size(&again_w, &again_h));
        EXPECT_EQ((WindowSize{again_w, again_h}), row.adjusted) << "an adjusted size stays as it is";
    }

    ASSERT_TRUE(host_.set_scale(2.0));
    ASSERT_TRUE(host_.create(clap_abi::window_api_x11, false));
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    // No window is attached yet, so the editor stores 2400 x 1600 at scale 2 as logical 1200 x
    // 800.
    ASSERT_TRUE(host_.set_size(2400, 1600));
    EXPECT_EQ(editor_.size(), (WindowSize{1200, 800})) << "saved as the logical size";
    ASSERT_TRUE(host_.get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{2400, 1600}));

    ASSERT_TRUE(set_parent());
    // 1401 / 2 is 700.5, so the logical height is 701 and the window gets 1402.
    ASSERT_TRUE(host_.set_size(2000, 1401));
    EXPECT_EQ(log_.calls.back(), "resize 2000x1402") << "the window takes the pixels of a logical size";
    ASSERT_TRUE(host_.get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{2000, 1402}));

    // Refused while the window is open: the scale and every size stay as they are.
    EXPECT_FALSE(host_.set_scale(1.0));
    EXPECT_DOUBLE_EQ(host_.scale(), 2.0);
    ASSERT_TRUE(host_.get_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{2000, 1402}));
    // adjust_size still works at the kept scale 2: 100 x 100 is raised to 900 x 676, which is 1800
    // x 1352.
    w = 100;
    h = 100;
    ASSERT_TRUE(host_.adjust_size(&w, &h));
    EXPECT_EQ((WindowSize{w, h}), (WindowSize{1800, 1352}));
}

// A host that never calls show() (Bitwig on Linux, by reports) still gets a window that
// shows: set_parent shows it, and hide and show work after that as before.
TEST_F(EmbeddedGuiHostTest, SetParentShowsTheWindowAndHideAndShowStillApply) {
    ASSERT_TRUE(host_.create(clap_abi::window_api_x11, false));
    ASSERT_TRUE(set_parent());
    // set_parent attaches and then shows, with no show() from the host.
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"attach", "show"}));
    ASSERT_TRUE(host_.hide());
    ASSERT_TRUE(host_.show());
    ASSERT_TRUE(set_parent()) << "a second parent";
    EXPECT_EQ(log_.calls, (std::vector<std::string>{"attach", "show", "hide", "show", "attach"}))
        << "moved to another parent, the window keeps whether it is shown";
}

// A host's clap.gui that records its resize requests.
struct ResizeRequests {
    std::vector<WindowSize> sizes;

    // Finds the ResizeRequests a callback belongs to through host_data.
    static ResizeRequests& of(const clap_abi::clap_host_t* host) {
        return *static_cast<ResizeRequests*>(host->host_data);
    }
    // host_data is this, so a ResizeRequests must stay where it was built: a copy would still send
    // its requests to the original.
    clap_abi::clap_host_t host{clap_abi::version, this, "test", "", "", "", nullptr, nullptr, nullptr, nullptr};
    // In CLAP's order for clap_host_gui_t only the second member, request_resize, is filled; the
    // other callbacks are null.
    clap_abi::clap_host_gui_t gui{nullptr,
                                  [](const clap_abi::clap_host_t* h, std::uint32_t width, std::uint32_t height) {
                                      of(h).sizes.push_back({width, height});
                                      return true;
                                  },
                                  nullptr, nullptr, nullptr};
};

// Without a scale from the host, the density of the host's window, where the window system
// knows it (Windows), decides at set_parent: the host sized its window for what get_size
// said at the screen's density, so it is asked for the new size. A host's scale comes
// first, and a window system that knows no window's density leaves the screen's.
TEST_F(EmbeddedGuiHostTest, TheHostsWindowsDensityDecidesAtSetParentUnlessTheHostSetAScale) {
    struct Row {
        const char* name;
        std::optional<double> host;
        std::optional<double> density;
        std::optional<double> parent_density;
        double scale;
        WindowSize size;                // get_size after set_parent
        std::vector<WindowSize> asked;  // the host's resize requests
        bool follows;                   // follows the screen while open
    };
    // E.g. a screen at 1.0 makes get_size after create answer 900 x 676; a parent at 2.0 moves the
    // scale to 2, so the host is asked once for 1800 x 1352. Equal densities ask for nothing, and
    // a host scale turns off following the screen.
    const Row rows[] = {
        {"a system-aware host on a 96-dpi screen, its window at 192",
         std::nullopt,
         1.0,
         2.0,
         2.0,
         {1800, 1352},
         {{1800, 1352}},
         true},
        {"the same density: nothing to ask", std::nullopt, 1.5, 1.5, 1.5, {1350, 1014}, {}, true},
        {"a window unaware of DPI (96) on a 144-dpi screen",
         std::nullopt,
         1.5,
         1.0,
         1.0,
         {900, 676},
         {{900, 676}},
         true},
        {"no window density known: the screen's", std::nullopt, 2.0, std::nullopt, 2.0, {1800, 1352}, {}, true},
        {"the host's scale over the window's density", 1.0, 2.0, 2.0, 1.0, {900, 676}, {}, false},
        {"the host's 1.5 over the window's 2", 1.5, std::nullopt, 2.0, 1.5, {1350, 1014}, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WindowLog log;
        log.density = row.density;
        log.parent_density = row.parent_density;
        FakeEditor editor;
        FakeSetter setter;
        // Declared before the host, so it outlives the host and any request the host sends.
        ResizeRequests requests;
        EditorWindowCore* core = nullptr;
        EmbeddedGuiHost host(GuiHostContext{&requests.host, &requests.gui, &editor, &setter},
                             std::make_unique<RecordingSystem>(log, &core));
        ASSERT_TRUE(host.create(clap_abi::window_api_x11, false));
        if (row.host) {
            ASSERT_TRUE(host.set_scale(*row.host));
        }
        clap_abi::clap_window_t window{};
        window.api = clap_abi::window_api_x11;
        window.x11 = some_window;
        ASSERT_TRUE(host.set_parent(&window));
        EXPECT_DOUBLE_EQ(host.scale(), row.scale);
        std::uint32_t w = 0;
        std::uint32_t h = 0;
        ASSERT_TRUE(host.get_size(&w, &h));
        EXPECT_EQ((WindowSize{w, h}), row.size);
        EXPECT_EQ(requests.sizes, row.asked);
        ASSERT_NE(core, nullptr);
        EXPECT_EQ(core->follows_screen(), row.follows);
        EXPECT_EQ(editor.size(), FakeEditor::minimum) << "the editor's own size stays logical";
    }
}

// A refused parent leaves the window unattached: show fails, and a scale is still accepted because
// no window is open.
TEST_F(EmbeddedGuiHostTest, RefusedParentLeavesTheWindowUnattached) {
    log_.parent_accepted = false;
    ASSERT_TRUE(host_.create(clap_abi::window_api_x11, false));
    EXPECT_FALSE(set_parent());
    EXPECT_FALSE(host_.show());
    EXPECT_TRUE(host_.set_scale(2.0));
    log_.parent_accepted = true;
    // A later accepted set_parent attaches it, and show works from then on.
    EXPECT_TRUE(set_parent());
    EXPECT_TRUE(host_.show());
}

}  // namespace
}  // namespace plugfw::gui
