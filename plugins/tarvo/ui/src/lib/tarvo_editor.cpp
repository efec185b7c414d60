#include <tarvo/ui/tarvo_editor.hpp>

#include "edit_protocol.hpp"
#include "main_panel.hpp"

#include <tarvo/model/tarvo_params.hpp>

#include <common/ui/fonts.hpp>
#include <common/ui/layout_probe.hpp>
#include <common/ui/paint.hpp>
#include <common/ui/theme.hpp>
#include <common/ui/widgets.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvo {
namespace {

constexpr std::uint64_t pack(plugfw::WindowSize s) noexcept { return std::uint64_t{s.width} << 32 | s.height; }

constexpr plugfw::WindowSize unpack(std::uint64_t packed) noexcept {
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

std::uint32_t whole_pixels(double v, double minimum) noexcept {
    const double rounded = std::round(std::max(v, minimum));
    if (!(rounded > 0.0)) return 0;  // NaN as well
    return rounded >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(rounded);
}

struct ResizeHandle {
    ImRect rect;
    bool hovered = false;
    bool held = false;
};

// Takes the corner before any content, so the corner wins the pointer over
// whatever the page draws beneath it.
ResizeHandle resize_handle(ImVec2 window_max) {
    ResizeHandle handle;
    const ImVec2 size = common::ui::px(ImVec2(common::ui::RESIZE_CORNER_SIZE, common::ui::RESIZE_CORNER_SIZE));
    handle.rect = ImRect(window_max - size, window_max);
    const ImGuiID id = ImGui::GetID("##resize");
    if (ImGui::ItemAdd(handle.rect, id)) ImGui::ButtonBehavior(handle.rect, id, &handle.hovered, &handle.held);
    common::ui::probe_rect("resize", handle.rect.Min, handle.rect.Max);
    return handle;
}

// ImGui's resize grip: diagonal lines across the corner in the state's mark colour.
void draw_resize_grip(ImDrawList& draw, const ResizeHandle& handle) {
    const common::ui::WidgetLook look = common::ui::widget_look(common::ui::widget_state(handle.hovered, handle.held));
    const ImVec2 corner = handle.rect.Max;
    for (float w = 2.0f; w < common::ui::RESIZE_CORNER_SIZE; w += 4.0f)
        draw.AddLine(ImVec2(corner.x - common::ui::px(w), corner.y), ImVec2(corner.x, corner.y - common::ui::px(w)),
                     look.foreground.colour.u32(), common::ui::px(1.0f));
}

}  // namespace

plugfw::WindowSize requested_size(ImVec2 pointer, ImVec2 window_min, float scale) noexcept {
    const double half = common::ui::RESIZE_CORNER_SIZE * 0.5;
    const auto logical = [scale](float at, float from) { return (static_cast<double>(at) - from) / scale; };
    return {whole_pixels(logical(pointer.x, window_min.x) + half, TarvoEditor::MIN_SIZE.width),
            whole_pixels(logical(pointer.y, window_min.y) + half, TarvoEditor::MIN_SIZE.height)};
}

float graph_height_for(float window_height) noexcept {
    const float extra = window_height - static_cast<float>(TarvoEditor::DEFAULT_SIZE.height);
    return extra > 0.0f ? GRAPH_HEIGHT + extra : GRAPH_HEIGHT;  // NaN gives the default too
}

TarvoEditor::TarvoEditor(std::shared_ptr<TarvoParams> params, std::shared_ptr<StatusQueue> status)
    : params_(std::move(params)), status_(std::move(status)) {}

TarvoEditor::~TarvoEditor() = default;

void TarvoEditor::build() {
    ImGuiIO& io = ImGui::GetIO();
    // The plug-in reads and writes no files; ImGui would keep its layout in imgui.ini.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    common::ui::install_fonts(*io.Fonts);
    common::ui::apply_style(ImGui::GetStyle());
}

plugfw::WindowSize TarvoEditor::size() const {
    const EditorSize s = params_->editor_size();
    return {s.width, s.height};
}

void TarvoEditor::set_size(plugfw::WindowSize size) { params_->set_editor_size({size.width, size.height}); }

std::optional<plugfw::WindowSize> TarvoEditor::take_requested_size() {
    const std::uint64_t packed = requested_.exchange(0, std::memory_order_acq_rel);
    if (packed == 0) return std::nullopt;
    return unpack(packed);
}

void TarvoEditor::request_size(plugfw::WindowSize size) noexcept {
    // Publish a size once; while the pointer rests the same size is not asked for again.
    const std::uint64_t packed = pack(size);
    if (packed == last_requested_) return;
    last_requested_ = packed;
    requested_.store(packed, std::memory_order_release);
}

void TarvoEditor::update(plugfw::ParamSetter& setter) {
    while (const auto status = status_->pop()) ui_.status = *status;

    const Settings current = settings_snapshot(*params_);
    Settings edited = current;

    const ImGuiIO& io = ImGui::GetIO();
    // Before anything is drawn, so a frame whose window is skipped cannot leave a stale state behind.
    ui_.help_text = DESCRIPTION;
    ui_.pointer_down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });

    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(std::max(io.DisplaySize.x, 1.0f), std::max(io.DisplaySize.y, 1.0f)));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
    bool visible = false;
    {
        // The page starts at the window's corner: its own spacing and the cards' margins do the rest.
        const common::ui::StyleVarScope padding(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
        const common::ui::StyleVarScope border(ImGuiStyleVar_WindowBorderSize, 0.0f);
        const common::ui::StyleVarScope rounding(ImGuiStyleVar_WindowRounding, 0.0f);
        visible = ImGui::Begin("##tarvo-editor", nullptr, flags);
    }
    // Host timing is saved state, not a parameter: it goes straight to the parameter set,
    // as the window size does, and the audio thread reads it there with the next block.
    const HostTiming timing = params_->host_timing();
    ui_.host_timing = timing;
    ui_.host = params_->host();
    if (visible) page(edited);
    ImGui::End();
    if (ui_.host_timing != timing) params_->set_host_timing(ui_.host_timing);

    const EditList edits = diff_settings(current, edited, ui_.pointer_down, ui_.gesture_open);
    send_edits(edits, *params_, setter);
}

void TarvoEditor::page(Settings& edited) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 origin = ImGui::GetWindowPos();
    const ImVec2 extent = ImGui::GetWindowSize();
    const float width = extent.x;
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    common::ui::gradient_rect(draw, origin, origin + extent, common::ui::PAGE_TOP, common::ui::PAGE_BOTTOM);

    const ResizeHandle handle = resize_handle(origin + extent);
    if (handle.held && ImGui::IsMousePosValid()) request_size(requested_size(io.MousePos, origin, common::ui::scale()));

    common::ui::vspace(common::ui::px(2.0f));
    title_row(ui_, edited, width);
    common::ui::vspace(common::ui::px(6.0f));

    // Read-outs and graph side by side, aligned at the top.
    const float graph_height = common::ui::px(graph_height_for(extent.y / common::ui::scale()));
    {
        const common::ui::Card readouts(splitters_[0], common::ui::px(READOUT_WIDTH), graph_height);
        readout_card_content(edited, ui_.status, ui_.host_timing, ui_.host);
    }
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + common::ui::px(4.0f));
    {
        const float graph_outer = origin.x + width - ImGui::GetCursorScreenPos().x;
        const common::ui::Card graph_card(splitters_[1], common::ui::Card::content_width_for(graph_outer),
                                          graph_height);
        graph(graph_card.content_width(), graph_height, edited, ui_.status, curve_);
    }

    common::ui::vspace(common::ui::px(6.0f));
    controls_card(ui_, edited, width, splitters_[2]);
    common::ui::horizontal_separator(common::ui::px(6.0f), width);
    common::ui::wrapped_text(ui_.help_text, common::ui::Family::Proportional, common::ui::BODY_SIZE,
                             common::ui::TEXT_DIM, width);
    common::ui::probe_last_item("help");

    draw_resize_grip(draw, handle);
}

}  // namespace tarvo
