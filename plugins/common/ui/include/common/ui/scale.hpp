#pragma once
// The scale the family's editors draw at, and lengths at that scale.
//
// The window layer opens an editor at a scale (the host's, or the screen's
// density) and lays the window out in the window system's pixels: at scale 2
// the window, ImGui's display, every position and the pointer are twice their
// logical values. The family writes its lengths as they are at scale 1 (a
// 72 px knob, a 14 px card margin) and px() turns them into the window's
// pixels; every length the widgets take or return is in those pixels. Text
// sizes alone stay nominal (a label of 12 px): the fonts are baked at the
// nominal size times the scale and drawn at it, so text stays sharp.

#include <plugfw/gui/editor_scale.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace common::ui {

// The current ImGui context's scale, 1 without a window layer's.
inline float scale() { return plugfw::gui::editor_scale(); }

inline float px(float logical) { return logical * scale(); }
inline ImVec2 px(ImVec2 logical) { return ImVec2(logical.x * scale(), logical.y * scale()); }

// A length of a crisp edge (a rule, a grid line): whole pixels, at least one.
inline float whole_px(float logical) { return std::max(1.0f, std::round(logical * scale())); }

}  // namespace common::ui
