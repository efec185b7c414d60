#pragma once
// Tarvo's parameters, each declared once.
//
// An entry of PARAMS is everything the plug-in knows about one parameter: id,
// display name, group, kind, range, skew, default, unit, the choices with
// their display names and the stable ids projects save, the Settings field it
// feeds and its place in the editor's edit protocol. The host's parameter
// list (TarvoParams), the record the engine gets every block
// (settings_snapshot) and the editor's edit protocol, knobs and choice rows
// are all read off this table, so a range or a default is written here and
// nowhere else. The engine's own `validate` keeps its checks (it answers
// callers that never saw this table); a test holds the two ranges together.
//
// Adding a parameter: an enumerator in ParamField, an entry in PARAMS, and the
// Settings field it feeds. The checks at the end of this file refuse a table
// whose fields, ids or floats are out of order.

#include <tarvo/core/settings.hpp>

#include <clapfw/param.hpp>

#include <common/dsp/notes.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarvo {

// Every parameter by name, in the order the editor's edit protocol visits
// them: the floats first (a drag's gesture may span frames), then the stepped
// ones, one whole gesture per change.
enum class ParamField : std::uint8_t {
    Depth,
    LowCut,
    Width,
    Phase,
    Gate,
    Output,
    Harmonic,
    Rate,
    Snap,
    Bypass,
    Source,
    Note,
    Scale,
    Bends
};

// Choice lists: a choice's value is its index, and its id is what projects
// save, so ids never change and new choices go at the end.
inline constexpr std::array<clapfw::ChoiceVariant, 3> SOURCE_CHOICES = {{
    {"Audio", "audio"},  // Source::Audio
    {"MIDI", "midi"},    // Source::Midi
    {"Note", "note"},    // Source::Note
}};

// The display names are the family's own, which its key-lock widgets show too.
inline constexpr std::array<clapfw::ChoiceVariant, common::dsp::SCALE_COUNT> SCALE_CHOICES = {{
    {common::dsp::SCALE_NAMES[0], "free"},   // Scale::Off
    {common::dsp::SCALE_NAMES[1], "minor"},  // Scale::Minor
    {common::dsp::SCALE_NAMES[2], "major"},  // Scale::Major
    {common::dsp::SCALE_NAMES[3], "root"},   // Scale::RootOnly
}};

// In Rate's order.
inline constexpr std::array<clapfw::ChoiceVariant, RATE_COUNT> RATE_CHOICES = {{
    {"1/1", "1-1"},
    {"1/2", "1-2"},
    {"1/4", "1-4"},
    {"1/8", "1-8"},
    {"1/16", "1-16"},
    {"1/32", "1-32"},
    {"1/4T", "1-4t"},
    {"1/8T", "1-8t"},
    {"1/16T", "1-16t"},
}};

// The root note is shown and typed as a note name ("F1", "f#1"); a typed name
// outside the range is refused by the parameter.
std::string note_to_text(std::int32_t note);
std::optional<std::int32_t> note_from_text(std::string_view text);
inline constexpr clapfw::IntegerText NOTE_TEXT{note_to_text, note_from_text};

inline constexpr std::string_view PITCH_GROUP = "Pitch";

// How a parameter's plain value reaches its Settings field and back: floats
// as they are, switches as 0 / 1, integers as whole numbers, choices as their
// index. Stores run on the audio thread once per block for every parameter.
struct SettingsLink {
    float (*load)(const Settings& settings) noexcept;
    void (*store)(Settings& settings, float plain, std::size_t choice_count) noexcept;
};

template <class T>
constexpr float plain_of(T value) noexcept {
    if constexpr (std::is_same_v<T, float>) return value;
    else if constexpr (std::is_same_v<T, bool>) return value ? 1.0f : 0.0f;
    else if constexpr (std::is_enum_v<T>) return static_cast<float>(std::to_underlying(value));
    else return static_cast<float>(value);
}

// An index past the choice list stores the first choice, so the record never
// holds a value its enum does not name.
template <class T>
constexpr T value_of(float plain, std::size_t choice_count) noexcept {
    if constexpr (std::is_same_v<T, float>) return plain;
    else if constexpr (std::is_same_v<T, bool>) return plain > 0.5f;
    else if constexpr (std::is_enum_v<T>) {
        const auto index = static_cast<std::int32_t>(plain);
        return index >= 0 && static_cast<std::size_t>(index) < choice_count ? static_cast<T>(index) : T{};
    } else {
        return static_cast<T>(static_cast<std::int32_t>(plain));
    }
}

// The Settings field at the end of a chain of members: feeds<&Settings::depth>(),
// feeds<&Settings::pitch, &Pitch::root>().
// The formatter would run the fold expression's operators together.
// clang-format off
template <auto... PATH>
constexpr SettingsLink feeds() noexcept {
    return {
        [](const Settings& s) noexcept { return plain_of((s .* ... .* PATH)); },
        [](Settings& s, float plain, std::size_t choice_count) noexcept {
            auto& field = (s .* ... .* PATH);
            field = value_of<std::remove_reference_t<decltype(field)>>(plain, choice_count);
        },
    };
}
// clang-format on

struct ParamInfo {
    ParamField field{};
    std::string_view id = {};     // short lowercase words; its hash is the CLAP id
    std::string_view name = {};   // what hosts show
    std::string_view group = {};  // the CLAP module: empty for top-level parameters
    clapfw::ParamKind kind{};
    float min = 0.0f;  // choices: 0 .. count - 1; switches: 0 .. 1
    float max = 0.0f;
    float def = 0.0f;
    std::string_view unit = {};  // floats: follows the number, with its own leading space
    float skew = 1.0f;           // floats: normalized = ((v - min) / (max - min))^skew
    std::span<const clapfw::ChoiceVariant> choices = {};
    clapfw::IntegerText text = {};  // integers shown as something other than a number
    bool bypass = false;            // the host may show it as the plug-in's bypass switch
    SettingsLink settings = {};

    // The plain value `s` holds for this parameter.
    constexpr float load(const Settings& s) const noexcept { return settings.load(s); }
    constexpr void store(Settings& s, float plain) const noexcept { settings.store(s, plain, choices.size()); }

    constexpr ParamInfo in_group(std::string_view g) const noexcept {
        ParamInfo p = *this;
        p.group = g;
        return p;
    }
    constexpr ParamInfo shown_as(clapfw::IntegerText t) const noexcept {
        ParamInfo p = *this;
        p.text = t;
        return p;
    }
    constexpr ParamInfo as_bypass() const noexcept {
        ParamInfo p = *this;
        p.bypass = true;
        return p;
    }
};

constexpr ParamInfo linear_param(ParamField field, std::string_view id, std::string_view name, float min, float max,
                                 float def, std::string_view unit, SettingsLink settings) noexcept {
    return {.field = field,
            .id = id,
            .name = name,
            .kind = clapfw::ParamKind::Float,
            .min = min,
            .max = max,
            .def = def,
            .unit = unit,
            .settings = settings};
}

constexpr ParamInfo skewed_param(ParamField field, std::string_view id, std::string_view name, float min, float max,
                                 float def, std::string_view unit, float skew, SettingsLink settings) noexcept {
    ParamInfo p = linear_param(field, id, name, min, max, def, unit, settings);
    p.skew = skew;
    return p;
}

constexpr ParamInfo integer_param(ParamField field, std::string_view id, std::string_view name, std::int32_t min,
                                  std::int32_t max, std::int32_t def, SettingsLink settings) noexcept {
    return {.field = field,
            .id = id,
            .name = name,
            .kind = clapfw::ParamKind::Integer,
            .min = static_cast<float>(min),
            .max = static_cast<float>(max),
            .def = static_cast<float>(def),
            .settings = settings};
}

constexpr ParamInfo choice_param(ParamField field, std::string_view id, std::string_view name,
                                 std::span<const clapfw::ChoiceVariant> choices, std::uint32_t def,
                                 SettingsLink settings) noexcept {
    return {.field = field,
            .id = id,
            .name = name,
            .kind = clapfw::ParamKind::Choice,
            .min = 0.0f,
            .max = static_cast<float>(choices.size() - 1),
            .def = static_cast<float>(def),
            .choices = choices,
            .settings = settings};
}

constexpr ParamInfo switch_param(ParamField field, std::string_view id, std::string_view name, bool def,
                                 SettingsLink settings) noexcept {
    return {.field = field,
            .id = id,
            .name = name,
            .kind = clapfw::ParamKind::Switch,
            .min = 0.0f,
            .max = 1.0f,
            .def = def ? 1.0f : 0.0f,
            .settings = settings};
}

// In the host's order: index 0 is the first parameter a host lists.
inline constexpr ParamInfo PARAMS[] = {
    choice_param(ParamField::Source, "source", "Pitch source", SOURCE_CHOICES, 0, feeds<&Settings::source>()),
    integer_param(ParamField::Note, "note", "Note", common::dsp::ROOT_MIN, common::dsp::ROOT_MAX, 29,
                  feeds<&Settings::pitch, &Pitch::root>())
        .in_group(PITCH_GROUP)
        .shown_as(NOTE_TEXT),
    choice_param(ParamField::Scale, "scale", "Key lock", SCALE_CHOICES, 0, feeds<&Settings::pitch, &Pitch::scale>())
        .in_group(PITCH_GROUP),
    switch_param(ParamField::Bends, "bends", "Follow bends", false, feeds<&Settings::pitch, &Pitch::bends>())
        .in_group(PITCH_GROUP),
    choice_param(ParamField::Rate, "rate", "Rate", RATE_CHOICES, 3, feeds<&Settings::rate>()),
    integer_param(ParamField::Harmonic, "harmonic", "Harmonic", 1, 8, 4, feeds<&Settings::harmonic>()),
    linear_param(ParamField::Depth, "depth", "Depth", 0.0f, 100.0f, 70.0f, " %", feeds<&Settings::depth>()),
    skewed_param(ParamField::LowCut, "low_cut", "Low cut", 0.0f, 400.0f, 100.0f, " Hz", 0.5f,
                 feeds<&Settings::low_cut>()),
    linear_param(ParamField::Width, "width", "Width", 0.0f, 100.0f, 0.0f, " %", feeds<&Settings::width>()),
    linear_param(ParamField::Phase, "phase", "Phase", 0.0f, 360.0f, 0.0f, "\u00b0", feeds<&Settings::phase>()),
    linear_param(ParamField::Gate, "gate", "Gate", -60.0f, -20.0f, -48.0f, " dB", feeds<&Settings::gate>()),
    switch_param(ParamField::Snap, "snap", "Snap to semitone", false, feeds<&Settings::snap>()),
    linear_param(ParamField::Output, "output", "Output", -12.0f, 12.0f, 0.0f, " dB", feeds<&Settings::output>()),
    switch_param(ParamField::Bypass, "bypass", "Bypass", false, feeds<&Settings::bypass>()).as_bypass(),
};

inline constexpr std::size_t PARAM_COUNT = std::size(PARAMS);

// Host index of every field, for looking a parameter up by name.
inline constexpr std::array<std::uint8_t, PARAM_COUNT> HOST_INDEX = [] {
    std::array<std::uint8_t, PARAM_COUNT> index{};
    for (std::size_t i = 0; i < PARAM_COUNT; ++i)
        index[static_cast<std::size_t>(PARAMS[i].field)] = static_cast<std::uint8_t>(i);
    return index;
}();

constexpr const ParamInfo& param_info(ParamField field) noexcept {
    return PARAMS[HOST_INDEX[static_cast<std::size_t>(field)]];
}

// The float parameters: the first fields of the edit protocol.
inline constexpr std::size_t FLOAT_PARAM_COUNT = [] {
    std::size_t n = 0;
    for (const ParamInfo& p : PARAMS) n += p.kind == clapfw::ParamKind::Float ? 1 : 0;
    return n;
}();

static_assert(
    [] {
        std::array<bool, PARAM_COUNT> seen{};
        for (const ParamInfo& p : PARAMS) {
            const auto f = static_cast<std::size_t>(p.field);
            if (f >= PARAM_COUNT || seen[f]) return false;
            seen[f] = true;
        }
        return true;
    }(),
    "every ParamField names exactly one entry of PARAMS");
static_assert(
    [] {
        for (const ParamInfo& p : PARAMS)
            if ((p.kind == clapfw::ParamKind::Float) != (static_cast<std::size_t>(p.field) < FLOAT_PARAM_COUNT))
                return false;
        return true;
    }(),
    "the float parameters come first in ParamField");
static_assert(
    [] {
        for (std::size_t i = 0; i < PARAM_COUNT; ++i)
            for (std::size_t j = i + 1; j < PARAM_COUNT; ++j)
                if (clapfw::clap_param_id(PARAMS[i].id) == clapfw::clap_param_id(PARAMS[j].id)) return false;
        return true;
    }(),
    "every parameter has its own CLAP id");
static_assert(
    [] {
        for (const ParamInfo& p : PARAMS)
            if (!(p.min < p.max && p.def >= p.min && p.def <= p.max)) return false;
        return true;
    }(),
    "every default lies inside its range");

}  // namespace tarvo
