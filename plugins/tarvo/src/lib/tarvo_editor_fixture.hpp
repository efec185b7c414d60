#pragma once
// Tarvo's editor as a host meets it: the built Tarvo.clap or Tarvo.vst3 loaded over its ABI
// by the project's host library, its clap.gui or IPlugView driven from the test's thread (the
// host's main thread), its window embedded
// in a parent window on the test's own desktop (plugfw/gui/testing/window_driver.hpp: a
// private Xvfb on Linux; Wine's desktop on a private Xvfb, with Mesa behind its OpenGL,
// for the Windows build), and the user's mouse played as the window system delivers it.
//
// Where to click is not measured from pixels: the same editor code, run headless in this
// process with the layout probe at the window's size, says where each control lies. Both
// copies draw the same default state at 980 x 716, so their layouts agree; should they
// ever drift apart, the clicks land beside their targets and the gesture checks fail.

#include <gtest/gtest.h>

#include <host/plugin_instance.hpp>
#include <host/vst3_instance.hpp>
#include <tarvo/shell/testing/tarvo_clap_testing.hpp>

#include <clap_abi/clap.hpp>
#include <plugfw/gui/testing/window_driver.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::gui_test {

using plugfw::gui::testing::eventually;
using plugfw::gui::testing::Image;
using plugfw::gui::testing::settle;
using plugfw::gui::testing::TestWindow;
using plugfw::gui::testing::WindowDriver;

using tarvo::testing::create_instance;
using tarvo::testing::param_id;
using tarvo::testing::PLUGIN_ID;

// Tarvo.vst3 as built (the stripped bundle where the build tests those), one instance of it.
std::unique_ptr<host::Vst3Instance> create_vst3_instance();

inline constexpr double SAMPLE_RATE = 48000.0;
inline constexpr std::uint32_t BLOCK = 512;

inline constexpr clap_abi::clap_id SOURCE = param_id("source");
inline constexpr clap_abi::clap_id DEPTH = param_id("depth");
inline constexpr double SOURCE_MIDI = 1.0;

// --- where the editor draws its controls -------------------------------------------------

struct Point {
    int x = 0;
    int y = 0;
};

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Layout {
    Point midi;         // the "MIDI" label of PITCH FROM
    Point depth;        // the Depth knob
    Point depth_field;  // the value field under it
    Point detail;       // the button that opens PITCH FROM's detail popup
    Box readouts;       // the read-out card, left of the graph
};

// The layout of a new instance's editor at its default size, from a headless run of the
// same editor code in this process; in the window's pixels at `scale`.
const Layout& layout_at(float scale);
const Layout& default_layout();

// --- the parameter events a plug-in sends back -------------------------------------------

struct ParamEvent {
    enum class Kind { Begin, Value, End } kind;
    clap_abi::clap_id param;
    double value = 0.0;
};

std::vector<ParamEvent> param_events(const std::vector<host::Event>& events);
// "begin source, value source 1, end source": one line that a failure prints whole.
std::string describe(const std::vector<ParamEvent>& events);
std::vector<ParamEvent> flush(host::PluginInstance& p);
bool ends_a_gesture(const std::vector<ParamEvent>& events);

// --- audio -------------------------------------------------------------------------------

// A 55 Hz sine (A1), stereo, block after block.
class ToneSource {
public:
    host::ProcessBlock next(std::span<const host::Event> events = {});
    bool output_finite() const;
    float output_peak() const;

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
std::vector<ParamEvent> process(host::PluginInstance& p, ToneSource& tone, std::span<const host::Event> events = {});

// --- images ------------------------------------------------------------------------------

bool same_pixels(const Image& a, const Image& b, Box box);
std::size_t distinct_colours(const Image& image, Box box);
std::filesystem::path output_dir();

// --- scripted drags ------------------------------------------------------------------------

// Pointer input of a scripted drag that reaches the editor at once: moves to these heights
// (from the press, downwards positive) with the button held, then the release where the last
// one ended if `release`. A `slow` batch piles up while the editor's frame is held up.
struct DragBatch {
    std::vector<int> dys;
    bool release = false;
    bool slow = false;
};

// A drag of the Depth knob from one value to the next (normalized: Depth's percent / 100),
// its input delivered in batches as a window system may deliver it. With `late_echo` the host
// hands every value the editor sent back to the plug-in one batch late, as Ardour does with
// the edits it hears, which a frame may read before the newer value comes back.
struct ScriptedDrag {
    const char* what;
    double from;
    double to;
    std::vector<DragBatch> batches;
    bool late_echo = false;
};

// Drags of 3 to 5 px steps that chain from Depth's default, each from where the last ended.
const std::vector<ScriptedDrag>& depth_drags();

// --- the fixtures: the host's side of the window -------------------------------------------

// What every format's editor test does with the window: the desktop, the host's parent
// window, the user's mouse. A value is read through `value`, as the format's host reads it.
class TarvoEditorWindowTest : public ::testing::Test {
protected:
    using ValueOf = std::function<double()>;

    void SetUp() override;
    void TearDown() override;

    // The editor's window: the only child of the parent, once there is one.
    TestWindow editor_window();
    bool window_is(TestWindow window, host::GuiSize size);
    // The window is shown and shows more than one flat colour: frames are being drawn.
    bool drawing();
    // Clicks at `at` and waits until `value` reads `expected`: the GUI thread has run the
    // click's frame and queued its edits.
    void click_and_wait(Point at, const ValueOf& value, double expected);
    // Drags upwards from `at` in one press, until `value` has risen five times.
    void drag_up(Point at, const ValueOf& value);
    // Presses at `at` and sends the drag's batches, each once `value` has followed the one
    // before, and runs `after_batch` after each.
    void play_drag(Point at, const ScriptedDrag& drag, const ValueOf& value, const std::function<void()>& after_batch);

    std::unique_ptr<WindowDriver> driver_;
    TestWindow parent_;
    int escaped_before_ = 0;
};

class TarvoEditorThroughClap : public TarvoEditorWindowTest {
protected:
    // What a host does to show an editor: create, embed in its window, show.
    void open(host::PluginInstance& p);
    void click_and_wait(Point at, clap_abi::clap_id param, double value, host::PluginInstance& p) {
        TarvoEditorWindowTest::click_and_wait(at, value_of(param, p), value);
    }
    void drag_up(Point at, clap_abi::clap_id param, host::PluginInstance& p) {
        TarvoEditorWindowTest::drag_up(at, value_of(param, p));
    }
    // What the editor shows now. Where the driver reads only windows that stopped drawing,
    // the editor is hidden for the capture and shown again afterwards.
    std::optional<Image> frame(host::PluginInstance& p);

private:
    static ValueOf value_of(clap_abi::clap_id param, host::PluginInstance& p) {
        return [param, &p] { return p.param_value(param).value_or(-1.0); };
    }
};

}  // namespace tarvo::gui_test
