#pragma once
// The family's fonts: Roboto Condensed Regular and Medium, carried inside the
// binary, and ImGui's built-in ProggyClean as the monospace face.
//
// ImGui 1.86 rasterises one ImFont per face and pixel size, so every size the
// editors use is baked into the atlas up front, at the scale the window opened
// at (scale.hpp) and no other; font() finds the baked font for a family and
// nominal size in the current context.

#include <imgui.h>

#include <cstdint>
#include <span>

namespace common::ui {

enum class Family : std::uint8_t {
    Proportional,  // Roboto Condensed Regular: body text, labels, headings
    Medium,        // Roboto Condensed Medium: the title and the note name
    Monospace,     // ProggyClean: read-out values
};

inline constexpr float BODY_SIZE = 16.0f;       // body and button text
inline constexpr float MONOSPACE_SIZE = 13.0f;  // ImGui's own monospace size
inline constexpr float HEADING_SIZE = 11.0f;

struct BakedFace {
    Family family;
    float size;        // nominal: baked at this size times the scale
    const char* name;  // ImFontConfig::Name, how font() recognises its fonts
};

// Every font the atlas holds, in atlas order; the first is ImGui's default font.
std::span<const BakedFace> baked_faces() noexcept;

// Replaces the atlas's fonts with the baked faces at the current context's
// scale and builds it. Call before the renderer uploads the atlas texture,
// outside a frame.
void install_fonts(ImFontAtlas& atlas);

// The baked font of `family` nearest to the nominal `size` in the current
// context's atlas; ImGui's current font when the atlas does not hold the
// family's fonts. Draw it at px(size).
ImFont* font(Family family, float size);

}  // namespace common::ui
