/*
 * Drives the whole editor frame by frame through an ImGui harness, and checks the parameter edits
 * it sends, the window sizes it asks for and the layout it draws. EditorRig owns the parameter set
 * and the status queue it shares with the editor. The rig's probe records each control's rectangle
 * by key during a frame, so the tests can find a control and click it, hover it or drag it.
 * RecordingSetter logs every begin, set and end call with the frame it came in, which lets each
 * test check that a gesture is complete, that it lands in the right frames and that it touches
 * only its own parameter.
 */
#include <tarvo/ui/tarvo_editor.hpp>

#include "main_panel.hpp"

#include <tarvo/model/tarvo_params.hpp>

#include <common/ui/testing/imgui_harness.hpp>

#include <common/ui/layout_probe.hpp>
#include <common/ui/pitch_source.hpp>

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

// The three calls a host sees in a gesture: begin, any number of sets, then end.
enum class Kind { Begin, Set, End };

// The normalized value is filled in only for sets. frame is the rig's counter at the time of the
// call, so tests can tell which frame a call came from.
struct Call {
    Kind kind;
    std::string id;
    float normalized;
    int frame;
};

// The framework's setter as the editor sees it: values take effect at once.
struct RecordingSetter final : plugfw::ParamSetter {
    // Every call in order, across all parameters.
    std::vector<Call> calls;
    // Incremented by the rig before each update, so calls made during an update carry that frame's
    // number.
    int frame = 0;

    // The recorded value is 0 for begins and ends, which carry none.
    void begin_gesture(const plugfw::Param& p) override {
        calls.push_back({Kind::Begin, std::string(p.id()), 0, frame});
    }
    // The value is applied at once, so the next frame's settings snapshot already holds it.
    // Without that the editor would see its edit undone and send it again.
    void set_normalized(plugfw::Param& p, float n) override {
        p.set_plain(p.from_normalized(n));
        calls.push_back({Kind::Set, std::string(p.id()), n, frame});
    }
    void end_gesture(const plugfw::Param& p) override { calls.push_back({Kind::End, std::string(p.id()), 0, frame}); }

    // One parameter's calls, in the order they were made.
    std::vector<Call> of(std::string_view id) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.id == id) out.push_back(c);
        return out;
    }
    // Counts the calls of one kind, for example the begins of one parameter.
    int count(std::string_view id, Kind kind) const {
        int n = 0;
        for (const Call& c : calls) n += c.id == id && c.kind == kind;
        return n;
    }
};

// The parameters and the status queue are the same objects the editor holds, so tests can change
// them behind its back as a host or the audio thread would.
struct EditorRig {
    std::shared_ptr<TarvoParams> params = std::make_shared<TarvoParams>();
    std::shared_ptr<StatusQueue> status = std::make_shared<StatusQueue>();
    TarvoEditor editor{params, status};
    common::ui::testing::ImGuiHarness harness;
    common::ui::LayoutProbe probe;
    RecordingSetter setter;
    // The largest vertex buffer in any one draw list across every frame, used to check that 16-bit
    // draw indices stay in range.
    int max_vertices = 0;

    // A window of logical `size` opened at `scale`: its display is the size in pixels at the scale.
    explicit EditorRig(ImVec2 size = ImVec2(980, 716), float scale = 1.0f)
        : harness(ImVec2(std::round(size.x * scale), std::round(size.y * scale)), scale) {
        // Installs fonts and style before the first frame, and clears ImGui's ini file name.
        editor.build();
        // The pointer starts away from every control, so no hover or help text shows until a test
        // moves it.
        harness.hide_mouse();
        // Two frames before any test looks, so the probe holds a complete layout.
        frame();
        frame();
    }

    // The probe is cleared first, so item() finds only rectangles drawn in this frame.
    void frame() {
        probe.clear();
        ++setter.frame;
        harness.frame([&] { editor.update(setter); });
        // Every push of a style, ID or window in the update must be popped by its end.
        ASSERT_TRUE(harness.stacks_balanced());
        for (int i = 0; i < harness.draw_data().CmdListsCount; ++i)
            max_vertices = std::max(max_vertices, harness.draw_data().CmdLists[i]->VtxBuffer.Size);
    }
    // An unknown key fails the expectation but returns an empty rectangle, so the test goes on and
    // reports the rest.
    common::ui::ItemRect item(std::string_view key) const {
        const auto rect = probe.find(key);
        EXPECT_TRUE(rect.has_value()) << key;
        return rect.value_or(common::ui::ItemRect{});
    }
    void click(std::string_view key) {
        // The harness presses and releases at the control's centre, running frames through the
        // callback.
        harness.click(item(key).centre(), [&] { frame(); });
    }
    // Two frames after the move before help_text is read.
    void hover(std::string_view key) {
        harness.move_mouse(item(key).centre());
        frame();
        frame();
    }
    // Drag from `from` by `delta`, one frame per step of `step` pixels.
    void drag(ImVec2 from, ImVec2 delta, int steps) {
        // One frame at the start point, then one with the button down and no movement, then one
        // frame per equal step along the delta, then one frame for the release.
        harness.move_mouse(from);
        frame();
        harness.mouse_down(true);
        frame();
        for (int i = 1; i <= steps; ++i) {
            harness.move_mouse(from + delta * (static_cast<float>(i) / steps));
            frame();
        }
        harness.mouse_down(false);
        frame();
    }
    // Sets the page directly, without a click, so no press is recorded.
    void show_advanced() {
        editor.ui_state().page = Page::Advanced;
        frame();
    }
};

// A new parameter set holds the default size of 980 x 716, the minimum is 900 x 676, and set_size
// writes straight into the parameters. Nothing is requested until the handle is dragged.
TEST(TarvoEditor, SizeIsThePersistedEditorSize) {
    EditorRig rig;
    EXPECT_EQ(rig.editor.size(), (plugfw::WindowSize{980, 716}));
    EXPECT_EQ(rig.editor.min_size(), (plugfw::WindowSize{900, 676}));
    rig.editor.set_size({1200, 800});
    EXPECT_EQ(rig.params->editor_size().width, 1200u);
    EXPECT_EQ(rig.params->editor_size().height, 800u);
    EXPECT_EQ(rig.editor.size(), (plugfw::WindowSize{1200, 800}));
    EXPECT_FALSE(rig.editor.take_requested_size());
    EXPECT_FALSE(rig.editor.is_open());
    rig.editor.set_open(true);
    EXPECT_TRUE(rig.editor.is_open());
    EXPECT_EQ(rig.harness.io().IniFilename, nullptr) << "the editor reads and writes no files";
    EXPECT_EQ(TarvoEditor::MAX_FRAME_INTERVAL.count(), 40);
}

// With the pointer hidden, 20 frames touch no parameter and leave the help line on DESCRIPTION.
TEST(TarvoEditor, IdleFramesSendNothingAndShowTheInitialStatus) {
    EditorRig rig;
    for (int i = 0; i < 20; ++i) rig.frame();
    EXPECT_TRUE(rig.setter.calls.empty());
    const EditorUiState& state = rig.editor.ui_state();
    EXPECT_EQ(state.page, Page::Main);
    EXPECT_EQ(state.help_text, DESCRIPTION);
    EXPECT_FALSE(state.pointer_down);
    const ReadoutTexts t = readout_texts(settings_snapshot(*rig.params), state.status);
    EXPECT_EQ(t.note, "\u2014");
    EXPECT_EQ(t.frequency, "no note");
    EXPECT_EQ(t.detune, "waiting for a note");
    EXPECT_EQ(t.status_line, "0 ms lookahead \u00b7 detecting pitch");
    EXPECT_EQ(tempo_text(state.status), "120.0 BPM \u00b7 free running");
}

// update pops the queue until it is empty and keeps the last status, so 110 BPM wins. On the next
// frame the queue is empty, and the last status stays shown.
TEST(TarvoEditor, TakesTheNewestStatusAndKeepsItWhileTheQueueIsEmpty) {
    EditorRig rig;
    for (const double tempo : {90.0, 100.0, 110.0}) {
        EngineStatus s = initial_status();
        s.tempo_bpm = tempo;
        rig.status->push(s);
    }
    rig.frame();
    EXPECT_EQ(rig.editor.ui_state().status.tempo_bpm, 110.0);
    rig.frame();
    EXPECT_EQ(rig.editor.ui_state().status.tempo_bpm, 110.0);
}

// At every scale: 90 logical pixels are 90 x scale of the window's.
TEST(TarvoEditorGestures, KnobDragIsOneGestureThatEndsInTheFrameOfTheRelease) {
    // Each scale builds a fresh rig, so the steps are in window pixels: 10 x scale per frame, 90 x
    // scale in all.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        EditorRig rig(ImVec2(980, 716), scale);
        rig.params->depth.set_plain(50.0f);
        rig.frame();
        const ImVec2 knob = rig.item("knob:Depth").centre();
        rig.harness.move_mouse(knob);
        rig.frame();
        rig.harness.mouse_down(true);
        rig.frame();
        // Pressing moves nothing, and the editor sends only a changed value, so the gesture is
        // expected to open one frame later.
        const int pressed_frame = rig.setter.frame;
        for (int i = 1; i <= 9; ++i) {
            rig.harness.move_mouse(knob + ImVec2(0, 10.0f * scale * i));
            rig.frame();
        }
        // 90 logical pixels cover half of Depth's sweep, so 50 % goes down to 0.
        EXPECT_FLOAT_EQ(rig.params->depth.value(), 0.0f) << "90 px down from 50 %";
        EXPECT_EQ(rig.setter.count("depth", Kind::End), 0) << "open while the button is held";
        rig.harness.mouse_down(false);
        rig.frame();
        // The gesture closes in the frame that sees the button up, because update passes
        // pointer_down to the edit diff.
        const int release_frame = rig.setter.frame;
        rig.frame();

        const auto calls = rig.setter.of("depth");
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(rig.setter.count("depth", Kind::Begin), 1);
        EXPECT_EQ(rig.setter.count("depth", Kind::End), 1);
        EXPECT_EQ(calls.front().kind, Kind::Begin);
        EXPECT_EQ(calls.front().frame, pressed_frame + 1) << "the first frame that moved";
        EXPECT_EQ(calls.back().kind, Kind::End);
        EXPECT_EQ(calls.back().frame, release_frame);
        EXPECT_EQ(rig.setter.calls.size(), calls.size()) << "no other parameter was touched";
        // The editor's record of an open gesture is cleared along with the end call.
        EXPECT_FALSE(rig.editor.ui_state().gesture_open[0]);
    }
}

// Half way down the sweep at every scale, and a tenth of it with Shift.
TEST(TarvoEditorGestures, ADragSweepsTheSameHandMovementAtEveryScale) {
    struct Case {
        float scale;
        bool fine;
        float expected;  // Depth after 90 logical pixels up from 0
    };
    // Pointers move in whole pixels: scales at which 90 logical pixels are whole ones.
    const Case cases[] = {{1.5f, false, 50.0f}, {2.0f, false, 50.0f}, {2.0f, true, 5.0f}, {3.0f, false, 50.0f}};
    // Pointers move in whole pixels, which is why the cases use scales where 90 x scale is a whole
    // number of pixels.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.fine ? " with Shift" : ""));
        EditorRig rig(ImVec2(980, 716), c.scale);
        rig.params->depth.set_plain(0.0f);
        rig.frame();
        rig.harness.shift(c.fine);
        rig.drag(rig.item("knob:Depth").centre(), ImVec2(0, -90.0f * c.scale), 9);
        rig.harness.shift(false);
        EXPECT_NEAR(rig.params->depth.value(), c.expected, 0.01f);
        EXPECT_EQ(rig.setter.count("depth", Kind::Begin), 1);
        EXPECT_EQ(rig.setter.count("depth", Kind::End), 1);
    }
}

TEST(TarvoEditorGestures, ShiftDragIsTenTimesFiner) {
    EditorRig rig;
    rig.harness.shift(true);
    // With Shift, 180 px moves the knob as far as 18 px would without it, taking Low cut from its
    // default 100 Hz to 140.
    rig.drag(rig.item("knob:Low cut").centre(), ImVec2(0, -180), 12);
    rig.harness.shift(false);
    EXPECT_NEAR(rig.params->low_cut.value(), 140.0f, 0.01f);
    EXPECT_EQ(rig.setter.count("low_cut", Kind::Begin), 1);
    EXPECT_EQ(rig.setter.count("low_cut", Kind::End), 1);
}

TEST(TarvoEditorGestures, KnobAtItsMaximumStaysThere) {
    EditorRig rig;
    rig.params->depth.set_plain(100.0f);
    rig.frame();
    // Dragging up from the top of the range leaves the value where it is; with no change there is
    // no gesture.
    rig.drag(rig.item("knob:Depth").centre(), ImVec2(0, -60), 6);
    EXPECT_FLOAT_EQ(rig.params->depth.value(), 100.0f);
    EXPECT_TRUE(rig.setter.of("depth").empty()) << "nothing changed, nothing sent";
}

TEST(TarvoEditorGestures, DoubleClickResetsInOneCompleteGesture) {
    struct Case {
        const char* knob;
        const char* id;
        float start;
        float reset;
    };
    // Gate and Output are reset to -48 and 0 respectively; each starts elsewhere so the reset is a
    // real change.
    const Case cases[] = {{"knob:Gate", "gate", -30.0f, -48.0f}, {"knob:Output", "output", 7.0f, 0.0f}};
    for (const Case& c : cases) {
        EditorRig rig;
        rig.show_advanced();
        rig.params->find(c.id)->set_plain(c.start);
        rig.frame();
        const ImVec2 centre = rig.item(c.knob).centre();
        rig.harness.move_mouse(centre);
        rig.frame();
        // Two press and release pairs at the knob's centre, one frame each.
        for (int click = 0; click < 2; ++click) {
            rig.harness.mouse_down(true);
            rig.frame();
            rig.harness.mouse_down(false);
            rig.frame();
        }
        const auto calls = rig.setter.of(c.id);
        // Begin, set and end, all in one frame, and nothing sent on the first click.
        ASSERT_EQ(calls.size(), 3u) << c.id;
        EXPECT_EQ(calls[0].kind, Kind::Begin);
        EXPECT_EQ(calls[1].kind, Kind::Set);
        EXPECT_EQ(calls[2].kind, Kind::End);
        EXPECT_EQ(calls[0].frame, calls[2].frame) << "all in the frame of the second release";
        EXPECT_FLOAT_EQ(rig.params->find(c.id)->value(), c.reset) << c.id;
        EXPECT_EQ(rig.setter.calls.size(), 3u);
    }
}

TEST(TarvoEditorGestures, ArrowKeysOnAFocusedKnobAreCompleteGesturesAndClamp) {
    EditorRig rig;
    rig.show_advanced();
    rig.params->phase.set_plain(359.5f);
    rig.frame();
    // Clicking without moving focuses the knob and changes nothing.
    rig.click("knob:Phase");  // takes focus without moving
    EXPECT_TRUE(rig.setter.calls.empty());
    // The pointer leaves the knob, so the key has to reach the knob through its focus.
    rig.harness.move_mouse(ImVec2(5, 700));
    rig.harness.tap_key(ImGuiKey_UpArrow, [&] { rig.frame(); });
    // One step up from 359.5 would pass 360, and the value clamps at 360 in one complete gesture.
    EXPECT_FLOAT_EQ(rig.params->phase.value(), 360.0f);
    auto calls = rig.setter.of("phase");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].frame, calls[2].frame);

    // Reset from outside, as a host would; the change sends nothing because it did not come from
    // the editor.
    rig.params->phase.set_plain(0.05f);
    rig.frame();
    rig.harness.shift(true);
    rig.harness.tap_key(ImGuiKey_DownArrow, [&] { rig.frame(); });
    rig.harness.shift(false);
    // One Shift step down from 0.05 clamps at 0.
    EXPECT_FLOAT_EQ(rig.params->phase.value(), 0.0f);
    calls = rig.setter.of("phase");
    // The second key press adds another begin, set and end after the first three.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[3].kind, Kind::Begin);
    EXPECT_EQ(calls[5].kind, Kind::End);
    EXPECT_EQ(calls[3].frame, calls[5].frame);
    EXPECT_EQ(rig.editor.ui_state().help_text, knob_controls()[3].help) << "a focused knob keeps the help line";
}

TEST(TarvoEditorGestures, EachPressIsOneCompleteGestureForExactlyItsParameter) {
    struct Case {
        const char* what;
        // The path opens what the press needs, such as the ADVANCED page or the pitch popup, and
        // its own calls are cleared before the press.
        std::vector<const char*> path;  // presses before the one under test
        const char* press;
        const char* id;
        float plain;
    };
    const Case cases[] = {
        {"rate 1/4T", {}, "rate:1/4T", "rate", 6},
        {"rate 1/1", {}, "rate:1/1", "rate", 0},
        {"harmonic 2", {}, "harmonic:2", "harmonic", 2},
        {"source MIDI", {}, "source:MIDI", "source", 1},
        {"source NOTE", {}, "source:NOTE", "source", 2},
        {"bypass on", {}, "bypass", "bypass", 1},
        {"snap on", {"page:ADVANCED"}, "snap", "snap", 1},
        {"key lock minor", {"detail"}, "scale:minor", "scale", 1},
        {"follow bends", {"detail"}, "bends", "bends", 1},
        {"root A in key lock", {"detail", "scale:major"}, "note:A", "note", 33},
        {"fixed note octave up", {"source:NOTE", "detail"}, "octave:up", "note", 41},
        {"fixed note C#", {"source:NOTE", "detail"}, "note:C#", "note", 25},
    };
    // The controls are where the layout at the window's scale puts them, popups included.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        for (const Case& c : cases) {
            // Every case and every scale gets a fresh rig, so no press carries state into the
            // next.
            EditorRig rig(ImVec2(980, 716), scale);
            for (const char* step : c.path) {
                rig.click(step);
                rig.frame();
            }
            rig.setter.calls.clear();
            rig.click(c.press);
            rig.frame();
            const auto& calls = rig.setter.calls;
            ASSERT_EQ(calls.size(), 3u) << c.what;
            EXPECT_EQ(calls[0].kind, Kind::Begin) << c.what;
            EXPECT_EQ(calls[1].kind, Kind::Set) << c.what;
            EXPECT_EQ(calls[2].kind, Kind::End) << c.what;
            EXPECT_EQ(calls[0].frame, calls[2].frame) << c.what;
            for (const Call& call : calls) EXPECT_EQ(call.id, c.id) << c.what;
            const plugfw::Param& param = *rig.params->find(c.id);
            // The normalized value sent must be the parameter's normalization of the expected
            // plain value, and the parameter must hold that plain value afterwards.
            EXPECT_NEAR(calls[1].normalized, param.normalize(c.plain), 1e-6) << c.what;
            EXPECT_FLOAT_EQ(param.value(), c.plain) << c.what;
        }
    }
}

TEST(TarvoEditorGestures, RateAndHarmonicOnlySetWhileBypassAndSnapToggle) {
    EditorRig rig;
    // 1/8 and harmonic 4 are already the defaults, so these presses change nothing.
    rig.click("rate:1/8");  // already selected
    rig.click("harmonic:4");
    rig.frame();
    EXPECT_TRUE(rig.setter.calls.empty()) << "pressing the selected value sends nothing";
    rig.click("bypass");
    rig.click("bypass");
    rig.frame();
    // Each bypass press is its own gesture, and two presses bring it back to off.
    EXPECT_EQ(rig.setter.count("bypass", Kind::Begin), 2);
    EXPECT_FALSE(rig.params->bypass.on());
    rig.show_advanced();
    rig.click("snap");
    EXPECT_TRUE(rig.params->snap.on());
    rig.click("snap");
    EXPECT_FALSE(rig.params->snap.on());
}

// Host timing is saved state, not a parameter: a press sets it in the parameter set, where
// the audio thread and the saved state read it, and the host hears of no parameter change.
TEST(TarvoEditor, HostTimingChoicesSetTheSavedSettingWithoutAGesture) {
    EditorRig rig;
    EXPECT_FALSE(rig.probe.has("host timing:AUTO")) << "on the ADVANCED page only";
    rig.show_advanced();
    // Each choice is clicked in turn on the ADVANCED page, and the setting in the parameter set
    // must follow at once.
    for (const HostTiming timing : {HostTiming::Output, HostTiming::Input, HostTiming::Auto}) {
        rig.click("host timing:" + std::string(host_timing_label(timing)));
        EXPECT_EQ(rig.params->host_timing(), timing);
    }
    // A state load changes it behind the editor's back; the next frame shows it selected.
    rig.params->set_host_timing(HostTiming::Output);
    rig.frame();
    rig.click("host timing:OUTPUT");
    EXPECT_EQ(rig.params->host_timing(), HostTiming::Output);
    // Host timing goes straight to the parameter set, never through the setter.
    EXPECT_TRUE(rig.setter.calls.empty());
}

TEST(TarvoEditor, GraphDrawsThePlayheadWhereTheBarPositionIs) {
    EditorRig rig;
    EngineStatus s = initial_status();
    // 7.5 quarters is 3.5 into the second bar, 7/8 of the way across.
    s.position_beats = 7.5;  // half way through the second beat of the bar's last quarter
    rig.status->push(s);
    rig.frame();
    const common::ui::ItemRect graph = rig.item("graph");
    // At the default height the graph has its base height.
    EXPECT_FLOAT_EQ(graph.height(), GRAPH_HEIGHT);
    const PlotRect plot = plot_area({graph.min, graph.max}, 1.0f);
    // The expectation floors the position, so the line starts at a whole pixel.
    const float expected = std::floor(plot.min.x + plot.width() * 7.0f / 8.0f);
    float playhead_min = 1e9f;
    float playhead_max = -1e9f;
    const ImDrawData& data = rig.harness.draw_data();
    for (int l = 0; l < data.CmdListsCount; ++l)
        for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer)
            if (v.col == common::ui::white_alpha(90).u32()) {
                playhead_min = std::min(playhead_min, v.pos.x);
                playhead_max = std::max(playhead_max, v.pos.x);
            }
    EXPECT_FLOAT_EQ(playhead_min, expected);
    EXPECT_FLOAT_EQ(playhead_max, expected + 1.0f) << "one pixel wide";
}

TEST(TarvoEditor, MainPageShowsFourKnobsAndAdvancedAddsPhaseGateAndSnap) {
    EditorRig rig;
    for (const char* key : {"knob:Depth", "knob:Low cut", "knob:Width", "knob:Output"}) EXPECT_TRUE(rig.probe.has(key));
    for (const char* key : {"knob:Phase", "knob:Gate", "snap"}) EXPECT_FALSE(rig.probe.has(key)) << key;
    // The page decides how many knob columns there are: 4 on MAIN and 6 on ADVANCED.
    EXPECT_EQ(knob_columns(Page::Main), 4u);
    EXPECT_EQ(knob_columns(Page::Advanced), 6u);

    rig.click("page:ADVANCED");
    rig.frame();
    EXPECT_EQ(rig.editor.ui_state().page, Page::Advanced);
    for (const char* key :
         {"knob:Depth", "knob:Low cut", "knob:Width", "knob:Phase", "knob:Gate", "knob:Output", "snap"})
        EXPECT_TRUE(rig.probe.has(key)) << key;
    // Columns in order, equally spaced, each knob 72 px.
    float previous = -1;
    float gap = -1;
    for (const char* key : {"knob:Depth", "knob:Low cut", "knob:Width", "knob:Phase", "knob:Gate", "knob:Output"}) {
        const common::ui::ItemRect r = rig.item(key);
        EXPECT_FLOAT_EQ(r.width(), 72.0f);
        if (previous >= 0) {
            if (gap >= 0) {
                EXPECT_NEAR(r.min.x - previous, gap, 1.0f) << key;
            }
            gap = r.min.x - previous;
        }
        previous = r.min.x;
    }
    rig.click("page:MAIN");
    rig.frame();
    EXPECT_FALSE(rig.probe.has("knob:Phase"));
    // The page belongs to the editor, so switching it sends no parameter change.
    EXPECT_TRUE(rig.setter.calls.empty()) << "the page is the editor's own, not a parameter";
}

// A control outside the window can be neither seen nor clicked: at the smallest size the
// editor allows and at its default size, on both pages and with the pitch popup open, every
// control the editor draws lies wholly inside the window.
TEST(TarvoEditor, EveryControlLiesInsideTheWindowAtTheMinimumAndDefaultSizes) {
    // Three scales, two sizes, two pages and popup closed or open make 24 fresh rigs.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        for (const plugfw::WindowSize size : {TarvoEditor::MIN_SIZE, TarvoEditor::DEFAULT_SIZE}) {
            for (const Page page : {Page::Main, Page::Advanced}) {
                for (const bool popup : {false, true}) {
                    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " at " +
                                 std::to_string(scale) + (page == Page::Main ? ", main page" : ", advanced page") +
                                 (popup ? ", popup" : ""));
                    EditorRig rig(ImVec2(static_cast<float>(size.width), static_cast<float>(size.height)), scale);
                    rig.editor.ui_state().page = page;
                    rig.frame();
                    if (popup) {
                        rig.click("detail");
                        rig.frame();
                        ASSERT_TRUE(rig.probe.has("popup"));
                    }
                    // The last harmonic button must have been drawn before any rectangle is
                    // checked.
                    ASSERT_TRUE(rig.probe.has("harmonic:8"));
                    const ImVec2 display = rig.harness.io().DisplaySize;
                    // Every probed key, including the popup's controls, must lie within the
                    // display in window pixels.
                    for (const auto& [key, rect] : rig.probe.items()) {
                        EXPECT_GE(rect.min.x, 0.0f) << key;
                        EXPECT_GE(rect.min.y, 0.0f) << key;
                        EXPECT_LE(rect.max.x, display.x) << key;
                        EXPECT_LE(rect.max.y, display.y) << key;
                    }
                }
            }
        }
    }
}

// A host that makes the window taller (Ardour's plug-in window, enlarged) gets a taller graph,
// not an empty band under the help line: the gap between the help line and the window's bottom
// is what it is at the default size, and the read-outs stay beside the graph at its height.
TEST(TarvoEditor, HeightBeyondTheDefaultGoesToTheGraph) {
    // Both values are in logical pixels: the band from the top of the help line to the bottom of
    // the window, and the graph's height.
    const auto band_and_graph = [](ImVec2 size, float scale) {
        EditorRig rig(size, scale);
        const float bottom = rig.harness.io().DisplaySize.y;
        return std::pair{(bottom - rig.item("help").min.y) / scale, rig.item("graph").height() / scale};
    };
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        const auto [band, graph] = band_and_graph(ImVec2(980, 716), scale);
        EXPECT_FLOAT_EQ(graph, GRAPH_HEIGHT);
        // 1300 x 1000 adds 284 px and 980 x 717 adds 1 px to the graph. 900 x 676 is shorter than
        // the default, so the graph keeps its base height and the band is not compared.
        for (const ImVec2 size : {ImVec2(1300, 1000), ImVec2(980, 717), ImVec2(900, 676)}) {
            SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
            const auto [taller_band, taller_graph] = band_and_graph(size, scale);
            const float extra = std::max(size.y - 716.0f, 0.0f);
            EXPECT_NEAR(taller_graph, GRAPH_HEIGHT + extra, 0.5f);
            if (extra > 0.0f) {
                EXPECT_NEAR(taller_band, band, 1.0f);
            }
        }
    }
    // graph_height_for falls back to the base height when given NaN, since a NaN extra is not
    // greater than zero.
    EXPECT_FLOAT_EQ(graph_height_for(std::numeric_limits<float>::quiet_NaN()), GRAPH_HEIGHT);
}

// same layout, not one that reflows. Within a logical pixel: each layout rounds to its own
// whole pixels, and what the one at scale 1 rounded off is scaled with it.
TEST(TarvoEditor, AtAScaleEveryControlIsItsRectangleAtOneTimesTheScale) {
    for (const float scale : {1.5f, 2.0f}) {
        for (const Page page : {Page::Main, Page::Advanced}) {
            for (const bool popup : {false, true}) {
                SCOPED_TRACE(std::to_string(scale) + (page == Page::Main ? ", main page" : ", advanced page") +
                             (popup ? ", popup" : ""));
                // Each call builds a fresh rig at its own scale, with the same page and popup
                // state, and returns every probed rectangle.
                const auto layout = [&](float at) {
                    EditorRig rig(ImVec2(980, 716), at);
                    rig.editor.ui_state().page = page;
                    rig.frame();
                    if (popup) {
                        rig.click("detail");
                        rig.frame();
                    }
                    return rig.probe.items();
                };
                const auto unscaled = layout(1.0f);
                const auto scaled = layout(scale);
                // The scaled layout has exactly the same set of controls as the unscaled one.
                ASSERT_EQ(scaled.size(), unscaled.size());
                for (const auto& [key, rect] : unscaled) {
                    const auto it = scaled.find(key);
                    ASSERT_NE(it, scaled.end()) << key;
                    // The tolerance is one logical pixel, which is scale pixels in the window.
                    EXPECT_NEAR(it->second.min.x, rect.min.x * scale, scale) << key;
                    EXPECT_NEAR(it->second.min.y, rect.min.y * scale, scale) << key;
                    EXPECT_NEAR(it->second.max.x, rect.max.x * scale, scale) << key;
                    EXPECT_NEAR(it->second.max.y, rect.max.y * scale, scale) << key;
                }
            }
        }
    }
}

TEST(TarvoEditor, HelpLineFollowsTheHoveredControl) {
    EditorRig rig;
    rig.show_advanced();
    struct Case {
        const char* hover;
        std::string_view help;
    };
    const Case cases[] = {
        {"knob:Depth", knob_controls()[0].help},
        {"name:Depth", DESCRIPTION},
        {"field:Depth", DESCRIPTION},
        {"knob:Low cut", knob_controls()[1].help},
        {"knob:Gate", knob_controls()[4].help},
        {"knob:Output", "Output trim."},
        {"rate:1/16T", RATE_HELP},
        {"harmonic:7", HARMONIC_HELP},
        {"snap", SNAP_HELP},
        {"host timing:OUTPUT", HOST_TIMING_HELP},
        {"bypass", DESCRIPTION},
        {"graph", DESCRIPTION},
    };
    for (const Case& c : cases) {
        rig.hover(c.hover);
        EXPECT_EQ(rig.editor.ui_state().help_text, c.help) << c.hover;
    }
    // Hovering alone must never send a parameter change.
    EXPECT_TRUE(rig.setter.calls.empty());
}

TEST(TarvoEditor, ResizeHandleRequestsASizeOnceNeverBelowTheMinimum) {
    EditorRig rig;
    const common::ui::ItemRect handle = rig.item("resize");
    // At scale 1 the corner handle is 12 px square, in the window's bottom-right corner.
    EXPECT_FLOAT_EQ(handle.width(), 12.0f);
    EXPECT_FLOAT_EQ(handle.max.x, 980.0f);
    EXPECT_FLOAT_EQ(handle.max.y, 716.0f);

    rig.harness.move_mouse(handle.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    rig.harness.move_mouse(ImVec2(1100, 800));
    rig.frame();
    // The size is the pointer plus half the handle: 1100 + 6 and 800 + 6.
    EXPECT_EQ(rig.editor.take_requested_size(), (plugfw::WindowSize{1106, 806}));
    // take_requested_size swaps the stored size for 0, so a second call finds nothing.
    EXPECT_FALSE(rig.editor.take_requested_size()) << "taken once";
    rig.frame();
    // request_size skips a size equal to the last one it stored, so a pointer that rests asks for
    // nothing again.
    EXPECT_FALSE(rig.editor.take_requested_size()) << "a resting pointer asks nothing new";
    rig.harness.move_mouse(ImVec2(300, 200));
    rig.frame();
    // 306 x 206 is below the minimum, which is what is asked for instead.
    EXPECT_EQ(rig.editor.take_requested_size(), (plugfw::WindowSize{900, 676}));
    rig.harness.mouse_down(false);
    rig.frame();
    rig.harness.move_mouse(ImVec2(1300, 900));
    rig.frame();
    // Once the button is up the handle is no longer held, so pointer moves ask for nothing.
    EXPECT_FALSE(rig.editor.take_requested_size()) << "only while dragged";
    EXPECT_TRUE(rig.setter.calls.empty());
}

// At a scale the handle and the pointer are in the window's pixels, and the size asked for
// is logical: what a project saves, whichever screen it was saved on.
TEST(TarvoEditor, ResizeHandleAtAScaleAsksForLogicalSizes) {
    EditorRig rig(ImVec2(980, 716), 2.0f);
    const common::ui::ItemRect handle = rig.item("resize");
    // At scale 2 the handle is 24 px, and the window is 1960 x 1432 pixels.
    EXPECT_FLOAT_EQ(handle.width(), 24.0f);
    EXPECT_FLOAT_EQ(handle.max.x, 1960.0f);
    EXPECT_FLOAT_EQ(handle.max.y, 1432.0f);
    rig.harness.move_mouse(handle.centre());
    rig.frame();
    rig.harness.mouse_down(true);
    rig.frame();
    rig.harness.move_mouse(ImVec2(2200, 1600));
    rig.frame();
    // 2200 / 2 + 6 = 1106 and 1600 / 2 + 6 = 806: the pointer is divided by the scale before half
    // the handle is added.
    EXPECT_EQ(rig.editor.take_requested_size(), (plugfw::WindowSize{1106, 806}));
    rig.harness.move_mouse(ImVec2(600, 400));
    rig.frame();
    EXPECT_EQ(rig.editor.take_requested_size(), (plugfw::WindowSize{900, 676}));
    rig.harness.mouse_down(false);
    rig.frame();
}

TEST(RequestedSize, PointerPlusHalfTheHandleRoundedAndClamped) {
    struct Case {
        ImVec2 pointer;
        ImVec2 origin;
        plugfw::WindowSize expected;
    };
    // Worked cases: 994.4 + 6 rounds to 1000, and 670.5 + 6 = 676.5 rounds to 677. A window origin
    // of 100 is subtracted first, and sizes too large for 32 bits saturate at 4294967295.
    const Case cases[] = {
        {{1000, 700}, {0, 0}, {1006, 706}},     {{994.4f, 670.5f}, {0, 0}, {1000, 677}},
        {{10, 10}, {0, 0}, {900, 676}},         {{-500, -500}, {0, 0}, {900, 676}},
        {{1100, 800}, {100, 100}, {1006, 706}}, {{5e9f, 1e10f}, {0, 0}, {4294967295u, 4294967295u}},
    };
    for (const Case& c : cases) EXPECT_EQ(requested_size(c.pointer, c.origin, 1.0f), c.expected) << c.pointer.x;

    struct ScaledCase {
        ImVec2 pointer;
        float scale;
        plugfw::WindowSize expected;
    };
    const ScaledCase scaled[] = {
        {{2000, 1400}, 2.0f, {1006, 706}},
        {{1500, 1050}, 1.5f, {1006, 706}},
        {{1501, 1051}, 1.5f, {1007, 707}},
        {{100, 100}, 2.0f, {900, 676}},
    };
    for (const ScaledCase& c : scaled)
        EXPECT_EQ(requested_size(c.pointer, ImVec2(0, 0), c.scale), c.expected) << c.pointer.x << " at " << c.scale;
}

TEST(TarvoEditorRobustness, PopupOpenWhileTheHostSwitchesToMidi) {
    EditorRig rig;
    rig.click("detail");
    rig.frame();
    ASSERT_TRUE(rig.probe.has("popup"));
    // A source change from outside removes the pitch detail button, and the popup that hangs from
    // it closes along with it.
    rig.params->source.set_plain(1.0f);  // the host changed the source
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_FALSE(rig.probe.has("popup"));
    EXPECT_FALSE(rig.probe.has("detail"));
    EXPECT_TRUE(rig.probe.has("source:AUDIO"));
    // Going back to audio brings the button back, but not the popup.
    rig.params->source.set_plain(0.0f);
    rig.frame();
    EXPECT_FALSE(rig.probe.has("popup"));
    EXPECT_TRUE(rig.setter.calls.empty());
}

TEST(TarvoEditorRobustness, PopupClosesOnEscapeAndOnAClickOutside) {
    EditorRig rig;
    rig.click("detail");
    rig.frame();
    ASSERT_TRUE(rig.probe.has("popup"));
    rig.harness.tap_key(ImGuiKey_Escape, [&] { rig.frame(); });
    EXPECT_FALSE(rig.probe.has("popup"));
    rig.click("detail");
    rig.frame();
    ASSERT_TRUE(rig.probe.has("popup"));
    // A point 200 px left of the graph's centre lies outside the popup, and clicking there closes
    // it.
    rig.harness.click(rig.item("graph").centre() - ImVec2(200, 0), [&] { rig.frame(); });
    EXPECT_FALSE(rig.probe.has("popup"));
    EXPECT_TRUE(rig.setter.calls.empty());
}

TEST(TarvoEditorRobustness, ZeroSizeTinyAndHugeWindowsPageSwitchesAndManyFrames) {
    EditorRig rig;
    // The display goes down to 0 x 0 and up to 4000 x 3000 and back. update keeps the window at
    // least 1 x 1, so no size ends the frame loop early.
    const ImVec2 sizes[] = {{0, 0}, {1, 1}, {50, 700}, {4000, 3000}, {980, 716}};
    for (const ImVec2 size : sizes) {
        rig.harness.set_display(size);
        for (int i = 0; i < 3; ++i) rig.frame();
    }
    rig.click("detail");
    // Many frames with the pointer sweeping over everything, pages switching under it.
    for (int i = 0; i < 400; ++i) {
        // The pointer sweeps the default window in steps of 37 and 53 px. It presses for one frame
        // in every seven, and the page and the source change under it every 50 and 90 frames.
        rig.harness.move_mouse(ImVec2(static_cast<float>((i * 37) % 980), static_cast<float>((i * 53) % 716)));
        rig.harness.mouse_down(i % 7 == 3);
        if (i % 50 == 0) rig.editor.ui_state().page = i % 100 == 0 ? Page::Advanced : Page::Main;
        if (i % 90 == 0) rig.params->source.set_plain(static_cast<float>((i / 90) % 3));
        EngineStatus s = initial_status();
        // A new status every frame, with moving positions and notes that come and go, so the
        // read-outs and the graph change as they draw.
        s.position_beats = i * 0.05;
        s.frequency_hz = static_cast<float>(i % 5) * 30.0f;
        s.has_note = i % 3 == 0;
        s.note = static_cast<std::uint8_t>(i % 128);
        rig.status->push(s);
        rig.frame();
    }
    // After the button is released, two more frames give the edit diff the chance to close any
    // gesture still open.
    rig.harness.mouse_down(false);
    rig.frame();
    rig.frame();
    for (const bool open : rig.editor.ui_state().gesture_open) EXPECT_FALSE(open) << "every gesture ended";
    int begins = 0;
    int ends = 0;
    for (const Call& c : rig.setter.calls) {
        begins += c.kind == Kind::Begin;
        ends += c.kind == Kind::End;
    }
    // Every begin sent in the sweep must have its end.
    EXPECT_EQ(begins, ends);
    EXPECT_LT(rig.max_vertices, 65536) << "16-bit indices must reach every vertex";
}

}  // namespace
}  // namespace tarvo
