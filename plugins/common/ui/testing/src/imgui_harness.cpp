/*
 * Runs ImGui without a renderer: it builds its own context at a given display size and scale and
 * feeds it frames with a fixed 1/60 s step. It restores whichever context was current before it.
 */
#include <common/ui/testing/imgui_harness.hpp>

#include <common/ui/fonts.hpp>
#include <common/ui/theme.hpp>

#include <imgui_internal.h>

#include <cstdint>

namespace common::ui::testing {

ImGuiHarness::ImGuiHarness(ImVec2 display, float scale)
    : scale_{scale}, context_(nullptr), previous_(ImGui::GetCurrentContext()) {
    // Makes the new context current immediately, because every io() and style call after this acts
    // on the current context.
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // What the window layer does for an editor window at this scale.
    plugfw::gui::set_editor_scale(io, scale_);
    // Scales the drag threshold by the same factor, so drag tests see it in display pixels at this
    // scale.
    io.MouseDragThreshold *= scale;
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = FRAME_SECONDS;
    // An identity key map lets key_down index KeysDown by the ImGuiKey value itself.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
}

ImGuiHarness::~ImGuiHarness() {
    ImGui::DestroyContext(context_);
    // Reinstates the context that was current at construction, so a nested harness does not leave
    // a destroyed one current.
    ImGui::SetCurrentContext(previous_);
}

void ImGuiHarness::install_family_look() {
    install_fonts(*io().Fonts);
    apply_style(ImGui::GetStyle());
}

void ImGuiHarness::begin_frame() {
    ImGuiIO& io = this->io();
    // Once a texture ID is set, this runs on the first frame only. Any non-null ID will do since
    // nothing samples the texture.
    if (io.Fonts->TexID == nullptr) {
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t{1}));
    }
    io.DeltaTime = FRAME_SECONDS;
    ImGui::NewFrame();
}

void ImGuiHarness::end_frame() {
    ImGui::Render();
    ++frames_;
}

bool ImGuiHarness::stacks_balanced() const {
    const ImGuiContext& g = *context_;
    // Checked after Render, every stack must be empty: no window, colour, style variable, font,
    // group or popup left pushed.
    return g.CurrentWindowStack.Size == 0 && g.ColorStack.Size == 0 && g.StyleVarStack.Size == 0 &&
           g.FontStack.Size == 0 && g.GroupStack.Size == 0 && g.BeginPopupStack.Size == 0;
}

}  // namespace common::ui::testing
