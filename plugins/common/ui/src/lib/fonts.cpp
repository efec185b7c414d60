#include <common/ui/fonts.hpp>

#include <common/ui/scale.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace common::ui {
namespace embedded {
extern const unsigned char roboto_condensed_regular[];
extern const std::size_t roboto_condensed_regular_size;
extern const unsigned char roboto_condensed_medium[];
extern const std::size_t roboto_condensed_medium_size;
}  // namespace embedded

namespace {

// Latin-1 plus the punctuation the editors print: dashes (U+2014 "—" for an
// absent value), bullets and the minus sign U+2212 of the octave button.
constexpr ImWchar TEXT_RANGES[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2030, 0x203A, 0x2212, 0x2212, 0};
// The 54 px note read-out only ever shows a note name or an em dash; baking the
// whole range at that size would quadruple the atlas.
constexpr ImWchar NOTE_RANGES[] = {0x0020, 0x0020, 0x0023, 0x0023, 0x002D, 0x002D, 0x0030,
                                   0x0039, 0x0041, 0x0047, 0x2014, 0x2014, 0};

constexpr std::array<BakedFace, 11> FACES = {{
    {Family::Proportional, 16.0f, "tarvo regular 16px"},
    {Family::Proportional, 11.0f, "tarvo regular 11px"},
    {Family::Proportional, 12.0f, "tarvo regular 12px"},
    {Family::Proportional, 13.0f, "tarvo regular 13px"},
    {Family::Proportional, 14.0f, "tarvo regular 14px"},
    {Family::Medium, 16.0f, "tarvo medium 16px"},
    {Family::Medium, 26.0f, "tarvo medium 26px"},
    {Family::Medium, 54.0f, "tarvo medium 54px"},
    {Family::Monospace, 11.0f, "tarvo mono 11px"},
    {Family::Monospace, 13.0f, "tarvo mono 13px"},
    {Family::Monospace, 14.0f, "tarvo mono 14px"},
}};

ImFont* add_face(ImFontAtlas& atlas, const BakedFace& face, float scale) {
    ImFontConfig config;
    std::snprintf(config.Name, sizeof(config.Name), "%s", face.name);
    config.SizePixels = face.size * scale;
    if (face.family == Family::Monospace) return atlas.AddFontDefault(&config);

    const bool medium = face.family == Family::Medium;
    // The arrays live for the whole program; the atlas must not free them.
    config.FontDataOwnedByAtlas = false;
    // Horizontal oversampling sharpens small text; text of more pixels does not
    // need it, and it would triple the atlas's width at a large scale.
    config.OversampleH = config.SizePixels <= 16.0f ? 3 : 1;
    config.OversampleV = 1;
    const ImWchar* ranges = medium && face.size > 40.0f ? NOTE_RANGES : TEXT_RANGES;
    const unsigned char* data = medium ? embedded::roboto_condensed_medium : embedded::roboto_condensed_regular;
    const std::size_t size = medium ? embedded::roboto_condensed_medium_size : embedded::roboto_condensed_regular_size;
    // ImGui's signature is not const-correct; stb_truetype only reads the bytes.
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data), static_cast<int>(size), config.SizePixels,
                                      &config, ranges);
}

std::size_t nearest_face(Family family, float size) noexcept {
    std::size_t best = 0;
    float best_distance = INFINITY;
    for (std::size_t i = 0; i < FACES.size(); ++i) {
        if (FACES[i].family != family) continue;
        const float distance = std::fabs(FACES[i].size - size);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace

std::span<const BakedFace> baked_faces() noexcept { return FACES; }

void install_fonts(ImFontAtlas& atlas) {
    atlas.Clear();
    const float s = scale();
    for (const BakedFace& face : FACES) add_face(atlas, face, s);
    atlas.Build();
}

ImFont* font(Family family, float size) {
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const std::size_t index = nearest_face(family, size);
    if (static_cast<int>(index) < atlas.Fonts.Size) {
        ImFont* candidate = atlas.Fonts[static_cast<int>(index)];
        if (candidate->ConfigData != nullptr && std::strcmp(candidate->ConfigData->Name, FACES[index].name) == 0)
            return candidate;
    }
    return ImGui::GetFont();
}

}  // namespace common::ui
