// One editor frame without a GPU: ImGui's NewFrame, the editor's whole widget
// pass (eight 241-point harmonic curves, all six knobs, the read-outs) and
// Render's draw-list finishing, at a scale of 1 and of 2 (twice the pixels on
// a high-density screen). The goal is well under a millisecond at either, so
// the GUI thread stays idle most of its 40 ms budget.
//
// And the font atlas each opening of the window builds, at the scales a
// screen commonly has: its texture and the memory it takes.
#include <tarvo/ui/tarvo_editor.hpp>
#include <tarvo/ui/testing/playing_a1.hpp>

#include <common/ui/fonts.hpp>
#include <plugfw/gui/editor_scale.hpp>

#include <imgui.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

namespace {

struct ApplyingSetter final : plugfw::ParamSetter {
    void begin_gesture(const plugfw::Param&) override {}
    void set_normalized(plugfw::Param& p, float n) override { p.set_plain(p.from_normalized(n)); }
    void end_gesture(const plugfw::Param&) override {}
};

void editor_frame(benchmark::State& state) {
    const bool advanced = state.range(0) != 0;
    plugfw::gui::EditorScale scale{static_cast<float>(state.range(1)) / 100.0f};
    auto params = std::make_shared<tarvo::TarvoParams>();
    auto status = std::make_shared<tarvo::StatusQueue>();
    tarvo::TarvoEditor editor(params, status);

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    plugfw::gui::set_editor_scale(io, scale);
    io.DisplaySize = ImVec2(std::round(980 * scale.factor), std::round(716 * scale.factor));
    io.DeltaTime = 1.0f / 60.0f;
    editor.build();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
    // Resting over the Depth knob: hover looks and help text.
    io.MousePos = ImVec2(120 * scale.factor, 520 * scale.factor);
    editor.ui_state().page = advanced ? tarvo::Page::Advanced : tarvo::Page::Main;
    params->low_cut.set_plain(120.0f);  // cuts H1 and H2 of the note below

    ApplyingSetter setter;
    tarvo::EngineStatus s = tarvo::testing::playing_a1();
    std::int64_t vertices = 0;
    for (auto _ : state) {
        s.position_beats += 0.05;
        status->push(s);
        ImGui::NewFrame();
        editor.update(setter);
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    ImGui::DestroyContext(context);
}
BENCHMARK(editor_frame)
    ->ArgsProduct({{0, 1}, {100, 200}})
    ->ArgNames({"advanced", "scale_percent"})
    ->Unit(benchmark::kMicrosecond);

// The editor's fonts baked at a scale: the texture the GPU holds (RGBA, four bytes a
// texel), and what the CPU holds until the window layer has uploaded it (the alpha and
// RGBA images, and ImGui 1.86's copy of a TrueType file for every baked size).
void editor_font_atlas(benchmark::State& state) {
    plugfw::gui::EditorScale scale{static_cast<float>(state.range(0)) / 100.0f};
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    plugfw::gui::set_editor_scale(io, scale);
    int width = 0;
    int height = 0;
    for (auto _ : state) {
        common::ui::install_fonts(*io.Fonts);
        unsigned char* pixels = nullptr;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
    }
    double sources = 0.0;
    for (const ImFontConfig& config : io.Fonts->ConfigData)
        if (config.FontDataOwnedByAtlas) sources += config.FontDataSize;
    const double texels = static_cast<double>(width) * height;
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["gpu_MiB"] = texels * 4.0 / (1 << 20);
    state.counters["cpu_images_MiB"] = texels * 5.0 / (1 << 20);
    state.counters["ttf_copies_MiB"] = sources / (1 << 20);
    ImGui::DestroyContext(context);
}
BENCHMARK(editor_font_atlas)->Arg(100)->Arg(150)->Arg(200)->ArgName("scale_percent")->Unit(benchmark::kMillisecond);

}  // namespace
