#pragma once
// Tarvo's editor: the page the framework's window layer draws every frame.
//
// The window layer owns the window, the GUI thread and the ImGui context; it
// calls build() when a window opens and update() once per frame between
// ImGui's NewFrame and Render. The editor object lives as long as the plug-in
// instance, so its page and gesture state survive closing the window. The
// window opens at a scale (lib/scale.hpp): the page is drawn in the window's
// pixels, its sizes (size(), the sizes it asks for) stay logical.

#include <tarvo/ui/editor_ui_state.hpp>

#include <tarvo/model/status_queue.hpp>
#include <tarvo/model/tarvo_params.hpp>
#include <tarvo/ui/readouts.hpp>

#include <plugfw/editor.hpp>

#include <imgui.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tarvo {

// The size the window asks the host for while its corner is dragged: the
// pointer (in the window's pixels at `scale`) plus half the handle, at least
// the minimum size, in whole logical pixels.
plugfw::WindowSize requested_size(ImVec2 pointer, ImVec2 window_min, float scale) noexcept;

// The graph's logical height in a window `window_height` logical pixels high. The page is laid
// out for the default size, with room below the controls for the longest help text; the
// height a host gives beyond that goes to the graph, as extra width goes to the graph and the
// knob columns, instead of an empty band under the help line.
float graph_height_for(float window_height) noexcept;

class TarvoEditor final : public plugfw::Editor {
public:
    static constexpr plugfw::WindowSize DEFAULT_SIZE{980, 716};
    static constexpr plugfw::WindowSize MIN_SIZE{900, 676};
    // Read-outs refresh without input: the window layer must run a frame at least this often.
    static constexpr std::chrono::milliseconds MAX_FRAME_INTERVAL{40};

    TarvoEditor(std::shared_ptr<TarvoParams> params, std::shared_ptr<StatusQueue> status);
    ~TarvoEditor() override;

    void build() override;
    void update(plugfw::ParamSetter& setter) override;

    plugfw::WindowSize size() const override;
    void set_size(plugfw::WindowSize size) override;
    plugfw::WindowSize min_size() const override { return MIN_SIZE; }
    std::optional<plugfw::WindowSize> take_requested_size() override;
    void set_open(bool open) override { open_.store(open, std::memory_order_relaxed); }
    bool is_open() const noexcept { return open_.load(std::memory_order_relaxed); }

    // GUI thread only.
    const EditorUiState& ui_state() const noexcept { return ui_; }
    EditorUiState& ui_state() noexcept { return ui_; }

private:
    void page(Settings& edited);
    void request_size(plugfw::WindowSize size) noexcept;

    std::shared_ptr<TarvoParams> params_;
    std::shared_ptr<StatusQueue> status_;
    EditorUiState ui_;
    std::atomic<bool> open_{false};
    std::atomic<std::uint64_t> requested_{0};  // width << 32 | height; 0: nothing pending
    std::uint64_t last_requested_ = 0;         // GUI thread: the last size published
    // Scratch kept between frames so a frame allocates as little as possible.
    std::array<ImDrawListSplitter, 3> splitters_;
    std::array<ImVec2, CURVE_POINTS> curve_{};
};

}  // namespace tarvo
