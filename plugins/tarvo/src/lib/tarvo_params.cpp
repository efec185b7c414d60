/*
 * Builds the instance's parameters with their ranges, defaults, units and text conversions, lists
 * them in host order in one table, and keeps the editor size in a single atomic word. The choice
 * parameters take their variants from name and id arrays paired at compile time. The table is what
 * lookups by id and state saving walk, so it must list every parameter exactly once.
 */
#include "tarvo_params.hpp"

#include "lib/settings.hpp"

#include <lib/notes.hpp>

#include <algorithm>

namespace tarvo {
namespace {

using clapfw::ChoiceVariant;
using clapfw::Param;

// Pairs the i-th name with the i-th id. Both arrays share the template's N, so a name list and an
// id list of different lengths do not compile.
template <std::size_t N>
constexpr std::array<ChoiceVariant, N> variants_of(const std::array<std::string_view, N>& names,
                                                   const std::array<std::string_view, N>& ids) {
    std::array<ChoiceVariant, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = {names[i], ids[i]};
    return out;
}

constexpr auto SOURCE_VARIANTS = variants_of(SOURCE_NAMES, SOURCE_IDS);
constexpr auto SCALE_VARIANTS = variants_of(dsp::SCALE_NAMES, dsp::SCALE_IDS);
constexpr auto RATE_VARIANTS = variants_of(RATE_NAMES, RATE_IDS);

// Clamps before the narrowing cast so an out-of-range value cannot wrap: 200 is named as note 127,
// and -5 as note 0.
std::string root_to_text(std::int32_t value) {
    return dsp::note_name(static_cast<std::uint8_t>(std::clamp(value, 0, 127)));
}

// Text that does not parse as a note name yields no value, which rejects the typed entry. A parsed
// note is passed on without a range check here.
std::optional<std::int32_t> root_from_text(std::string_view text) {
    const auto note = dsp::parse_note_name(text);
    if (!note) return std::nullopt;
    return *note;
}

// Width goes in the high 32 bits and height in the low 32. The default 980 x 716 packs as (980 <<
// 32) | 716.
constexpr std::uint64_t pack(EditorSize s) { return std::uint64_t{s.width} << 32 | s.height; }

}  // namespace

// The root note runs from ROOT_MIN to ROOT_MAX, defaults to 29, and is shown and typed as a note
// name.
PitchParams::PitchParams()
    : note(Param::integer("note", "Note", dsp::ROOT_MIN, dsp::ROOT_MAX, 29, {root_to_text, root_from_text})),
      scale(Param::choice("scale", "Key lock", SCALE_VARIANTS, 0)),
      bends(Param::toggle("bends", "Follow bends", false)) {}

// The entries below fix the host's order and grouping: only the three pitch parameters carry the
// "Pitch" group. Their count must stay equal to the array's fourteen.
TarvoParams::TarvoParams()
    : source(Param::choice("source", "Pitch source", SOURCE_VARIANTS, 0)),
      rate(Param::choice("rate", "Rate", RATE_VARIANTS, 3)),
      harmonic(Param::integer("harmonic", "Harmonic", 1, 8, 4)),
      depth(Param::linear("depth", "Depth", 0.0f, 100.0f, 70.0f, " %")),
      low_cut(Param::skewed("low_cut", "Low cut", 0.0f, 400.0f, 100.0f, " Hz", 0.5f)),
      width(Param::linear("width", "Width", 0.0f, 100.0f, 0.0f, " %")),
      phase(Param::linear("phase", "Phase", 0.0f, 360.0f, 0.0f, "\u00b0")),
      gate(Param::linear("gate", "Gate", -60.0f, -20.0f, -48.0f, " dB")),
      snap(Param::toggle("snap", "Snap to semitone", false)),
      output(Param::linear("output", "Output", -12.0f, 12.0f, 0.0f, " dB")),
      bypass(Param::toggle("bypass", "Bypass", false, true)),
      entries_{{
          {&source, ""},
          {&pitch.note, "Pitch"},
          {&pitch.scale, "Pitch"},
          {&pitch.bends, "Pitch"},
          {&rate, ""},
          {&harmonic, ""},
          {&depth, ""},
          {&low_cut, ""},
          {&width, ""},
          {&phase, ""},
          {&gate, ""},
          {&snap, ""},
          {&output, ""},
          {&bypass, ""},
      }},
      editor_size_(pack(EditorSize{})) {}

// Linear scan over the fourteen entries; an unknown id returns nullptr, and a caller such as state
// loading skips that id.
clapfw::Param* TarvoParams::find(std::string_view id) const noexcept {
    for (const auto& e : entries_)
        if (e.param->id() == id) return e.param;
    return nullptr;
}

// A relaxed load is enough because one word holds both halves, so a reader never gets the width of
// one size with the height of another.
EditorSize TarvoParams::editor_size() const noexcept {
    const std::uint64_t packed = editor_size_.load(std::memory_order_relaxed);
    return {static_cast<std::uint32_t>(packed >> 32), static_cast<std::uint32_t>(packed)};
}

// One store updates width and height together.
void TarvoParams::set_editor_size(EditorSize size) noexcept { editor_size_.store(pack(size), std::memory_order_relaxed); }

}  // namespace tarvo
