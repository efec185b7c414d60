// Tarvo's editor through the built Tarvo.vst3, as a VST3 host meets it: the view the edit
// controller makes, embedded in the host's window (an X11 window id on Linux, an HWND under
// Wine), sized both ways, scaled by the host, and every edit told to the host's component
// handler on its UI thread although nothing processes (a stopped transport).

#include "tarvo_editor_fixture.hpp"

#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>
#include <host/vst3_view.hpp>

#if !defined(_WIN32)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <chrono>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::gui_test {
namespace {

using namespace std::chrono_literals;
using host::Vst3Edit;

// "begin source, perform source 0.5, end source", and where a call came off the UI thread.
std::string describe(const std::vector<Vst3Edit>& edits) {
    std::ostringstream out;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const Vst3Edit& e = edits[i];
        if (i) out << ", ";
        out << (e.kind == Vst3Edit::Kind::begin ? "begin "
                : e.kind == Vst3Edit::Kind::end ? "end "
                                                : "perform ")
            << (e.id == SOURCE  ? "source"
                : e.id == DEPTH ? "depth"
                                : std::to_string(e.id));
        if (e.kind == Vst3Edit::Kind::perform) out << ' ' << e.value;
        if (!e.on_main_thread) out << " (off the UI thread)";
    }
    return out.str();
}

class TarvoEditorThroughVst3 : public TarvoEditorWindowTest {
protected:
    void SetUp() override {
        TarvoEditorWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        instance_ = create_vst3_instance();
        ASSERT_NE(instance_, nullptr);
    }
    void TearDown() override {
        instance_.reset();
        TarvoEditorWindowTest::TearDown();
    }

    void* parent_handle() const {
        const clap_abi::clap_window_t window = driver_->clap_window(parent_);
#if defined(_WIN32)
        return window.win32;
#else
        return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.x11));
#endif
    }

    ValueOf plain_value(std::uint32_t id) {
        return [this, id] { return instance_->normalized_to_plain(id, instance_->param_normalized(id)); };
    }

    // The host's UI loop turns until the edits it heard end a gesture on `id`.
    std::vector<Vst3Edit> edits_until_end_of(std::uint32_t id, host::Vst3View& view) {
        std::vector<Vst3Edit> edits;
        eventually([&] {
            view.idle();
            edits = instance_->host().calls().edits;
            return !edits.empty() && edits.back().kind == Vst3Edit::Kind::end && edits.back().id == id;
        });
        return edits;
    }

    std::unique_ptr<host::Vst3Instance> instance_;
};

TEST_F(TarvoEditorThroughVst3, OpensInTheHostsWindowAndEveryEditReachesTheHostOnItsUiThread) {
#if defined(_WIN32)
    const char* own = vst3_abi::kPlatformTypeHWND;
    const char* other = vst3_abi::kPlatformTypeX11EmbedWindowID;
#else
    const char* own = vst3_abi::kPlatformTypeX11EmbedWindowID;
    const char* other = vst3_abi::kPlatformTypeHWND;
#endif
    auto view = host::Vst3View::create(*instance_);
    ASSERT_TRUE(view.has_value()) << view.error();
    host::Vst3View& v = **view;
    EXPECT_TRUE(v.supports_platform_type(own));
    EXPECT_FALSE(v.supports_platform_type(other));
    EXPECT_FALSE(host::Vst3View::create(*instance_).has_value()) << "one view at a time";

    // A host sizes its window before it hands it over.
    EXPECT_EQ(v.size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "a new instance's size";
    EXPECT_TRUE(v.can_resize());
    EXPECT_EQ(v.constrain({100, 100}).value_or(host::GuiSize{}), (host::GuiSize{900, 676})) << "at least the minimum";
    EXPECT_EQ(v.constrain({1100, 800}).value_or(host::GuiSize{}), (host::GuiSize{1100, 800}));
    EXPECT_EQ(v.size().value_or(host::GuiSize{}), (host::GuiSize{980, 716})) << "a constraint check applies nothing";

    ASSERT_TRUE(v.attach(parent_handle()).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {980, 716}));
    ASSERT_TRUE(drawing());
    EXPECT_FALSE(v.attach(parent_handle()).has_value()) << "attached twice";

    // A click on MIDI and a drag up the Depth knob, with nothing processing: the host hears
    // each as one gesture, from the plug-in's timer on its UI thread.
    const Layout& layout = default_layout();
    instance_->host().clear_calls();
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout.midi, plain_value(SOURCE), SOURCE_MIDI));
    const auto click = edits_until_end_of(SOURCE, v);
    const double midi = instance_->plain_to_normalized(SOURCE, SOURCE_MIDI);
    EXPECT_EQ(click, (std::vector<Vst3Edit>{{Vst3Edit::Kind::begin, SOURCE, 0.0, true},
                                            {Vst3Edit::Kind::perform, SOURCE, midi, true},
                                            {Vst3Edit::Kind::end, SOURCE, 0.0, true}}))
        << describe(click);

    instance_->host().clear_calls();
    const double depth_before = instance_->param_normalized(DEPTH);
    ASSERT_NO_FATAL_FAILURE(drag_up(layout.depth, plain_value(DEPTH)));
    const auto drag = edits_until_end_of(DEPTH, v);
    ASSERT_GE(drag.size(), 3u) << describe(drag);
    EXPECT_EQ(drag.front().kind, Vst3Edit::Kind::begin) << describe(drag);
    double last = depth_before;
    for (std::size_t i = 0; i < drag.size(); ++i) {
        EXPECT_EQ(drag[i].id, DEPTH) << describe(drag);
        EXPECT_TRUE(drag[i].on_main_thread) << describe(drag);
        if (i == 0 || i + 1 == drag.size()) continue;
        EXPECT_EQ(drag[i].kind, Vst3Edit::Kind::perform) << describe(drag);
        EXPECT_GE(drag[i].value, last) << "dragged upwards only: " << describe(drag);
        last = drag[i].value;
    }
    EXPECT_GT(last, depth_before + 0.01) << describe(drag);
    EXPECT_DOUBLE_EQ(instance_->param_normalized(DEPTH), last) << "the last value sent is the value held";
    EXPECT_TRUE(instance_->host().calls().rule_breaks.empty());

    // The host resizes its window: the view follows, never below its minimum.
    ASSERT_TRUE(v.set_size({1100, 800}).has_value());
    EXPECT_TRUE(eventually([&] { return window_is(child, {1100, 800}); }));
    ASSERT_TRUE(v.set_size({100, 100}).has_value());
    EXPECT_TRUE(eventually([&] { return window_is(child, {900, 676}); }));
    EXPECT_EQ(v.size().value_or(host::GuiSize{}), (host::GuiSize{900, 676}));

    // Closed and opened again in the same view, as hosts do when the user shuts the window.
    ASSERT_TRUE(v.remove().has_value());
    EXPECT_TRUE(eventually([&] { return driver_->children(parent_).empty(); }));
    EXPECT_EQ(v.timers(), 0u) << "no timer outlives the attachment";
    ASSERT_TRUE(v.attach(parent_handle()).has_value());
    ASSERT_TRUE(drawing());
    EXPECT_TRUE(window_is(editor_window(), {900, 676})) << "the size the host gave last";
    ASSERT_TRUE(v.remove().has_value());
    EXPECT_TRUE(v.rule_breaks().empty());

    view->reset();
    EXPECT_TRUE(host::Vst3View::create(*instance_).has_value()) << "a new view once the last is gone";
}

// The scripted drags of the CLAP test through the view, with the host processing: each
// ends exactly where its travel says, and that is the last value performEdit tells the host,
// the value held and the one in the saved state. Where the host hands every edit back to
// the processor a step late (as Ardour does), a frame that reads the stale value must not
// take the rest of the drag from it.
TEST_F(TarvoEditorThroughVst3, ADragEndsExactlyWhereThePointerIsReleased) {
    ASSERT_TRUE(instance_->activate(SAMPLE_RATE, BLOCK).has_value());
    ASSERT_TRUE(instance_->start_processing().has_value());
    auto view = host::Vst3View::create(*instance_);
    ASSERT_TRUE(view.has_value()) << view.error();
    host::Vst3View& v = **view;
    ASSERT_TRUE(v.attach(parent_handle()).has_value());
    ASSERT_TRUE(drawing());
    const Point knob = default_layout().depth;
    const auto depth = [&] { return instance_->param_normalized(DEPTH); };

    for (const ScriptedDrag& drag : depth_drags()) {
        SCOPED_TRACE(drag.what);
        // Each drag on its own: the host sets where it starts, should the one before have failed.
        const host::Event start =
            host::make_param_value_event(0, DEPTH, instance_->normalized_to_plain(DEPTH, drag.from));
        ASSERT_TRUE(instance_->flush_params({&start, 1}).has_value());
        ASSERT_EQ(depth(), drag.from);
        instance_->host().clear_calls();
        std::size_t heard = 0;
        std::vector<double> unechoed;
        // The host's turn between batches: its UI loop runs the plug-in's timer, which tells
        // it the edits; if it echoes, its next block carries what it heard the turn before.
        const auto host_turn = [&] {
            v.idle();
            std::vector<host::Event> echo;
            for (const double n : unechoed)
                echo.push_back(host::make_param_value_event(0, DEPTH, instance_->normalized_to_plain(DEPTH, n)));
            unechoed.clear();
            const auto flushed = instance_->flush_params(echo);
            ASSERT_TRUE(flushed.has_value()) << flushed.error();
            const auto edits = instance_->host().calls().edits;
            for (; heard < edits.size(); ++heard) {
                if (drag.late_echo && edits[heard].kind == Vst3Edit::Kind::perform)
                    unechoed.push_back(edits[heard].value);
            }
        };
        ASSERT_NO_FATAL_FAILURE(play_drag(knob, drag, depth, host_turn));
        std::vector<Vst3Edit> edits;
        ASSERT_TRUE(eventually([&] {
            host_turn();
            edits = instance_->host().calls().edits;
            return !edits.empty() && edits.back().kind == Vst3Edit::Kind::end;
        })) << describe(edits);
        host_turn();

        ASSERT_GE(edits.size(), 3u) << describe(edits);
        EXPECT_EQ(edits.front().kind, Vst3Edit::Kind::begin) << describe(edits);
        for (const Vst3Edit& e : edits) {
            EXPECT_EQ(e.id, DEPTH) << describe(edits);
            EXPECT_TRUE(e.on_main_thread) << describe(edits);
        }
        EXPECT_EQ(edits[edits.size() - 2].kind, Vst3Edit::Kind::perform) << describe(edits);
        EXPECT_EQ(edits[edits.size() - 2].value, drag.to) << "the last value performed: " << describe(edits);
        EXPECT_EQ(depth(), drag.to) << "the value held: " << std::setprecision(9) << depth();
        EXPECT_TRUE(instance_->host().calls().rule_breaks.empty());
    }
    ASSERT_TRUE(v.remove().has_value());

    const auto saved = instance_->save_state();
    ASSERT_TRUE(saved.has_value()) << saved.error();
    auto reopened = create_vst3_instance();
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->load_state(*saved).has_value());
    EXPECT_EQ(reopened->param_normalized(DEPTH), depth_drags().back().to) << "the saved state";
}

TEST_F(TarvoEditorThroughVst3, TheHostsScaleDoublesTheWindowAndReopensAnAttachedOneAtIt) {
    {
        // Set before the window is placed: it opens at the scale.
        auto view = host::Vst3View::create(*instance_);
        ASSERT_TRUE(view.has_value()) << view.error();
        ASSERT_TRUE((*view)->offers_content_scale());
        ASSERT_TRUE((*view)->set_content_scale(2.0f).has_value());
        EXPECT_EQ((*view)->size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
        ASSERT_TRUE((*view)->attach(parent_handle()).has_value());
        EXPECT_TRUE(window_is(editor_window(), {1960, 1432}));
        EXPECT_TRUE((*view)->resize_requests().empty());
    }
    EXPECT_TRUE(eventually([&] { return driver_->children(parent_).empty(); }));

    // Changed while attached: the window reopens at the new scale and asks the host for its
    // size, which this host grants at once.
    auto view = host::Vst3View::create(*instance_);
    ASSERT_TRUE(view.has_value()) << view.error();
    host::Vst3View& v = **view;
    ASSERT_TRUE(v.set_content_scale(1.0f).has_value());
    ASSERT_TRUE(v.attach(parent_handle()).has_value());
    ASSERT_TRUE(window_is(editor_window(), {980, 716}));
    ASSERT_TRUE(v.set_content_scale(2.0f).has_value());
    EXPECT_EQ(v.resize_requests(), (std::vector<host::GuiSize>{{1960, 1432}}));
    EXPECT_TRUE(eventually([&] { return window_is(editor_window(), {1960, 1432}); }));
    ASSERT_TRUE(drawing());
    EXPECT_EQ(v.size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    ASSERT_TRUE(v.set_content_scale(2.0f).has_value());
    EXPECT_EQ(v.resize_requests().size(), 1u) << "the same scale again changes nothing";
    EXPECT_TRUE(v.rule_breaks().empty());
    ASSERT_TRUE(v.remove().has_value());

    // The state keeps the logical size: a project opens at the same size on any screen.
    view->reset();
    auto again = host::Vst3View::create(*instance_);
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_TRUE((*again)->set_content_scale(1.0f).has_value());
    EXPECT_EQ((*again)->size().value_or(host::GuiSize{}), (host::GuiSize{980, 716}));
}

// Hosts that offer the view the keys their own windows receive act on those it does not use.
// The editor's window takes its keys from the window system, and a key that reached the
// host's window never reaches it: every offered key stays the host's, so Space and Ctrl+S
// work while the view is open.
TEST_F(TarvoEditorThroughVst3, LeavesTheKeysTheHostOffersItToTheHost) {
    auto view = host::Vst3View::create(*instance_);
    ASSERT_TRUE(view.has_value()) << view.error();
    ASSERT_TRUE((*view)->attach(parent_handle()).has_value());
    ASSERT_TRUE(drawing());
    constexpr std::int16_t command_key = 1 << 2;  // KeyModifier kCommandKey: Ctrl on Linux and Windows
    struct Row {
        const char* what;
        char16_t character;
        std::int16_t modifiers;
    };
    for (const Row& row : {Row{"Space", u' ', 0}, Row{"Ctrl+S", u's', command_key}}) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE((*view)->offer_key(row.character, 0, row.modifiers, true));
        EXPECT_FALSE((*view)->offer_key(row.character, 0, row.modifiers, false));
    }
}

#if !defined(_WIN32)
// The XEmbed info a VST3 host's socket reads off the window it embeds: version 0, and
// whether to map it (XEMBED_MAPPED), which the editor sets once it shows.
TEST_F(TarvoEditorThroughVst3, OnX11TheWindowCarriesXEmbedInfoThatSaysItIsMapped) {
    auto view = host::Vst3View::create(*instance_);
    ASSERT_TRUE(view.has_value()) << view.error();
    ASSERT_TRUE((*view)->attach(parent_handle()).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    ASSERT_TRUE(drawing());

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, static_cast<::Window>(child.handle), info, 0, 2, False, info, &type, &format,
                                 &count, &remaining, &data),
              Success);
    ASSERT_EQ(type, info);
    ASSERT_EQ(format, 32);
    ASSERT_EQ(count, 2u);
    const auto* values = reinterpret_cast<const long*>(data);
    EXPECT_EQ(values[0], 0) << "XEmbed version";
    EXPECT_EQ(values[1] & 1, 1) << "XEMBED_MAPPED";
    XFree(data);
    XCloseDisplay(display);
}
#endif

}  // namespace
}  // namespace tarvo::gui_test
