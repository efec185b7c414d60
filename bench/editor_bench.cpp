// One editor frame without a GPU: ImGui's NewFrame, the editor's whole widget
// pass (eight 241-point harmonic curves, all six knobs, the read-outs) and
// Render's draw-list finishing. The goal is well under a millisecond, so the
// GUI thread stays idle most of its 40 ms budget.
#include "lib/tarvo_editor.hpp"
#include "testing/playing_a1.hpp"

#include <imgui.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

struct ApplyingSetter final : clapfw::ParamSetter {
    void begin_gesture(const clapfw::Param&) override {}
    void set_normalized(clapfw::Param& p, float n) override { p.set_plain(p.from_normalized(n)); }
    void end_gesture(const clapfw::Param&) override {}
};

void editor_frame(benchmark::State& state) {
    const bool advanced = state.range(0) != 0;
    auto params = std::make_shared<tarvo::TarvoParams>();
    auto status = std::make_shared<tarvo::StatusQueue>();
    tarvo::TarvoEditor editor(params, status);

    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(980, 716);
    io.DeltaTime = 1.0f / 60.0f;
    editor.build();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
    io.MousePos = ImVec2(120, 520);  // resting over the Depth knob: hover looks and help text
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
BENCHMARK(editor_frame)->Arg(0)->Arg(1)->ArgName("advanced")->Unit(benchmark::kMicrosecond);

}  // namespace
