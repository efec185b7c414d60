/*
 * Paints on ImGui draw lists beyond what ImDrawList offers. Rectangles and discs with a vertical
 * colour gradient are written straight into the vertex and index buffers. An outline helper keeps
 * its stroke inside the rectangle. Both gradients sample the atlas's white pixel, so only the
 * vertex colours show.
 */
#include <common/ui/paint.hpp>

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace common::ui {
namespace {

// Mixes top toward bottom linearly, rounds, and clamps to a byte, so t outside 0..1 saturates.
// From 0 to 255 at 0.25 gives 63.75, rounded to 64.
std::uint8_t channel(std::uint8_t top, std::uint8_t bottom, float t) noexcept {
    const float v = std::round(static_cast<float>(top) + (static_cast<float>(bottom) - static_cast<float>(top)) * t);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

Rgba gradient_colour(Rgba top, Rgba bottom, float t) noexcept {
    // Alpha is always 255, whatever alpha the inputs have.
    return {channel(top.r, bottom.r, t), channel(top.g, bottom.g, t), channel(top.b, bottom.b, t), 255};
}

void gradient_rect(ImDrawList& draw, ImVec2 min, ImVec2 max, Rgba top, Rgba bottom) {
    const ImVec2 uv = draw._Data->TexUvWhitePixel;
    const ImU32 top_colour = top.u32();
    const ImU32 bottom_colour = bottom.u32();
    // PrimReserve comes before the writes. _VtxCurrentIdx is read before any vertex is written, so
    // `base` is the index of this rectangle's first vertex.
    draw.PrimReserve(6, 4);
    const auto base = static_cast<ImDrawIdx>(draw._VtxCurrentIdx);
    // Two triangles, 0-1-2 and 0-2-3, over vertices laid out top-left, top-right, bottom-right,
    // bottom-left.
    for (const int i : {0, 1, 2, 0, 2, 3}) draw.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
    draw.PrimWriteVtx(min, uv, top_colour);
    draw.PrimWriteVtx(ImVec2(max.x, min.y), uv, top_colour);
    draw.PrimWriteVtx(max, uv, bottom_colour);
    draw.PrimWriteVtx(ImVec2(min.x, max.y), uv, bottom_colour);
}

void gradient_disc(ImDrawList& draw, ImVec2 centre, float radius, Rgba top, Rgba bottom) {
    const ImVec2 uv = draw._Data->TexUvWhitePixel;
    constexpr int rim = DISC_SEGMENTS + 1;  // the last rim vertex repeats the first
    draw.PrimReserve(DISC_SEGMENTS * 3, 1 + rim);
    const auto base = static_cast<ImDrawIdx>(draw._VtxCurrentIdx);
    // Triangle k joins the centre to rim vertices k and k + 1. Because the last rim vertex repeats
    // the first, the fan closes without wrapping an index.
    for (int k = 0; k < DISC_SEGMENTS; ++k) {
        draw.PrimWriteIdx(base);
        draw.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + k));
        draw.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + k));
    }
    draw.PrimWriteVtx(centre, uv, gradient_colour(top, bottom, 0.5f).u32());
    const float top_y = centre.y - radius;
    const float height = 2.0f * radius;
    for (int k = 0; k < rim; ++k) {
        // With y growing downwards, k = DISC_SEGMENTS / 4 lies at the bottom and three quarters
        // round lies at the top.
        const double angle = static_cast<double>(k % DISC_SEGMENTS) * 2.0 * std::numbers::pi / DISC_SEGMENTS;
        const ImVec2 p(centre.x + radius * static_cast<float>(std::cos(angle)),
                       centre.y + radius * static_cast<float>(std::sin(angle)));
        // A radius of 0 would divide by zero, so it falls back to the middle colour.
        const float t = height > 0.0f ? (p.y - top_y) / height : 0.5f;
        draw.PrimWriteVtx(p, uv, gradient_colour(top, bottom, t).u32());
    }
}

void stroke_rect(ImDrawList& draw, ImVec2 min, ImVec2 max, Rgba colour, float rounding, float thickness) {
    // ImGui centres the outline half a pixel inside the rectangle.
    const float inset = (thickness - 1.0f) * 0.5f;
    draw.AddRect(ImVec2(min.x + inset, min.y + inset), ImVec2(max.x - inset, max.y - inset), colour.u32(), rounding, 0,
                 thickness);
}

}  // namespace common::ui
