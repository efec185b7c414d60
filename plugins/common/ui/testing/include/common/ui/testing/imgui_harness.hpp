#pragma once
// A headless ImGui context for tests: the family's fonts and style, a font
// atlas with a dummy texture, and synthetic pointer and keyboard input fed
// through ImGui 1.86's io fields. Frames run NewFrame -> body -> Render with
// no renderer behind them; the draw data stays inspectable. Like the window
// layer it stands in for, it gives the context a scale (scale.hpp); the
// display and every position are in the window's pixels at that scale.

#include <plugfw/gui/editor_scale.hpp>

#include <imgui.h>

#include <cfloat>
#include <utility>

namespace common::ui::testing {

class ImGuiHarness {
public:
    static constexpr float FRAME_SECONDS = 1.0f / 60.0f;

    explicit ImGuiHarness(ImVec2 display = ImVec2(980.0f, 716.0f), float scale = 1.0f);
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // The family's fonts and style, as an editor's build would install them.
    void install_family_look();

    ImGuiIO& io() const { return ImGui::GetIO(); }
    ImGuiContext* context() const noexcept { return context_; }
    float scale() const noexcept { return scale_.factor; }

    void set_display(ImVec2 size) { io().DisplaySize = size; }
    void move_mouse(ImVec2 pos) { io().MousePos = pos; }
    void hide_mouse() { io().MousePos = ImVec2(-FLT_MAX, -FLT_MAX); }
    void mouse_down(bool down, ImGuiMouseButton button = ImGuiMouseButton_Left) { io().MouseDown[button] = down; }
    void key_down(ImGuiKey key, bool down) { io().KeysDown[io().KeyMap[key]] = down; }
    void shift(bool down) { io().KeyShift = down; }

    // One frame around `body`. Builds the atlas texture on first use.
    template <class Body>
    void frame(Body&& body) {
        begin_frame();
        std::forward<Body>(body)();
        end_frame();
    }
    void begin_frame();
    void end_frame();

    // Move to `pos`, press, release, running one whole frame (`step`) after each.
    template <class Step>
    void click(ImVec2 pos, Step&& step) {
        move_mouse(pos);
        step();
        mouse_down(true);
        step();
        mouse_down(false);
        step();
    }

    // Press and release `key`, running one whole frame (`step`) after each.
    template <class Step>
    void tap_key(ImGuiKey key, Step&& step) {
        key_down(key, true);
        step();
        key_down(key, false);
        step();
    }

    // `body` inside a borderless window that covers the display.
    template <class Body>
    static void in_window(Body&& body) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;
        if (ImGui::Begin("##harness", nullptr, flags)) std::forward<Body>(body)();
        ImGui::End();
    }

    // Draw data of the last frame.
    const ImDrawData& draw_data() const { return *ImGui::GetDrawData(); }
    // Whether the last frame left every ImGui stack as it found it.
    bool stacks_balanced() const;
    int frames() const noexcept { return frames_; }

private:
    plugfw::gui::EditorScale scale_;
    ImGuiContext* context_;
    ImGuiContext* previous_;
    int frames_ = 0;
};

}  // namespace common::ui::testing
