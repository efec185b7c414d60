// Tarvo's editor through the built plug-in, on the test's desktop of the OS the tests are
// built for (tarvo_editor_fixture.hpp); what only one OS has is in its own file.

#include "tarvo_editor_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <string>

namespace tarvo::gui_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST_F(TarvoEditorThroughClap, NegotiatesOpensAndTurnsAClickAndADragIntoGestures) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->has_gui());

    const std::string api = driver_->api();
    const char* other_api = api == clap_abi::window_api_x11 ? clap_abi::window_api_win32 : clap_abi::window_api_x11;
    EXPECT_TRUE(p->gui_is_api_supported(api, false));
    EXPECT_FALSE(p->gui_is_api_supported(api, true)) << "embedded only";
    EXPECT_FALSE(p->gui_is_api_supported(other_api, false));
    const auto preferred = p->gui_preferred_api();
    ASSERT_TRUE(preferred.has_value()) << preferred.error();
    EXPECT_EQ(preferred->api, api);
    EXPECT_FALSE(preferred->is_floating);

    ASSERT_TRUE(p->gui_create(api, false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "a new instance's size";
    EXPECT_TRUE(p->gui_can_resize());
    EXPECT_EQ(p->gui_adjust_size({100, 100}).value_or(host::GuiSize{}), (host::GuiSize{900, 676}))
        << "rounded up to the minimum";
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "adjust_size applies nothing";

    ASSERT_TRUE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {980, 716}));
    ASSERT_TRUE(p->gui_show().has_value());
    ASSERT_TRUE(eventually([&] { return driver_->visible(child); }));
    settle(300ms);
    ASSERT_TRUE(drawing());

    // A click on MIDI: the value is there at once, its gesture waits for the host's flush,
    // which the plug-in asked for since nothing is processing.
    const Layout& layout = default_layout();
    p->host().clear_calls();
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout.midi, SOURCE, SOURCE_MIDI, *p));
    settle(60ms);  // a few more frames: nothing more may be queued
    EXPECT_EQ(describe(flush(*p)), "begin source, value source 1, end source");
    EXPECT_EQ(p->param_value(SOURCE).value_or(-1.0), SOURCE_MIDI);
    EXPECT_GE(p->host().calls().param_flush_requests, 1);
    EXPECT_EQ(describe(flush(*p)), "") << "each edit is sent once";

    // A drag up the Depth knob: one gesture of one or more values, rising.
    const double depth_before = p->param_value(DEPTH).value();
    const Point knob = layout.depth;
    // The travel from the MIDI label must not count as a drag.
    ASSERT_NO_FATAL_FAILURE(drag_up(knob, DEPTH, *p));

    std::vector<ParamEvent> drag;
    ASSERT_TRUE(eventually([&] {
        const auto more = flush(*p);
        drag.insert(drag.end(), more.begin(), more.end());
        return ends_a_gesture(drag);
    })) << "no gesture end: "
        << describe(drag);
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

    // Set smaller than the minimum: the window takes the minimum.
    ASSERT_TRUE(p->gui_set_size({100, 100}).has_value());
    EXPECT_TRUE(eventually([&] { return window_is(child, {900, 676}); }));

    p->gui_destroy();
    EXPECT_TRUE(driver_->children(parent_).empty());
}

// Drags of the Depth knob whose input arrives as window systems deliver it under load:
// several moves to a frame, the last move and the release together, a slow frame in the
// middle, and a host that hands each value back a step late. Each ends exactly where its
// travel says (70 % and 54 px up is 100 %, not a step short), the host hears that value
// last and holds it, and the saved state keeps it.
TEST_F(TarvoEditorThroughClap, ADragEndsExactlyWhereThePointerIsReleased) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    const Point knob = default_layout().depth;
    const auto depth = [&] { return p->param_value(DEPTH).value_or(-1.0); };

    for (const ScriptedDrag& drag : depth_drags()) {
        SCOPED_TRACE(drag.what);
        // Each drag on its own: the host sets where it starts, should the one before have failed.
        const host::Event start = host::make_param_value_event(0, DEPTH, drag.from);
        ASSERT_TRUE(p->flush_params({&start, 1}).has_value());
        ASSERT_EQ(depth(), drag.from);
        std::vector<ParamEvent> heard;
        std::vector<double> unechoed;
        // The host's turn between batches: it collects the editor's events and, if it echoes,
        // hands back what it collected the turn before.
        const auto host_turn = [&] {
            std::vector<host::Event> echo;
            for (const double v : unechoed) echo.push_back(host::make_param_value_event(0, DEPTH, v));
            unechoed.clear();
            const auto out = p->flush_params(echo);
            ASSERT_TRUE(out.has_value()) << out.error();
            for (const ParamEvent& e : param_events(*out)) {
                heard.push_back(e);
                if (drag.late_echo && e.kind == ParamEvent::Kind::Value) unechoed.push_back(e.value);
            }
        };
        ASSERT_NO_FATAL_FAILURE(play_drag(knob, drag, depth, host_turn));
        ASSERT_TRUE(eventually([&] {
            host_turn();
            return ends_a_gesture(heard);
        })) << "no gesture end: "
            << describe(heard);
        host_turn();

        ASSERT_GE(heard.size(), 3u) << describe(heard);
        EXPECT_EQ(heard.front().kind, ParamEvent::Kind::Begin) << describe(heard);
        for (const ParamEvent& e : heard) EXPECT_EQ(e.param, DEPTH) << describe(heard);
        EXPECT_EQ(heard[heard.size() - 2].kind, ParamEvent::Kind::Value) << describe(heard);
        EXPECT_EQ(heard[heard.size() - 2].value, drag.to) << "the last value the host heard: " << describe(heard);
        EXPECT_EQ(depth(), drag.to) << "the value held: " << std::setprecision(9) << depth();
    }

    const auto saved = p->save_state();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto reopened = create_instance();
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->load_state(*saved).has_value());
    EXPECT_EQ(reopened->param_value(DEPTH).value_or(-1.0), depth_drags().back().to) << "the saved state";
    p->gui_destroy();
}

// Hosts with the transport stopped. One leaves the track unmonitored: it neither processes
// nor answers request_flush, so the editor's events never leave the plug-in, and each finished
// gesture must mark its project dirty through clap.state, from the main thread. Another never
// answers request_callback either, and hears the marks only through the timer the plug-in
// holds while its editor is open. The attentive one flushes on request, receives the events as
// before, and answers callbacks and runs timers both, and still hears each gesture once.
// Either way the project is modified and a state saved afterwards holds the new values.
TEST_F(TarvoEditorThroughClap, EveryFinishedGestureReachesTheHostWhetherOrNotItFlushes) {
    for (const host::HostProfile& profile : {host::profiles::stopped_and_unmonitored,
                                             host::profiles::never_answers_callbacks, host::profiles::attentive}) {
        SCOPED_TRACE(profile.name);
        auto p = create_instance();
        ASSERT_NE(p, nullptr);
        p->set_profile(profile);
        ASSERT_NO_FATAL_FAILURE(open(*p));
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
        ASSERT_NO_FATAL_FAILURE(drag_up(default_layout().depth, DEPTH, *p));
        ASSERT_TRUE(marked(2)) << "the drag marked nothing";
        const double depth_after = p->param_value(DEPTH).value();
        EXPECT_GT(depth_after, depth_before + 0.05);

        // A few more timer periods of the loop and frames of the editor: nothing more is marked.
        const auto more = param_events(p->idle_for(250ms));
        sent.insert(sent.end(), more.begin(), more.end());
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
        EXPECT_EQ(p->host().registered_timer_count(), 0u) << "the timer goes with the editor";
        EXPECT_EQ(p->host().calls().rule_breaks, std::vector<std::string>{}) << "timers only from the main thread";
    }
}

TEST_F(TarvoEditorThroughClap, SetSizeResizesTheWindowAndTheSizeTravelsInTheState) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    const TestWindow child = editor_window();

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
        const auto image = driver_->capture(child);
        return image && image->width == 1200 && distinct_colours(*image, {980, 0, 1200, 800}) > 20;
    })) << "the editor draws at its new size";

    auto fresh = create_instance();
    ASSERT_NE(fresh, nullptr);
    const auto loaded = fresh->load_state(saved);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_TRUE(fresh->gui_create(driver_->api(), false).has_value());
    EXPECT_EQ(fresh->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1200, 800}));
    fresh->gui_destroy();
}

TEST_F(TarvoEditorThroughClap, HidesShowsClosesAndReopensAndAnswersWhileTheAudioRuns) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(open(*p));
    TestWindow child = editor_window();

    ASSERT_TRUE(p->gui_hide().has_value());
    EXPECT_TRUE(eventually([&] { return !driver_->visible(child); }));
    ASSERT_TRUE(p->gui_show().has_value());
    EXPECT_TRUE(eventually([&] { return driver_->visible(child); }));
    EXPECT_TRUE(drawing());

    p->gui_destroy();
    EXPECT_FALSE(p->gui_created());
    EXPECT_TRUE(driver_->children(parent_).empty()) << "destroy takes the window away at once";

    ASSERT_NO_FATAL_FAILURE(open(*p));
    child = editor_window();

    // The audio thread's part runs on this thread, next to the editor's own.
    ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
    ASSERT_TRUE(p->start_processing().has_value());
    ToneSource tone;
    for (int i = 0; i < 20; ++i) process(*p, tone);

    // While processing, an edit leaves with the next block's output events, unasked.
    p->host().clear_calls();
    driver_->click(child, default_layout().midi.x, default_layout().midi.y);
    std::vector<ParamEvent> sent;
    int blocks = 0;
    const auto deadline = Clock::now() + 5s;
    while (!ends_a_gesture(sent) && Clock::now() < deadline) {
        const auto events = process(*p, tone);
        sent.insert(sent.end(), events.begin(), events.end());
        ++blocks;
        settle(2ms);
    }
    EXPECT_EQ(describe(sent), "begin source, value source 1, end source");
    EXPECT_EQ(p->host().calls().param_flush_requests, 0) << "no flush is asked for while processing";
    EXPECT_EQ(describe(flush(*p)), "") << "nothing was left behind for a flush";

    // More audio, with the editor reading the engine's status all along.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(describe(process(*p, tone)), "");
        settle(1ms);
    }
    EXPECT_GT(tone.output_peak(), 0.1f) << "the tone comes through";
    EXPECT_TRUE(drawing());
    p->stop_processing();
    p->deactivate();
    EXPECT_TRUE(drawing()) << "deactivating leaves the editor drawing";
}

// The title's accent bar, 4 x 26 logical pixels at the window's left edge: how many pixels of
// column `x` show its colour.
unsigned accent_pixels_in_column(const Image& image, unsigned x) {
    unsigned n = 0;
    for (unsigned y = 0; y < image.height; ++y) {
        const std::uint32_t p = image.pixel(x, y);
        n += p == ((255u << 16) | (1u << 8) | 96u);
    }
    return n;
}

// The editor as a host shows it at a scale of 1 and of 2, with a MIDI note playing; the
// pictures are kept (TARVO_SCREENSHOT_DIR) as the manual's.
TEST_F(TarvoEditorThroughClap, ScreenshotShowsTheReadoutsOfAMidiNote) {
    struct Shot {
        double scale;
        unsigned width, height;
        const char* output;
        const char* picture;
    };
    const Shot shots[] = {{1.0, 980, 716, "tarvo_editor_midi_a1.png", "editor.png"},
                          {2.0, 1960, 1432, "tarvo_editor_midi_a1_2x.png", "editor-2x.png"}};
    parent_ = driver_->create_parent(2000, 1500);  // room for the window at twice its size
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.scale);
        const auto scale = static_cast<float>(shot.scale);
        auto p = create_instance();
        ASSERT_NE(p, nullptr);
        const host::Event midi[] = {host::make_param_value_event(0, SOURCE, SOURCE_MIDI)};
        ASSERT_TRUE(p->flush_params(midi).has_value());
        ASSERT_TRUE(p->gui_set_scale(shot.scale).has_value());
        ASSERT_NO_FATAL_FAILURE(open(*p));
        const Box readouts = layout_at(scale).readouts;

        // Without audio the read-outs stand still.
        settle(150ms);
        const auto before = frame(*p);
        settle(150ms);
        const auto still = frame(*p);
        ASSERT_TRUE(before && still);
        EXPECT_TRUE(same_pixels(*before, *still, readouts));

        // Half a second of A1 (55 Hz) with its note-on (key 33) at the start, the editor open.
        ASSERT_TRUE(p->activate(SAMPLE_RATE, 1, BLOCK).has_value());
        ASSERT_TRUE(p->start_processing().has_value());
        ToneSource tone;
        const host::Event note_on[] = {host::make_note_event(clap_abi::event_note_on, 0, 33, 1.0)};
        process(*p, tone, note_on);
        for (std::uint32_t done = BLOCK; done < SAMPLE_RATE / 2; done += BLOCK) {
            process(*p, tone);
            plugfw::gui::testing::answer_messages();
        }

        // Frames take the last status in: the read-outs change, then stand still. Twice the
        // pixels take a software renderer on a busy machine a while.
        std::optional<Image> image;
        eventually(
            [&] {
                auto next = frame(*p);
                const bool still =
                    next && image && !same_pixels(*before, *next, readouts) && same_pixels(*image, *next, readouts);
                image = std::move(next);
                return still;
            },
            10s);
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width, shot.width);
        ASSERT_EQ(image->height, shot.height);
        EXPECT_GE(image->distinct_colours(), 50u) << "text, knobs and cards, not one flat colour";
        EXPECT_FALSE(same_pixels(*before, *image, readouts)) << "the read-outs show the note";
        // Drawn at the scale, not stretched: the bar is 4 x 26 logical pixels at every scale.
        EXPECT_NEAR(accent_pixels_in_column(*image, static_cast<unsigned>(2.0f * scale)), 26.0f * scale, 2.0f);
        EXPECT_EQ(accent_pixels_in_column(*image, static_cast<unsigned>(5.0f * scale)), 0u);

        std::filesystem::create_directories(output_dir());
        const std::string path = (output_dir() / shot.output).string();
        EXPECT_TRUE(plugfw::gui::testing::write_png(*image, path)) << path;
        if (const char* dir = std::getenv("TARVO_SCREENSHOT_DIR"); dir && *dir) {
            std::filesystem::create_directories(dir);
            const std::string copy = (std::filesystem::path(dir) / shot.picture).string();
            EXPECT_TRUE(plugfw::gui::testing::write_png(*image, copy)) << copy;
        }

        p->gui_destroy();
        EXPECT_TRUE(driver_->children(parent_).empty());
    }
}

// At the host's scale of 2 the window is the editor's logical size in twice the pixels, the
// user's clicks and drags land where that layout puts the controls, a scale set while the
// window is open is refused and changes nothing, and the state keeps the logical size: a
// project saved at 200 % opens the same at 100 %.
TEST_F(TarvoEditorThroughClap, AtTheHostsScaleOfTwoTheWindowIsTwiceTheSizeAndTheStateStaysLogical) {
    parent_ = driver_->create_parent(2000, 1500);
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->gui_set_scale(2.0).has_value());
    ASSERT_TRUE(p->gui_create(driver_->api(), false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    EXPECT_EQ(p->gui_adjust_size({100, 100}).value_or(host::GuiSize{}), (host::GuiSize{1800, 1352}))
        << "the minimum, in pixels";
    ASSERT_TRUE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {1960, 1432}));
    ASSERT_TRUE(p->gui_show().has_value());
    ASSERT_TRUE(drawing());

    EXPECT_FALSE(p->gui_set_scale(1.0).has_value()) << "refused while the window is open";
    settle(100ms);
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    EXPECT_TRUE(window_is(child, {1960, 1432}));

    const Layout& layout = layout_at(2.0f);
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout.midi, SOURCE, SOURCE_MIDI, *p));
    const double depth_before = p->param_value(DEPTH).value();
    ASSERT_NO_FATAL_FAILURE(drag_up(layout.depth, DEPTH, *p));
    EXPECT_GT(p->param_value(DEPTH).value(), depth_before + 0.05);

    const auto logical_size_saved = [&](const char* size) {
        std::string json;
        const bool found = eventually([&] {
            const auto saved = p->save_state().value_or(std::vector<std::uint8_t>{});
            json.assign(saved.begin(), saved.end());
            return json.find(std::string(R"("editor":"{\"size\":)") + size + "}") != std::string::npos;
        });
        EXPECT_TRUE(found) << json;
        return found;
    };
    EXPECT_TRUE(logical_size_saved("[980,716]"));

    ASSERT_TRUE(p->gui_set_size({2400, 1600}).has_value());
    EXPECT_TRUE(eventually([&] { return window_is(child, {2400, 1600}); }));
    EXPECT_TRUE(logical_size_saved("[1200,800]"));
    const auto saved = p->save_state();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    p->gui_destroy();

    auto at_100 = create_instance();
    ASSERT_NE(at_100, nullptr);
    ASSERT_TRUE(at_100->load_state(*saved).has_value());
    ASSERT_TRUE(at_100->gui_create(driver_->api(), false).has_value());
    ASSERT_TRUE(at_100->gui_set_scale(1.0).has_value());
    EXPECT_EQ(at_100->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1200, 800}));
    at_100->gui_destroy();
}

TEST_F(TarvoEditorThroughClap, CallsOutOfOrderFailCleanly) {
    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    const char* api = driver_->api();
    const clap_abi::clap_window_t parent = driver_->clap_window(parent_);

    EXPECT_FALSE(p->gui_show().has_value()) << "show before create";
    EXPECT_FALSE(p->gui_set_parent(parent).has_value()) << "set_parent before create";
    EXPECT_FALSE(p->gui_set_size({1000, 700}).has_value()) << "set_size before create";
    EXPECT_FALSE(p->gui_get_size().has_value()) << "get_size before create";
    p->gui_destroy();  // nothing to destroy
    EXPECT_TRUE(driver_->children(parent_).empty());

    ASSERT_TRUE(p->gui_create(api, false).has_value());
    EXPECT_FALSE(p->gui_create(api, false).has_value()) << "a second create";
    EXPECT_FALSE(p->gui_show().has_value()) << "show before set_parent";
    EXPECT_FALSE(p->gui_set_parent(driver_->clap_window(driver_->missing_window())).has_value())
        << "a window that does not exist";
    ASSERT_TRUE(p->gui_set_parent(parent).has_value()) << "a real parent still works";
    ASSERT_TRUE(p->gui_show().has_value());
    EXPECT_TRUE(drawing());
    p->gui_destroy();
    p->gui_destroy();
    EXPECT_FALSE(p->gui_show().has_value()) << "show after destroy";
    EXPECT_TRUE(driver_->children(parent_).empty());
}

}  // namespace
}  // namespace tarvo::gui_test
