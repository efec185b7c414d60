#pragma once
// The family's colours. Every colour is opaque sRGB unless it carries an
// alpha; the translucent ones are white or black at that alpha, which ImGui's
// straight-alpha blending composites exactly like a premultiplied colour.

#include <imgui.h>

#include <cstdint>

namespace common::ui {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    constexpr ImU32 u32() const noexcept { return IM_COL32(r, g, b, a); }
    ImVec4 vec4() const noexcept { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba white_alpha(std::uint8_t alpha) noexcept { return {255, 255, 255, alpha}; }
constexpr Rgba black_alpha(std::uint8_t alpha) noexcept { return {0, 0, 0, alpha}; }
constexpr Rgba from_u32(ImU32 c) noexcept {
    return {static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT), static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}

inline constexpr Rgba ACCENT{255, 1, 96};
inline constexpr Rgba TEXT_BRIGHT{232, 233, 236};
inline constexpr Rgba TEXT_DIM{140, 146, 156};
inline constexpr Rgba TEXT_OFF{70, 74, 82};
inline constexpr Rgba EDGE{44, 47, 53};
inline constexpr Rgba CARD_TOP{34, 36, 41};
inline constexpr Rgba CARD_BOTTOM{25, 27, 31};
inline constexpr Rgba PAGE_TOP{20, 21, 24};
inline constexpr Rgba PAGE_BOTTOM{14, 15, 17};
inline constexpr Rgba PLOT_BG{9, 10, 11};

// Style colours beyond the palette.
inline constexpr Rgba WINDOW_FILL{25, 27, 31};   // tooltips, popups, non-interactive frames
inline constexpr Rgba RECESSED_FILL{9, 10, 11};  // a numeric field while typing
inline constexpr Rgba FAINT_FILL{25, 27, 31};
inline constexpr Rgba SELECTION_FILL{110, 6, 46};

}  // namespace common::ui
