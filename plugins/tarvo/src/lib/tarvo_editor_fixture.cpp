/*
 * Helpers and fixtures for Tarvo's editor tests: loading the VST3 build, measuring where the
 * editor draws its controls, reading parameter events, feeding a tone, comparing images, scripting
 * drags and driving the editor's window. `layout_at` runs the editor offscreen in an ImGui harness
 * and records control centres. The window fixtures then click, drag and capture at those points in
 * the editor's child window under `parent_`. Output events from `process` and `flush` all pass
 * through `param_events`. `SetUp` must run first: it creates `driver_` and `parent_`, which every
 * window helper uses, and it fills the layout cache for scale 1.
 */
#include "tarvo_editor_fixture.hpp"

#include <host/plugin_library.hpp>
#include <host/vst3_module.hpp>

#include <common/ui/testing/imgui_harness.hpp>
#include <tarvo/ui/tarvo_editor.hpp>

#include <common/ui/layout_probe.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <set>

namespace tarvo::gui_test {

// Loads the module at TARVO_VST3_PATH, finds the component class named "Tarvo" and creates one
// instance from it. Each step that fails records a non-fatal failure with its error and returns
// null, so callers must check the result before using it.
std::unique_ptr<host::Vst3Instance> create_vst3_instance() {
    auto module = host::Vst3Module::load(TARVO_VST3_PATH);
    if (!module) {
        ADD_FAILURE() << module.error();
        return nullptr;
    }
    const auto tarvo = (*module)->find_component_class("Tarvo");
    if (!tarvo) {
        ADD_FAILURE() << tarvo.error();
        return nullptr;
    }
    auto instance = host::Vst3Instance::create(*module, tarvo->class_id);
    if (!instance) {
        ADD_FAILURE() << instance.error();
        return nullptr;
    }
    return std::move(*instance);
}

// --- where the editor draws its controls -------------------------------------------------

namespace {

// The editor's updates go through this setter while the layout is measured offscreen, so a frame
// that would move a parameter changes nothing.
class DiscardingSetter final : public plugfw::ParamSetter {
public:
    void begin_gesture(const plugfw::Param&) override {}
    void set_normalized(plugfw::Param&, float) override {}
    void end_gesture(const plugfw::Param&) override {}
};

// Rounds the rectangle's centre to whole pixels, for example (120.5, 40.4) to (121, 40), since
// `lround` rounds halves away from zero. A key the probe never saw is reported as a failure and
// yields a default Point.
Point centre_of(const common::ui::LayoutProbe& probe, std::string_view key) {
    const auto rect = probe.find(key);
    if (!rect) {
        ADD_FAILURE() << "the editor drew no '" << key << "'";
        return {};
    }
    const ImVec2 c = rect->centre();
    return {static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))};
}

}  // namespace

// Measures once per scale and caches the result in a function-local map keyed by the exact float.
// The returned references stay valid because std::map never moves its nodes on insertion.
const Layout& layout_at(float scale) {
    static std::map<float, Layout> layouts;
    const auto known = layouts.find(scale);
    if (known != layouts.end()) return known->second;

    const plugfw::WindowSize size = tarvo::TarvoEditor::DEFAULT_SIZE;
    tarvo::TarvoEditor editor(std::make_shared<tarvo::TarvoParams>(), std::make_shared<tarvo::StatusQueue>());
    // The harness is the default size times `scale`, rounded, so the measured points match an
    // editor opened at that scale.
    common::ui::testing::ImGuiHarness harness(
        ImVec2(std::round(static_cast<float>(size.width) * scale), std::round(static_cast<float>(size.height) * scale)),
        scale);
    common::ui::LayoutProbe probe;
    DiscardingSetter setter;
    editor.build();
    harness.hide_mouse();
    // The first frame sizes windows and items; the second lays them out as every later one does.
    for (int i = 0; i < 2; ++i) {
        // Clearing before each frame leaves only the second frame's rectangles to be read.
        probe.clear();
        harness.frame([&] { editor.update(setter); });
    }
    Layout l;
    l.midi = centre_of(probe, "source:MIDI");
    l.depth = centre_of(probe, "knob:Depth");
    l.depth_field = centre_of(probe, "field:Depth");
    l.detail = centre_of(probe, "detail");
    // The readouts box spans from the editor's left edge to 8 px (times `scale`) short of the
    // graph's left edge, over the graph's height. For example, at scale 2 with the graph starting
    // at x 300, the box ends at x 284.
    if (const auto graph = probe.find("graph")) {
        l.readouts = {0, static_cast<int>(graph->min.y), static_cast<int>(graph->min.x - 8.0f * scale),
                      static_cast<int>(graph->max.y)};
    } else {
        ADD_FAILURE() << "the editor drew no graph";
    }
    // A layout with failed lookups is cached as well, so later calls at that scale return default
    // points without reporting again.
    return layouts.emplace(scale, l).first->second;
}

const Layout& default_layout() { return layout_at(1.0f); }

// --- the parameter events a plug-in sends back -------------------------------------------

std::vector<ParamEvent> param_events(const std::vector<host::Event>& events) {
    // Keeps value events and gesture begin and end events; gesture entries carry value 0. Any
    // other event type is a failure and is dropped. An event whose payload `as` cannot read is
    // skipped silently.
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

// Renders events for failure messages, for example "begin depth, value depth 0.42, end depth"; ids
// other than SOURCE and DEPTH print as numbers, and `%g` keeps six significant digits.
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

// Flushes with no incoming events and returns only the parameter events the plug-in sent back, or
// an empty list after recording the error.
std::vector<ParamEvent> flush(host::PluginInstance& p) {
    auto events = p.flush_params({});
    if (!events) {
        ADD_FAILURE() << events.error();
        return {};
    }
    return param_events(*events);
}

// True when the last event ends a gesture; false for an empty list.
bool ends_a_gesture(const std::vector<ParamEvent>& events) {
    return !events.empty() && events.back().kind == ParamEvent::Kind::End;
}

// --- audio -------------------------------------------------------------------------------

host::ProcessBlock ToneSource::next(std::span<const host::Event> events) {
    // A 55 Hz sine at amplitude 0.5 on both channels. `frame_` carries the phase on from block to
    // block, and the buffers are members, so the spans stay valid until the next call.
    for (std::uint32_t i = 0; i < BLOCK; ++i) {
        const double t = static_cast<double>(frame_ + i) / SAMPLE_RATE;
        left_[i] = right_[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 55.0 * t));
    }
    frame_ += BLOCK;
    host::ProcessBlock block;
    block.frames = BLOCK;
    block.inputs = {{std::span<const float>(left_), std::span<const float>(right_)}};
    block.outputs = {{std::span<float>(out_left_), std::span<float>(out_right_)}};
    // The block takes the transport before it is advanced, so it reports the position at its own
    // start. At 120 bpm, for example, each block moves the song on by BLOCK × 2 / SAMPLE_RATE
    // beats.
    block.transport = transport_;
    block.events = events;
    transport_.song_pos_beats += BLOCK * transport_.tempo / 60.0 / SAMPLE_RATE;
    return block;
}

// Checks only the output of the last processed block.
bool ToneSource::output_finite() const {
    return std::all_of(out_left_.begin(), out_left_.end(), [](float s) { return std::isfinite(s); }) &&
           std::all_of(out_right_.begin(), out_right_.end(), [](float s) { return std::isfinite(s); });
}

// Largest absolute sample over both channels of the last block.
float ToneSource::output_peak() const {
    float peak = 0.0f;
    for (std::size_t i = 0; i < BLOCK; ++i) peak = std::max({peak, std::fabs(out_left_[i]), std::fabs(out_right_[i])});
    return peak;
}

// Processing errors are recorded as non-fatal failures and return an empty list. A processed block
// is also checked for a non-error status and finite output.
std::vector<ParamEvent> process(host::PluginInstance& p, ToneSource& tone, std::span<const host::Event> events) {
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
    // The box is half-open, [x0, x1) by [y0, y1), so an empty box compares equal.
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (a.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)) !=
                b.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)))
                return false;
    return true;
}

// Counts distinct colours in the half-open box; an empty box gives 0.
std::size_t distinct_colours(const Image& image, Box box) {
    std::set<std::uint32_t> colours;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            colours.insert(image.pixel(static_cast<unsigned>(x), static_cast<unsigned>(y)));
    return colours.size();
}

std::filesystem::path output_dir() { return TARVO_GUI_TEST_OUTPUT_DIR; }

// --- scripted drags ------------------------------------------------------------------------

namespace {

// Moves of `step` px each from `from` (exclusive) to `to` (inclusive), one batch each, or all in one.
std::vector<DragBatch> steps(int from, int to, int step, bool one_batch) {
    // The sign of `step` picks the loop's bound. steps(0, -54, -3, false) gives 18 batches, -3
    // through -54; steps(0, 45, 5, true) gives one batch of nine moves, 5 through 45. Values are
    // offsets from the press point.
    std::vector<DragBatch> batches;
    for (int dy = from + step; step > 0 ? dy <= to : dy >= to; dy += step) {
        if (one_batch && !batches.empty()) {
            batches.back().dys.push_back(dy);
        } else {
            batches.push_back({{dy}});
        }
    }
    return batches;
}

std::vector<DragBatch> joined(std::initializer_list<std::vector<DragBatch>> parts) {
    std::vector<DragBatch> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Marks the final batch to end with the release at its last offset.
std::vector<DragBatch> released(std::vector<DragBatch> batches) {
    batches.back().release = true;
    return batches;
}

// Every batch in a slow part is sent while frames are held back; see play_drag.
std::vector<DragBatch> slow(std::vector<DragBatch> batches) {
    for (DragBatch& b : batches) b.slow = true;
    return batches;
}

}  // namespace

// Each drag starts where the previous one ends, so they must be played in this order. For example,
// the first goes 0.70 + 54/180 = 1.00, and the last goes 0.50 − 45/180 = 0.25. The trailing true
// flags the drag played with the host handing values back late.
const std::vector<ScriptedDrag>& depth_drags() {
    // 180 px of drag sweep Depth's 100 %: 54 px are 30 %, 45 px 25 %.
    static const std::vector<ScriptedDrag> drags = {
        {"54 px up in 3 px steps, a frame each, the last step and the release in one batch", 0.70, 1.00,
         released(steps(0, -54, -3, false))},
        {"45 px down in 5 px steps, every step and the release in one batch", 1.00, 0.75,
         released(steps(0, 45, 5, true))},
        {"45 px down in 3 px steps with a slow frame in the middle", 0.75, 0.50,
         released(joined({steps(0, 12, 3, false), slow(steps(12, 30, 3, true)), steps(30, 45, 3, false)}))},
        {"45 px down in 3 px steps, the host handing each value back a step late", 0.50, 0.25,
         released(steps(0, 45, 3, false)), true},
    };
    return drags;
}

// --- the fixtures: the host's side of the window -------------------------------------------

void TarvoEditorWindowTest::SetUp() {
    // With no desktop the test is skipped, leaving `driver_` null, which TearDown checks. The
    // escaped-error count taken here is the baseline TearDown compares against.
    std::string why_not;
    driver_ = plugfw::gui::testing::open_window_driver(why_not);
    if (!driver_) GTEST_SKIP() << "no desktop for the editor: " << why_not;
    ASSERT_TRUE(driver_->ok());
    parent_ = driver_->create_parent(1280, 1000);
    ASSERT_TRUE(parent_);
    escaped_before_ = driver_->escaped_errors();
    (void)default_layout();
}

// Any error reported during the test through the process's handler fails it.
void TarvoEditorWindowTest::TearDown() {
    if (!driver_) return;
    EXPECT_EQ(driver_->escaped_errors(), escaped_before_)
        << "errors of the editor's window-system connection reached the process's handler";
}

// Waits until the parent has exactly one child. Zero or several children yield an empty TestWindow
// once `eventually` gives up.
TestWindow TarvoEditorWindowTest::editor_window() {
    TestWindow child;
    eventually([&] {
        const auto children = driver_->children(parent_);
        child = children.size() == 1 ? children.front() : TestWindow{};
        return static_cast<bool>(child);
    });
    return child;
}

// Compares the window's actual size with the size the plug-in reported.
bool TarvoEditorWindowTest::window_is(TestWindow window, host::GuiSize size) {
    return driver_->size(window) == plugfw::WindowSize{size.width, size.height};
}

// Its assertions stop only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void TarvoEditorThroughClap::open(host::PluginInstance& p) {
    const auto created = p.gui_create(driver_->api(), false);
    ASSERT_TRUE(created.has_value()) << created.error();
    const auto parented = p.gui_set_parent(driver_->clap_window(parent_));
    ASSERT_TRUE(parented.has_value()) << parented.error();
    const auto shown = p.gui_show();
    ASSERT_TRUE(shown.has_value()) << shown.error();
    ASSERT_TRUE(drawing()) << "the editor's window appears and draws";
}

// More than 20 distinct colours is taken as drawn content; a blank or cleared window has only a
// few.
bool TarvoEditorWindowTest::drawing() {
    const TestWindow child = editor_window();
    if (!child) return false;
    return eventually([&] {
        const auto image = driver_->capture(child);
        return image && image->distinct_colours() > 20;
    });
}

// The value must equal `expected` exactly, so the expected value must be the one the host will
// read back.
void TarvoEditorWindowTest::click_and_wait(Point at, const ValueOf& value, double expected) {
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    driver_->click(child, at.x, at.y);
    ASSERT_TRUE(eventually([&] { return value() == expected; }))
        << "the click at " << at.x << "," << at.y << " changed nothing";
}

// Moves 6 px up per step, for at most 15 steps, and needs five steps that each change the value
// within 400 ms. The release happens at the last position reached.
void TarvoEditorWindowTest::drag_up(Point at, const ValueOf& value) {
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    // The move onto the control and the press usually land in one frame, whose travel does
    // not count; on a loaded machine several steps may share a frame too. So each step waits
    // until the value has followed it, and the drag lasts until five steps have moved it.
    driver_->move(child, at.x, at.y);
    driver_->button(child, at.x, at.y, true);
    settle(std::chrono::milliseconds(40));
    int y = at.y;
    int moved = 0;
    for (int step = 0; step < 15 && moved < 5; ++step) {
        const double before = value();
        y -= 6;
        driver_->move(child, at.x, y, true);
        if (eventually([&] { return value() != before; }, std::chrono::milliseconds(400))) ++moved;
    }
    driver_->button(child, at.x, y, false);
    ASSERT_EQ(moved, 5) << "the drag from " << at.x << "," << at.y << " moved the value on " << moved << " steps";
}

// `after_batch` runs after every batch, the releasing one included. The release batch is not
// awaited because its value need not change.
void TarvoEditorWindowTest::play_drag(Point at, const ScriptedDrag& drag, const ValueOf& value,
                                      const std::function<void()>& after_batch) {
    using plugfw::gui::testing::PointerInput;
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    // The move onto the knob and the press share a frame: the drag starts at the press.
    const PointerInput press[] = {PointerInput::move(at.x, at.y, false), PointerInput::press(at.x, at.y)};
    driver_->pointer(child, press);
    settle(std::chrono::milliseconds(40));
    for (const DragBatch& batch : drag.batches) {
        std::vector<PointerInput> inputs;
        for (const int dy : batch.dys) inputs.push_back(PointerInput::move(at.x, at.y + dy, true));
        if (batch.release) inputs.push_back(PointerInput::release(at.x, at.y + batch.dys.back()));
        const double before = value();
        if (batch.slow) {
            // Frames are held for 160 ms while the batch is sent, so all its moves reach one late
            // frame.
            driver_->hold_frames(std::chrono::milliseconds(160), [&] { driver_->pointer(child, inputs); });
        } else {
            driver_->pointer(child, inputs);
        }
        // The next batch goes once a frame has taken this one.
        if (!batch.release) {
            EXPECT_TRUE(eventually([&] { return value() != before; }, std::chrono::seconds(2)))
                << drag.what << ": a batch of the drag moved nothing";
        }
        after_batch();
    }
}

// Drivers that can capture a drawing window capture directly. Otherwise the editor is hidden until
// two captures 60 ms apart match, then shown again. A failed hide or show, or no steady pair,
// returns nothing.
std::optional<Image> TarvoEditorThroughClap::frame(host::PluginInstance& p) {
    const TestWindow child = editor_window();
    if (driver_->captures_while_drawing()) return driver_->capture(child);
    if (!p.gui_hide()) return std::nullopt;
    std::optional<Image> image;
    // Hiding reaches the GUI thread between two frames: two captures alike show it has stopped.
    eventually([&] {
        auto first = driver_->capture(child);
        settle(std::chrono::milliseconds(60));
        auto second = driver_->capture(child);
        const bool steady = first && second && first->rgb == second->rgb;
        if (steady) image = std::move(second);
        return steady;
    });
    if (!p.gui_show()) return std::nullopt;
    return image;
}

}  // namespace tarvo::gui_test
