// Tarvo's editor as a Windows host meets it: the built Tarvo.clap loaded over the ABI by
// the project's host library, its clap.gui driven from the test's thread, its window
// embedded in a parent window the test creates, and the user's mouse played with posted
// messages. It runs under Wine, with a private Xvfb behind Wine's desktop and Mesa behind
// its OpenGL.
//
// Where to click is not measured from pixels: the same editor code, run headless in this
// process with the layout probe at the window's size, says where each control lies.

#include <gtest/gtest.h>

#include "plugin_instance.hpp"
#include "plugin_library.hpp"

#include "lib/tarvo_editor.hpp"
#include "testing/imgui_harness.hpp"

#include <clap_abi/clap.hpp>
#include <clapfw/gui/testing/win32_test_desktop.hpp>
#include <lib/layout_probe.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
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

namespace {

using namespace std::chrono_literals;
using clapfw::gui::testing::ClientSize;
using clapfw::gui::testing::Image;
using clapfw::gui::testing::TestDesktop;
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
constexpr double SOURCE_MIDI = 1.0;

// Waits as a host's main thread waits: answering its window messages.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5000ms) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline) return false;
        TestDesktop::pump();
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

void settle(std::chrono::milliseconds span) {
    eventually([] { return false; }, span);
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

clap_abi::clap_window_t win32_window(HWND hwnd) {
    clap_abi::clap_window_t window{};
    window.api = clap_abi::window_api_win32;
    window.win32 = hwnd;
    return window;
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
    Point midi;    // the "MIDI" label of PITCH FROM
    Box readouts;  // the read-out card, left of the graph
};

class DiscardingSetter final : public clapfw::ParamSetter {
public:
    void begin_gesture(const clapfw::Param&) override {}
    void set_normalized(clapfw::Param&, float) override {}
    void end_gesture(const clapfw::Param&) override {}
};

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
        if (const auto midi = probe.find("source:MIDI")) {
            const ImVec2 c = midi->centre();
            l.midi = {static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))};
        } else {
            ADD_FAILURE() << "the editor drew no MIDI label";
        }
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

// "begin source, value source 1, end source": one line that a failure prints whole.
std::string describe(const std::vector<host::Event>& events) {
    std::string text;
    for (const host::Event& e : events) {
        if (!text.empty()) text += ", ";
        std::string what = "event " + std::to_string(e.type());
        clap_abi::clap_id param = 0;
        if (const auto* v = e.is_core(clap_abi::event_param_value) ? e.as<clap_abi::clap_event_param_value_t>()
                                                                     : nullptr) {
            char value[32];
            std::snprintf(value, sizeof value, "%g", v->value);
            what = std::string("value ") + value;
            param = v->param_id;
        } else if (const auto* g = (e.is_core(clap_abi::event_param_gesture_begin) ||
                                    e.is_core(clap_abi::event_param_gesture_end))
                                       ? e.as<clap_abi::clap_event_param_gesture_t>()
                                       : nullptr) {
            what = e.type() == clap_abi::event_param_gesture_begin ? "begin" : "end";
            param = g->param_id;
        }
        text += what + (param == SOURCE ? " source" : " " + std::to_string(param));
    }
    return text;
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

std::filesystem::path output_dir() { return TARVO_GUI_TEST_OUTPUT_DIR; }

// --- the fixture: the host's side of the window --------------------------------------------

class TarvoEditorThroughWin32Clap : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = desktop_.create_parent(1280, 1000);
        ASSERT_NE(parent_, nullptr);
        (void)default_layout();
    }

    // The editor's window: the only child of the parent, once there is one.
    HWND editor_window() {
        HWND child = nullptr;
        eventually([&] {
            const auto children = TestDesktop::children(parent_);
            child = children.size() == 1 ? children.front() : nullptr;
            return child != nullptr;
        });
        return child;
    }

    // What a host does to show an editor: create, embed in its window, show.
    void open(host::PluginInstance& p) {
        const auto created = p.gui_create(clap_abi::window_api_win32, false);
        ASSERT_TRUE(created.has_value()) << created.error();
        const auto parented = p.gui_set_parent(win32_window(parent_));
        ASSERT_TRUE(parented.has_value()) << parented.error();
        const auto shown = p.gui_show();
        ASSERT_TRUE(shown.has_value()) << shown.error();
        ASSERT_TRUE(drawing()) << "the editor's window appears and draws";
    }

    // Its frames show more than a few flat colours.
    bool drawing() {
        const HWND child = editor_window();
        if (!child) return false;
        return eventually([&] {
            const auto image = TestDesktop::capture(child);
            return image && image->distinct_colours() > 20;
        });
    }

    // The last frame, taken once the editor is hidden and draws no more; the
    // editor is shown again afterwards.
    std::optional<Image> still_frame(host::PluginInstance& p) {
        if (!p.gui_hide()) return std::nullopt;
        const HWND child = editor_window();
        std::optional<Image> image;
        // Hiding reaches the GUI thread between two frames: two captures alike show it has stopped.
        eventually([&] {
            auto first = TestDesktop::capture(child);
            settle(60ms);
            auto second = TestDesktop::capture(child);
            const bool steady = first && second && first->rgb == second->rgb;
            if (steady) image = std::move(second);
            return steady;
        });
        if (!p.gui_show()) return std::nullopt;
        return image;
    }

    TestDesktop desktop_;
    HWND parent_ = nullptr;
};

TEST_F(TarvoEditorThroughWin32Clap, NegotiatesOpensAndTurnsAClickIntoAGesture) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->has_gui());

    EXPECT_TRUE(p->gui_is_api_supported(clap_abi::window_api_win32, false));
    EXPECT_FALSE(p->gui_is_api_supported(clap_abi::window_api_win32, true)) << "embedded only";
    EXPECT_FALSE(p->gui_is_api_supported(clap_abi::window_api_x11, false));
    const auto preferred = p->gui_preferred_api();
    ASSERT_TRUE(preferred.has_value()) << preferred.error();
    EXPECT_EQ(preferred->api, "win32");
    EXPECT_FALSE(preferred->is_floating);

    ASSERT_TRUE(p->gui_create(clap_abi::window_api_win32, false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "a new instance's size";
    ASSERT_TRUE(p->gui_set_parent(win32_window(parent_)).has_value());
    const HWND child = editor_window();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(TestDesktop::client_size(child), (ClientSize{980, 716}));
    ASSERT_TRUE(p->gui_show().has_value());
    ASSERT_TRUE(eventually([&] { return TestDesktop::visible(child); }));
    ASSERT_TRUE(drawing());

    // A click on MIDI: the value is there at once, its gesture waits for the host's flush.
    const Layout& layout = default_layout();
    TestDesktop::click(child, layout.midi.x, layout.midi.y);
    ASSERT_TRUE(eventually([&] { return p->param_value(SOURCE).value_or(-1.0) == SOURCE_MIDI; }))
        << "the click at " << layout.midi.x << "," << layout.midi.y << " changed nothing";
    settle(60ms);  // a few more frames: nothing more may be queued
    const auto flushed = p->flush_params({});
    ASSERT_TRUE(flushed.has_value()) << flushed.error();
    EXPECT_EQ(describe(*flushed), "begin source, value 1 source, end source");

    // Set smaller than the minimum: the window takes the minimum.
    ASSERT_TRUE(p->gui_set_size({100, 100}).has_value());
    EXPECT_TRUE(eventually([&] { return TestDesktop::client_size(child) == ClientSize{900, 676}; }));

    p->gui_destroy();
    EXPECT_TRUE(TestDesktop::children(parent_).empty());
}

TEST_F(TarvoEditorThroughWin32Clap, ScreenshotShowsTheReadoutsOfAMidiNote) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    const host::Event midi[] = {host::make_param_value_event(0, SOURCE, SOURCE_MIDI)};
    ASSERT_TRUE(p->flush_params(midi).has_value());
    ASSERT_NO_FATAL_FAILURE(open(*p));
    const Box readouts = default_layout().readouts;
    const auto before = still_frame(*p);
    ASSERT_TRUE(before.has_value());

    // Half a second of A1 (55 Hz) with its note-on (key 33) at the start, the editor open.
    ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    std::vector<float> left(BLOCK), right(BLOCK), out_left(BLOCK), out_right(BLOCK);
    host::Transport transport{.tempo = 120.0};
    const host::Event note_on[] = {host::make_note_event(clap_abi::event_note_on, 0, 33, 1.0)};
    for (std::uint32_t done = 0; done < SAMPLE_RATE / 2; done += BLOCK) {
        for (std::uint32_t i = 0; i < BLOCK; ++i)
            left[i] = right[i] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 55.0 * (done + i) / SAMPLE_RATE));
        host::ProcessBlock block;
        block.frames = BLOCK;
        block.inputs = {{std::span<const float>(left), std::span<const float>(right)}};
        block.outputs = {{std::span<float>(out_left), std::span<float>(out_right)}};
        block.transport = transport;
        if (done == 0) block.events = note_on;
        const auto result = p->process(block);
        ASSERT_TRUE(result.has_value()) << result.error();
        transport.song_pos_beats += BLOCK * transport.tempo / 60.0 / SAMPLE_RATE;
        TestDesktop::pump();
    }

    settle(200ms);  // frames that take the last status in
    const auto image = still_frame(*p);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 980u);
    ASSERT_EQ(image->height, 716u);
    EXPECT_GE(image->distinct_colours(), 50u) << "text, knobs and cards, not one flat colour";
    EXPECT_FALSE(same_pixels(*before, *image, readouts)) << "the read-outs show the note";

    std::filesystem::create_directories(output_dir());
    const std::string path = (output_dir() / "tarvo_editor_win32_midi_a1.png").string();
    EXPECT_TRUE(TestDesktop::write_png(*image, path)) << path;

    p->gui_destroy();
    EXPECT_TRUE(TestDesktop::children(parent_).empty());
}

}  // namespace
