#pragma once
// Vertex-coloured shapes ImGui's painter lacks: vertical gradients over a
// rectangle and over a disc, written straight into a draw list as meshes.

#include <common/ui/palette.hpp>

#include <imgui.h>

namespace common::ui {

inline constexpr int DISC_SEGMENTS = 48;

// top + (bottom - top) * t per channel, rounded and clamped to 0..255; opaque.
Rgba gradient_colour(Rgba top, Rgba bottom, float t) noexcept;

// Four vertices (top-left, top-right, bottom-right, bottom-left), triangles
// (0, 1, 2) and (0, 2, 3).
void gradient_rect(ImDrawList& draw, ImVec2 min, ImVec2 max, Rgba top, Rgba bottom);

// A fan of DISC_SEGMENTS triangles around the centre; each vertex takes the
// colour of its height within the disc, the centre the middle colour.
void gradient_disc(ImDrawList& draw, ImVec2 centre, float radius, Rgba top, Rgba bottom);

// A rectangle's outline `thickness` pixels wide lying inside [min, max], as
// ImGui's one-pixel outline does: wider ones stay on whole pixels instead of
// straddling the edge.
void stroke_rect(ImDrawList& draw, ImVec2 min, ImVec2 max, Rgba colour, float rounding, float thickness);

}  // namespace common::ui
