// Tarvo's editor as a host meets it: the built Tarvo.clap loaded over the ABI by the
// project's host library, its clap.gui driven from the test's thread, its window embedded
// in a parent window on a private Xvfb, and the user's mouse played with XSendEvent.
//
// Where to click is not measured from pixels: the same editor code, run headless in this
// process with the layout probe at the window's size, says where each control lies. Both
// copies draw the same default state at 980 x 716, so their layouts agree; should they
// ever drift apart, the clicks land beside their targets and the gesture checks fail.

// GoogleTest first: X11's None macro would break its templates.
#include <gtest/gtest.h>

#include "plugin_instance.hpp"
#include "plugin_library.hpp"

#include "lib/tarvo_editor.hpp"
#include "testing/imgui_harness.hpp"

#include <clap_abi/clap.hpp>
#include <lib/layout_probe.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

// X11 last: its macros (None, Status, Bool) would otherwise leak into the headers above.
#include <clapfw/gui/testing/x11_test_display.hpp>
#include <clapfw/gui/testing/xvfb_server.hpp>

namespace {

using namespace std::chrono_literals;
using clapfw::gui::testing::Image;
using clapfw::gui::testing::TestDisplay;
using clapfw::gui::testing::XvfbServer;
using Clock = std::chrono::steady_clock;

constexpr const char* PLUGIN_ID = "com.github.kelvane.tarvo";
constexpr double SAMPLE_RATE = 48000.0;
constexpr std::uint32_t BLOCK = 512;

clap_abi::clap_id param_id(std::string_view id) {
    std::uint32_t h = 0;
    for (const char c : id) h = h * 31u + static_cast<unsigned char>(c);
    return h & 0x7fffffffu;
}

const clap_abi::clap_id SOURCE = param_id("source");
const clap_abi::clap_id DEPTH = param_id("depth");
constexpr double SOURCE_MIDI = 1.0;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::unique_ptr<host::PluginInstance> create_instance() {
    static const auto library = host::PluginLibrary::load(TARVO_CLAP_PATH);
    if (!library) {
        ADD_FAILURE() << library.error();
        return nullptr;
    }
    auto instance = host::PluginInstance::create(*library, PLUGIN_ID);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

// --- where the editor draws its controls -------------------------------------------------

struct Point {
    int x = 0;
    int y = 0;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Layout {
    Point midi;   // the "MIDI" label of PITCH FROM
    Point depth;  // the Depth knob
    Box readouts; // the read-out card, left of the graph
};

class DiscardingSetter final : public clapfw::ParamSetter {
public:
    void begin_gesture(const clapfw::Param&) override {}
    void set_normalized(clapfw::Param&, float) override {}
    void end_gesture(const clapfw::Param&) override {}
};

Point centre_of(const ui::LayoutProbe& probe, std::string_view key) {
    const auto rect = probe.find(key);
    if (!rect) {
        ADD_FAILURE() << "the editor drew no '" << key << "'";
        return {};
    }
    const ImVec2 c = rect->centre();
    return {static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))};
}

// The layout of a new instance's editor at its default size, from a headless run of the
// same editor code in this process.
const Layout& default_layout() {
    static const Layout layout = [] {
        const clapfw::WindowSize size = tarvo::TarvoEditor::DEFAULT_SIZE;
        tarvo::TarvoEditor editor(std::make_shared<tarvo::TarvoParams>(), std::make_shared<tarvo::StatusQueue>());
        ui::testing::ImGuiHarness harness(ImVec2(static_cast<float>(size.width), static_cast<float>(size.height)));
        ui::LayoutProbe probe;
        DiscardingSetter setter;
        editor.build();
        harness.hide_mouse();
        // The first frame sizes windows and items; the second lays them out as every later one does.
        for (int i = 0; i < 2; ++i) {
            probe.clear();
            harness.frame([&] { editor.update(setter); });
        }
        Layout l;
        l.midi = centre_of(probe, "source:MIDI");
        l.depth = centre_of(probe, "knob:Depth");
        if (const auto graph = probe.find("graph")) {
            l.readouts = {0, static_cast<int>(graph->min.y), static_cast<int>(graph->min.x) - 8,
                          static_cast<int>(graph->max.y)};
        } else {
            ADD_FAILURE() << "the editor drew no graph";
        }
        return l;
    }();
    return layout;
}

// --- the parameter events a plug-in sends back -------------------------------------------

struct ParamEvent {
    enum class Kind { Begin, Value, End } kind;
    clap_abi::clap_id param;
    double value = 0.0;
};

std::vector<ParamEvent> param_events(const std::vector<host::Event>& events) {
    std::vector<ParamEvent> out;
    for (const host::Event& e : events) {
        if (e.is_core(clap_abi::event_param_value)) {
            const auto* v = e.as<clap_abi::clap_event_param_value_t>();
            if (v) out.push_back({ParamEvent::Kind::Value, v->param_id, v->value});
        } else if (e.is_core(clap_abi::event_param_gesture_begin) || e.is_core(clap_abi::event_param_gesture_end)) {
            const auto* g = e.as<clap_abi::clap_event_param_gesture_t>();
            const auto kind =
                e.type() == clap_abi::event_param_gesture_begin ? ParamEvent::Kind::Begin : ParamEvent::Kind::End;
            if (g) out.push_back({kind, g->param_id, 0.0});
        } else {
            ADD_FAILURE() << "an unexpected output event of type " << e.type();
        }
    }
    return out;
}

// "begin source, value source 1, end source": one line that a failure prints whole.
std::string describe(const std::vector<ParamEvent>& events) {
    const std::map<clap_abi::clap_id, std::string> names = {{SOURCE, "source"}, {DEPTH, "depth"}};
    std::string text;
    for (const ParamEvent& e : events) {
        if (!text.empty()) text += ", ";
        text += e.kind == ParamEvent::Kind::Begin ? "begin " : e.kind == ParamEvent::Kind::End ? "end " : "value ";
        const auto name = names.find(e.param);
        text += name != names.end() ? name->second : std::to_string(e.param);
        if (e.kind == ParamEvent::Kind::Value) {
            char value[32];
            std::snprintf(value, sizeof value, " %g", e.value);
            text += value;
        }
    }
    return text;
}

std::vector<ParamEvent> flush(host::PluginInstance& p) {
    auto events = p.flush_params({});
    if (!events) {
        ADD_FAILURE() << events.error();
        return {};
    }
    return param_events(*events);
}

bool ends_a_gesture(const std::vector<ParamEvent>& events) {
    return !events.empty() && events.back().kind == ParamEvent::Kind::End;
}

// --- audio -------------------------------------------------------------------------------

// A 55 Hz sine (A1), stereo, block after block.
class ToneSource {
public:
    host::ProcessBlock next(std::span<const host::Event> events = {}) {
        for (std::uint32_t i = 0; i < BLOCK; ++i) {
            const double t = static_cast<double>(frame_ + i) / SAMPLE_RATE;
            left_[i] = right_[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 55.0 * t));
        }
        frame_ += BLOCK;
        host::ProcessBlock block;
        block.frames = BLOCK;
        block.inputs = {{std::span<const float>(left_), std::span<const float>(right_)}};
        block.outputs = {{std::span<float>(out_left_), std::span<float>(out_right_)}};
        block.transport = transport_;
        block.events = events;
        transport_.song_pos_beats += BLOCK * transport_.tempo / 60.0 / SAMPLE_RATE;
        return block;
    }
    bool output_finite() const {
        return std::all_of(out_left_.begin(), out_left_.end(), [](float s) { return std::isfinite(s); }) &&
               std::all_of(out_right_.begin(), out_right_.end(), [](float s) { return std::isfinite(s); });
    }
    float output_peak() const {
        float peak = 0.0f;
        for (std::size_t i = 0; i < BLOCK; ++i)
            peak = std::max({peak, std::fabs(out_left_[i]), std::fabs(out_right_[i])});
        return peak;
    }

private:
    std::uint64_t frame_ = 0;
    host::Transport transport_{.tempo = 120.0};
    std::vector<float> left_ = std::vector<float>(BLOCK);
    std::vector<float> right_ = std::vector<float>(BLOCK);
    std::vector<float> out_left_ = std::vector<float>(BLOCK);
    std::vector<float> out_right_ = std::vector<float>(BLOCK);
};

// Processes one block and returns its parameter events; fails the test on a process error
// or on samples that are not numbers.
std::vector<ParamEvent> process(host::PluginInstance& p, ToneSource& tone, std::span<const host::Event> events = {}) {
    const auto result = p.process(tone.next(events));
    if (!result) {
        ADD_FAILURE() << result.error();
        return {};
    }
    EXPECT_NE(result->status, clap_abi::process_error);
    EXPECT_TRUE(tone.output_finite());
    return param_events(result->output_events);
}

// --- images ------------------------------------------------------------------------------

bool same_pixels(const Image& a, const Image& b, Box box) {
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (a.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) !=
                b.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)))
                return false;
    return true;
}

std::size_t distinct_colours(const Image& image, Box box) {
    std::set<std::uint32_t> colours;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            colours.insert(image.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    return colours.size();
}

std::filesystem::path output_dir() { return TARVO_GUI_TEST_OUTPUT_DIR; }

// --- the fixture: the host's side of the window --------------------------------------------

class TarvoEditorThroughClap : public ::testing::Test {
protected:
    void SetUp() override {
        const XvfbServer& xvfb = XvfbServer::instance();
        if (!xvfb.running()) GTEST_SKIP() << "no private X server for the editor: " << xvfb.failure();
        display_ = std::make_unique<TestDisplay>();
        ASSERT_TRUE(display_->ok());
        // Xvfb starts its pointer mid-screen, where it would hover a knob of the editor
        // (and change the help line): it waits in the corner below the parent instead, so
        // that only the test's own events reach the editor.
        Display* x = display_->get();
        XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, DisplayWidth(x, DefaultScreen(x)) - 1,
                     DisplayHeight(x, DefaultScreen(x)) - 1);
        parent_ = display_->create_parent(1280, 1000);
        escaped_before_ = TestDisplay::escaped_errors();
        (void)default_layout();
    }

    void TearDown() override {
        if (!display_) return;
        EXPECT_EQ(TestDisplay::escaped_errors(), escaped_before_)
            << "X errors of the editor's connection reached the process's handler";
    }

    // The editor's window: the only child of the parent, once there is one.
    ::Window editor_window() {
        ::Window child = None;
        eventually([&] {
            const auto children = display_->children(parent_);
            child = children.size() == 1 ? children.front() : None;
            return child != None;
        });
        return child;
    }

    bool window_is(::Window window, host::GuiSize size) {
        const auto g = display_->geometry(window);
        return g && g->width == size.width && g->height == size.height;
    }

    // What a host does to show an editor: create, embed in its window, show.
    void open(host::PluginInstance& p) {
        const auto created = p.gui_create(clap_abi::window_api_x11, false);
        ASSERT_TRUE(created.has_value()) << created.error();
        const auto parented = p.gui_set_parent_x11(parent_);
        ASSERT_TRUE(parented.has_value()) << parented.error();
        const auto shown = p.gui_show();
        ASSERT_TRUE(shown.has_value()) << shown.error();
        ASSERT_TRUE(drawing()) << "the editor's window appears and draws";
    }

    // The window is viewable and shows more than one flat colour: frames are being drawn.
    bool drawing() {
        const ::Window child = editor_window();
        if (child == None) return false;
        return eventually([&] {
            const auto image = display_->capture(child);
            return image && image->distinct_colours() > 20;
        });
    }

    // Clicks at `at` and waits until the plug-in holds `value` for `param`: the GUI thread
    // has run the click's frame and queued its edits.
    void click_and_wait(Point at, clap_abi::clap_id param, double value, host::PluginInstance& p) {
        const ::Window child = editor_window();
        ASSERT_NE(child, None);
        display_->click(child, at.x, at.y);
        ASSERT_TRUE(eventually([&] { return p.param_value(param).value_or(-1.0) == value; }))
            << "the click at " << at.x << "," << at.y << " changed nothing";
    }

    std::unique_ptr<TestDisplay> display_;
    ::Window parent_ = None;
    int escaped_before_ = 0;
};

TEST_F(TarvoEditorThroughClap, NegotiatesOpensAndTurnsAClickAndADragIntoGestures) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->has_gui());

    EXPECT_TRUE(p->gui_is_api_supported(clap_abi::window_api_x11, false));
    EXPECT_FALSE(p->gui_is_api_supported(clap_abi::window_api_x11, true)) << "embedded only";
    EXPECT_FALSE(p->gui_is_api_supported(clap_abi::window_api_win32, false));
    const auto preferred = p->gui_preferred_api();
    ASSERT_TRUE(preferred.has_value()) << preferred.error();
    EXPECT_EQ(preferred->api, "x11");
    EXPECT_FALSE(preferred->is_floating);

    ASSERT_TRUE(p->gui_create(clap_abi::window_api_x11, false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "a new instance's size";
    EXPECT_TRUE(p->gui_can_resize());
    EXPECT_EQ(p->gui_adjust_size({100, 100}).value_or(host::GuiSize{}), (host::GuiSize{900, 676}))
        << "rounded up to the minimum";
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "adjust_size applies nothing";

    ASSERT_TRUE(p->gui_set_parent_x11(parent_).has_value());
    const ::Window child = editor_window();
    ASSERT_NE(child, None);
    EXPECT_TRUE(window_is(child, {980, 716}));
    ASSERT_TRUE(p->gui_show().has_value());
    ASSERT_TRUE(eventually([&] { return display_->viewable(child); }));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(drawing());

    // A click on MIDI: the value is there at once, its gesture waits for the host's flush,
    // which the plug-in asked for since nothing is processing.
    const Layout& layout = default_layout();
    p->host().clear_calls();
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout.midi, SOURCE, SOURCE_MIDI, *p));
    std::this_thread::sleep_for(60ms);  // a few more frames: nothing more may be queued
    EXPECT_EQ(describe(flush(*p)), "begin source, value source 1, end source");
    EXPECT_EQ(p->param_value(SOURCE).value_or(-1.0), SOURCE_MIDI);
    EXPECT_GE(p->host().calls().param_flush_requests, 1);
    EXPECT_EQ(describe(flush(*p)), "") << "each edit is sent once";

    // A drag up the Depth knob: one gesture of one or more values, rising.
    const double depth_before = p->param_value(DEPTH).value();
    const Point knob = layout.depth;
    // The move onto the knob and the press usually land in the same frame; the
    // travel from the MIDI label must not count as a drag.
    display_->move(child, knob.x, knob.y);
    display_->button(child, knob.x, knob.y, Button1, true);
    std::this_thread::sleep_for(40ms);
    int y = knob.y;
    for (int step = 0; step < 5; ++step) {
        y -= 6;
        display_->move(child, knob.x, y, Button1Mask);
        std::this_thread::sleep_for(40ms);
    }
    display_->button(child, knob.x, y, Button1, false);

    std::vector<ParamEvent> drag;
    ASSERT_TRUE(eventually([&] {
        const auto more = flush(*p);
        drag.insert(drag.end(), more.begin(), more.end());
        return ends_a_gesture(drag);
    })) << "no gesture end: " << describe(drag);
    ASSERT_GE(drag.size(), 3u) << describe(drag);
    EXPECT_EQ(drag.front().kind, ParamEvent::Kind::Begin) << describe(drag);
    double last = depth_before;
    for (std::size_t i = 1; i + 1 < drag.size(); ++i) {
        EXPECT_EQ(drag[i].kind, ParamEvent::Kind::Value) << describe(drag);
        EXPECT_GE(drag[i].value, last) << "dragged upwards only: " << describe(drag);
        last = drag[i].value;
    }
    for (const ParamEvent& e : drag) EXPECT_EQ(e.param, DEPTH) << describe(drag);
    const double depth_after = p->param_value(DEPTH).value();
    EXPECT_GT(depth_after, depth_before + 0.05);
    EXPECT_DOUBLE_EQ(depth_after, last) << "the last value sent is the value held";
    EXPECT_EQ(p->param_value(SOURCE).value_or(-1.0), SOURCE_MIDI) << "the drag touched nothing else";

    p->gui_destroy();
    EXPECT_TRUE(display_->children(parent_).empty());
}

// Two hosts with the transport stopped. One leaves the track unmonitored: it neither
// processes nor answers request_flush, so the editor's events never leave the plug-in, and
// each finished gesture must mark its project dirty through clap.state, from the main thread.
// The other flushes on request and receives the events as before. Either way the project is
// modified and a state saved afterwards holds the new values.
TEST_F(TarvoEditorThroughClap, EveryFinishedGestureReachesTheHostWhetherOrNotItFlushes) {
    for (const host::HostProfile& profile : {host::profiles::stopped_and_unmonitored, host::profiles::attentive}) {
        SCOPED_TRACE(profile.name);
        auto p = create_instance();
        ASSERT_NE(p, nullptr);
        p->set_profile(profile);
        ASSERT_NO_FATAL_FAILURE(open(*p));
        const ::Window child = editor_window();
        ASSERT_FALSE(p->host().project_modified());

        // The host's main loop keeps turning while the user works.
        std::vector<ParamEvent> sent;
        const auto marked = [&](int gestures) {
            return eventually([&] {
                const auto events = param_events(p->idle());
                sent.insert(sent.end(), events.begin(), events.end());
                return p->host().calls().state_dirty_marks >= gestures;
            });
        };

        ASSERT_NO_FATAL_FAILURE(click_and_wait(default_layout().midi, SOURCE, SOURCE_MIDI, *p));
        ASSERT_TRUE(marked(1)) << "the click marked nothing";

        const double depth_before = p->param_value(DEPTH).value();
        const Point knob = default_layout().depth;
        display_->move(child, knob.x, knob.y);
        display_->button(child, knob.x, knob.y, Button1, true);
        std::this_thread::sleep_for(40ms);
        for (int step = 1; step <= 5; ++step) {
            display_->move(child, knob.x, knob.y - 6 * step, Button1Mask);
            std::this_thread::sleep_for(40ms);
        }
        display_->button(child, knob.x, knob.y - 30, Button1, false);
        ASSERT_TRUE(marked(2)) << "the drag marked nothing";
        const double depth_after = p->param_value(DEPTH).value();
        EXPECT_GT(depth_after, depth_before + 0.05);

        // A few more turns of the loop and frames of the editor: nothing more is marked.
        for (int i = 0; i < 10; ++i) {
            const auto events = param_events(p->idle());
            sent.insert(sent.end(), events.begin(), events.end());
            std::this_thread::sleep_for(10ms);
        }
        const host::HostCalls calls = p->host().calls();
        EXPECT_EQ(calls.state_dirty_marks, 2) << "once per gesture";
        EXPECT_EQ(calls.rule_breaks, std::vector<std::string>{}) << "mark_dirty only from the main thread";
        EXPECT_TRUE(p->host().project_modified());

        if (profile.answers_flush_requests) {
            ASSERT_GE(sent.size(), 6u) << describe(sent);
            EXPECT_EQ(describe({sent.begin(), sent.begin() + 3}), "begin source, value source 1, end source");
            EXPECT_EQ(sent[3].kind, ParamEvent::Kind::Begin) << describe(sent);
            EXPECT_EQ(sent.back().kind, ParamEvent::Kind::End) << describe(sent);
            EXPECT_DOUBLE_EQ(sent[sent.size() - 2].value, depth_after) << describe(sent);
        } else {
            EXPECT_EQ(describe(sent), "") << "nothing was flushed";
        }

        const auto saved = p->save_state();
        ASSERT_TRUE(saved.has_value()) << saved.error();
        const std::string json(saved->begin() + 8, saved->end());
        EXPECT_NE(json.find(R"("source":{"string":"midi"})"), std::string::npos) << json;
        auto reopened = create_instance();
        ASSERT_NE(reopened, nullptr);
        ASSERT_TRUE(reopened->load_state(*saved).has_value());
        EXPECT_EQ(reopened->param_value(SOURCE).value_or(-1.0), SOURCE_MIDI);
        EXPECT_NEAR(reopened->param_value(DEPTH).value_or(-1.0), depth_after, 1e-6);
        p->gui_destroy();
    }
}

TEST_F(TarvoEditorThroughClap, SetSizeResizesTheWindowAndTheSizeTravelsInTheState) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    const ::Window child = editor_window();

    struct Row {
        host::GuiSize asked, applied;
    };
    // Below the minimum the window layer takes the minimum rather than refusing.
    const Row rows[] = {{{1200, 800}, {1200, 800}}, {{100, 100}, {900, 676}}, {{1200, 800}, {1200, 800}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.asked.width) + " x " + std::to_string(row.asked.height));
        const auto set = p->gui_set_size(row.asked);
        ASSERT_TRUE(set.has_value()) << set.error();
        EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), row.applied) << "reported at once";
        EXPECT_TRUE(eventually([&] { return window_is(child, row.applied); }));
    }

    // The GUI thread hands the size to the editor just after the window takes it.
    const std::string saved_size = R"("editor":"{\"size\":[1200,800]}")";
    std::vector<std::uint8_t> saved;
    EXPECT_TRUE(eventually([&] {
        saved = p->save_state().value_or(std::vector<std::uint8_t>{});
        return std::string(saved.begin(), saved.end()).find(saved_size) != std::string::npos;
    })) << std::string(saved.begin(), saved.end());
    // The strip the window gained holds the page (BYPASS moves there, the cards grow), not
    // the parent's plain background showing through an area never drawn.
    EXPECT_TRUE(eventually([&] {
        const auto image = display_->capture(child);
        return image && image->width == 1200 && distinct_colours(*image, {980, 0, 1200, 800}) > 20;
    })) << "the editor draws at its new size";

    auto fresh = create_instance();
    ASSERT_NE(fresh, nullptr);
    const auto loaded = fresh->load_state(saved);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(fresh->gui_create(clap_abi::window_api_x11, false).has_value());
    EXPECT_EQ(fresh->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1200, 800}));
    fresh->gui_destroy();
}

TEST_F(TarvoEditorThroughClap, HidesShowsClosesAndReopensAndAnswersWhileTheAudioRuns) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    ::Window child = editor_window();

    ASSERT_TRUE(p->gui_hide().has_value());
    EXPECT_TRUE(eventually([&] { return !display_->viewable(child); }));
    ASSERT_TRUE(p->gui_show().has_value());
    EXPECT_TRUE(eventually([&] { return display_->viewable(child); }));
    EXPECT_TRUE(drawing());

    p->gui_destroy();
    EXPECT_FALSE(p->gui_created());
    EXPECT_TRUE(display_->children(parent_).empty()) << "destroy takes the window away at once";

    ASSERT_NO_FATAL_FAILURE(open(*p));
    child = editor_window();

    // The audio thread's part runs on this thread, next to the editor's own.
    ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    ToneSource tone;
    for (int i = 0; i < 20; ++i) process(*p, tone);

    // While processing, an edit leaves with the next block's output events, unasked.
    p->host().clear_calls();
    display_->click(child, default_layout().midi.x, default_layout().midi.y);
    std::vector<ParamEvent> sent;
    int blocks = 0;
    const auto deadline = Clock::now() + 5s;
    while (!ends_a_gesture(sent) && Clock::now() < deadline) {
        const auto events = process(*p, tone);
        sent.insert(sent.end(), events.begin(), events.end());
        ++blocks;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(describe(sent), "begin source, value source 1, end source");
    EXPECT_EQ(p->host().calls().param_flush_requests, 0) << "no flush is asked for while processing";
    EXPECT_EQ(describe(flush(*p)), "") << "nothing was left behind for a flush";

    // More audio, with the editor reading the engine's status all along.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(describe(process(*p, tone)), "");
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(tone.output_peak(), 0.1f) << "the tone comes through";
    EXPECT_TRUE(drawing());
    p->stop_processing();
    p->deactivate();
    EXPECT_TRUE(drawing()) << "deactivating leaves the editor drawing";
}

TEST_F(TarvoEditorThroughClap, ScreenshotShowsTheReadoutsOfAMidiNote) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    const host::Event midi[] = {host::make_param_value_event(0, SOURCE, SOURCE_MIDI)};
    ASSERT_TRUE(p->flush_params(midi).has_value());
    ASSERT_NO_FATAL_FAILURE(open(*p));
    const ::Window child = editor_window();
    const Box readouts = default_layout().readouts;

    // Without audio the read-outs stand still.
    std::this_thread::sleep_for(150ms);
    const auto before = display_->capture(child);
    std::this_thread::sleep_for(150ms);
    const auto still = display_->capture(child);
    ASSERT_TRUE(before && still);
    EXPECT_TRUE(same_pixels(*before, *still, readouts));

    // Half a second of A1 (55 Hz) with its note-on (key 33) at the start.
    ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    ToneSource tone;
    const host::Event note_on[] = {host::make_note_event(clap_abi::event_note_on, 0, 33, 1.0)};
    process(*p, tone, note_on);
    for (std::uint32_t done = BLOCK; done < SAMPLE_RATE / 2; done += BLOCK) process(*p, tone);

    std::this_thread::sleep_for(200ms);  // frames that take the last status in
    const auto image = display_->capture(child);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 980u);
    ASSERT_EQ(image->height, 716u);
    EXPECT_GE(image->distinct_colours(), 50u) << "text, knobs and cards, not one flat colour";
    EXPECT_FALSE(same_pixels(*before, *image, readouts)) << "the read-outs show the note";

    std::filesystem::create_directories(output_dir());
    const std::string path = (output_dir() / "tarvo_editor_midi_a1.png").string();
    EXPECT_TRUE(TestDisplay::write_png(*image, path)) << path;
    if (const char* dir = std::getenv("TARVO_SCREENSHOT_DIR"); dir && *dir) {
        std::filesystem::create_directories(dir);
        const std::string copy = (std::filesystem::path(dir) / "editor.png").string();
        EXPECT_TRUE(TestDisplay::write_png(*image, copy)) << copy;
    }
}

TEST_F(TarvoEditorThroughClap, CallsOutOfOrderAndAMissingDisplayFailCleanly) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);

    EXPECT_FALSE(p->gui_show().has_value()) << "show before create";
    EXPECT_FALSE(p->gui_set_parent_x11(parent_).has_value()) << "set_parent before create";
    EXPECT_FALSE(p->gui_set_size({1000, 700}).has_value()) << "set_size before create";
    EXPECT_FALSE(p->gui_get_size().has_value()) << "get_size before create";
    p->gui_destroy();  // nothing to destroy
    EXPECT_TRUE(display_->children(parent_).empty());

    ASSERT_TRUE(p->gui_create(clap_abi::window_api_x11, false).has_value());
    EXPECT_FALSE(p->gui_create(clap_abi::window_api_x11, false).has_value()) << "a second create";
    EXPECT_FALSE(p->gui_show().has_value()) << "show before set_parent";
    EXPECT_FALSE(p->gui_set_parent_x11(0x3ffffff).has_value()) << "a window that does not exist";
    ASSERT_TRUE(p->gui_set_parent_x11(parent_).has_value()) << "a real parent still works";
    ASSERT_TRUE(p->gui_show().has_value());
    EXPECT_TRUE(drawing());
    p->gui_destroy();
    p->gui_destroy();
    EXPECT_FALSE(p->gui_show().has_value()) << "show after destroy";
    EXPECT_TRUE(display_->children(parent_).empty());

    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    const auto created = p->gui_create(clap_abi::window_api_x11, false);
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(created.has_value()) << "no display to open";
    EXPECT_FALSE(p->gui_created());
    EXPECT_FALSE(p->gui_get_size().has_value());
    EXPECT_FALSE(p->gui_set_parent_x11(parent_).has_value());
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

}  // namespace
