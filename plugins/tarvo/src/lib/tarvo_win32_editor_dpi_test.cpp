// Tarvo's editor on a Windows desktop of 192 dpi (200 %) through hosts that give it no scale:
// a CLAP host that calls no set_scale, and a VST3 host that never calls
// setContentScaleFactor (REAPER). Under Wine, in the dpi192 run, whose session's LogPixels
// is 192 (scripts/wine-run.sh); elsewhere the cases skip.

#include "tarvo_editor_fixture.hpp"

#include <plugfw/gui/testing/win32_test_desktop.hpp>

#include <host/vst3_instance.hpp>
#include <host/vst3_module.hpp>
#include <host/vst3_view.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvo::gui_test {
namespace {

using namespace std::chrono_literals;
using plugfw::gui::testing::DpiAwareness;
using plugfw::gui::testing::ScopedDpiAwareness;

// How far `twice`, averaged down 2 x 2, is from `once`: the mean difference of a colour
// channel, 0 ... 255.
double mean_difference_halved(const Image& twice, const Image& once) {
    double sum = 0.0;
    for (unsigned y = 0; y < once.height; ++y) {
        for (unsigned x = 0; x < once.width; ++x) {
            for (int shift : {16, 8, 0}) {
                int average = 0;
                for (unsigned dy = 0; dy < 2; ++dy)
                    for (unsigned dx = 0; dx < 2; ++dx)
                        average += static_cast<int>((twice.pixel(2 * x + dx, 2 * y + dy) >> shift) & 0xFFu);
                sum += std::abs(average / 4 - static_cast<int>((once.pixel(x, y) >> shift) & 0xFFu));
            }
        }
    }
    return sum / (3.0 * once.width * once.height);
}

// How many of the image's 2 x 2 blocks are not of one colour: none in a picture drawn at
// half the size and stretched.
std::size_t detailed_blocks(const Image& image) {
    std::size_t n = 0;
    for (unsigned y = 0; y + 1 < image.height; y += 2) {
        for (unsigned x = 0; x + 1 < image.width; x += 2) {
            const std::uint32_t p = image.pixel(x, y);
            n += image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p || image.pixel(x + 1, y + 1) != p;
        }
    }
    return n;
}

bool desktop_is_192_dpi() { return plugfw::gui::testing::desktop_dpi() == 192; }

// A per-monitor aware CLAP host (as most Windows hosts are) that sets no scale: the editor
// opens at twice its size, drawn for it rather than stretched (averaged down it is the
// editor at 1, yet it has the detail of twice the pixels), the user's clicks and drags land
// where the layout at 2 puts the controls, and the state keeps the logical size. A host
// unaware of DPI gets the editor at 1, which Windows stretches with the host's own window.
TEST_F(TarvoEditorThroughClap, OnA192DpiDesktopTheEditorOpensTwiceItsSizeAndSharpWithoutAScaleFromTheHost) {
    if (!desktop_is_192_dpi()) GTEST_SKIP() << "for a desktop of 192 dpi: the dpi192 run";
    parent_ = driver_->create_parent(2000, 1500);

    // The editor at 1, as a host that sets that scale gets it.
    std::optional<Image> once;
    {
        auto p = create_instance();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->gui_create(driver_->api(), false).has_value());
        ASSERT_TRUE(p->gui_set_scale(1.0).has_value());
        ASSERT_TRUE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
        ASSERT_TRUE(drawing());
        settle(150ms);
        once = frame(*p);
        ASSERT_TRUE(once.has_value());
        ASSERT_EQ(once->width, 980u);
        p->gui_destroy();
    }

    auto p = create_instance();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->gui_create(driver_->api(), false).has_value());
    EXPECT_EQ(p->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    ASSERT_TRUE(p->gui_set_parent(driver_->clap_window(parent_)).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {1960, 1432}));
    ASSERT_TRUE(drawing());
    settle(150ms);
    const auto twice = frame(*p);
    ASSERT_TRUE(twice.has_value());
    ASSERT_EQ(twice->width, 1960u);
    ASSERT_EQ(twice->height, 1432u);
    std::filesystem::create_directories(output_dir());
    EXPECT_TRUE(plugfw::gui::testing::write_png(*twice, (output_dir() / "tarvo_editor_192dpi.png").string()));
    const double difference = mean_difference_halved(*twice, *once);
    EXPECT_LT(difference, 6.0) << "averaged down, the same picture as the editor at 1";
    const std::size_t detailed = detailed_blocks(*twice);
    EXPECT_GT(detailed, 20000u) << "drawn at twice the pixels, not stretched";

    const Layout& layout = layout_at(2.0f);
    ASSERT_NO_FATAL_FAILURE(click_and_wait(layout.midi, SOURCE, SOURCE_MIDI, *p));
    const double depth_before = p->param_value(DEPTH).value();
    ASSERT_NO_FATAL_FAILURE(drag_up(layout.depth, DEPTH, *p));
    EXPECT_GT(p->param_value(DEPTH).value(), depth_before + 0.05);
    std::string json;
    EXPECT_TRUE(eventually([&] {
        const auto saved = p->save_state().value_or(std::vector<std::uint8_t>{});
        json.assign(saved.begin(), saved.end());
        return json.find(R"("editor":"{\"size\":[980,716]}")") != std::string::npos;
    })) << json;
    p->gui_destroy();

    // A host unaware of DPI: 96-dpi pixels, which Windows stretches.
    const ScopedDpiAwareness unaware_host(DpiAwareness::Unaware);
    const TestWindow unaware_parent = driver_->create_parent(1200, 900);
    auto at_1 = create_instance();
    ASSERT_NE(at_1, nullptr);
    const auto embedded = at_1->gui_embed(driver_->clap_window(unaware_parent));
    ASSERT_TRUE(embedded.has_value()) << embedded.error();
    EXPECT_EQ(at_1->gui_get_size().value_or(host::GuiSize{}), (host::GuiSize{980, 716}));
    const auto children = driver_->children(unaware_parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(window_is(children.front(), {980, 716})) << "the size the host heard, in its own pixels";
    at_1->gui_destroy();
}

// REAPER never calls setContentScaleFactor: the view opens at the desktop's 192 dpi all the
// same, and a click lands where the layout at 2 puts the control.
TEST_F(TarvoEditorThroughClap, OnA192DpiDesktopAVst3HostThatSetsNoScaleGetsTheEditorAtTwiceItsSize) {
    if (!desktop_is_192_dpi()) GTEST_SKIP() << "for a desktop of 192 dpi: the dpi192 run";
    parent_ = driver_->create_parent(2000, 1500);
    auto instance = create_vst3_instance();
    ASSERT_NE(instance, nullptr);
    auto view = host::Vst3View::create(*instance);
    ASSERT_TRUE(view.has_value()) << view.error();
    host::Vst3View& v = **view;
    EXPECT_EQ(v.size().value_or(host::GuiSize{}), (host::GuiSize{1960, 1432}));
    ASSERT_TRUE(v.attach(driver_->clap_window(parent_).win32).has_value());
    const TestWindow child = editor_window();
    ASSERT_TRUE(child);
    EXPECT_TRUE(window_is(child, {1960, 1432}));
    ASSERT_TRUE(drawing());
    EXPECT_TRUE(v.resize_requests().empty()) << "the size it said before it was placed holds";
    TarvoEditorWindowTest::click_and_wait(
        layout_at(2.0f).midi, [&] { return instance->normalized_to_plain(SOURCE, instance->param_normalized(SOURCE)); },
        SOURCE_MIDI);
    ASSERT_TRUE(v.remove().has_value());
}

}  // namespace
}  // namespace tarvo::gui_test
