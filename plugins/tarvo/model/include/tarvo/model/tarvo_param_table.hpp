#pragma once
// Tarvo's parameters, each declared once.
//
// An entry of PARAMS is everything the plug-in knows about one parameter: the
// host's description of it (plugfw::ParamSpec: id, display name, kind, range,
// skew, default, unit, the choices with their display names and the stable
// ids projects save), its group, the Settings field it feeds and its place in
// the editor's edit protocol. The host's parameter list (TarvoParams, whose
// parameters point at these entries), the record the engine gets every block
// (settings_snapshot) and the editor's edit protocol, knobs and choice rows
// are all read off this table. Ranges and defaults are the engine's own
// records (setting_ranges.hpp, Settings), which its `validate` checks against
// too, so what a host can set is what the engine accepts.
//
// Adding a parameter: an enumerator in ParamField, an entry in PARAMS, and the
// Settings field it feeds (with a range record if it is a number). The checks
// at the end of this file refuse a table whose fields, ids, floats or defaults
// are out of order.

#include <tarvo/core/setting_ranges.hpp>
#include <tarvo/core/settings.hpp>

#include <plugfw/param.hpp>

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
inline constexpr std::array<plugfw::ChoiceVariant, 3> SOURCE_CHOICES = {{
    {"Audio", "audio"},  // Source::Audio
    {"MIDI", "midi"},    // Source::Midi
    {"Note", "note"},    // Source::Note
}};

// The display names are the family's own, which its key-lock widgets show too.
inline constexpr std::array<plugfw::ChoiceVariant, common::dsp::SCALE_COUNT> SCALE_CHOICES = {{
    {common::dsp::SCALE_NAMES[0], "free"},   // Scale::Off
    {common::dsp::SCALE_NAMES[1], "minor"},  // Scale::Minor
    {common::dsp::SCALE_NAMES[2], "major"},  // Scale::Major
    {common::dsp::SCALE_NAMES[3], "root"},   // Scale::RootOnly
}};

// In Rate's order.
inline constexpr std::array<plugfw::ChoiceVariant, RATE_COUNT> RATE_CHOICES = {{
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
inline constexpr plugfw::IntegerText NOTE_TEXT{note_to_text, note_from_text};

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

// A parameter: the host's description of it, which its plugfw::Param points
// at for the life of the plug-in, and what Tarvo adds.
struct ParamInfo : plugfw::ParamSpec {
    ParamField field{};
    std::string_view group = {};  // the CLAP module: empty for top-level parameters
    SettingsLink settings = {};

    // The plain value `s` holds for this parameter.
    constexpr float load(const Settings& s) const noexcept { return settings.load(s); }
    constexpr void store(Settings& s, float plain) const noexcept { settings.store(s, plain, variants.size()); }

    constexpr ParamInfo in_group(std::string_view g) const noexcept {
        ParamInfo p = *this;
        p.group = g;
        return p;
    }
    constexpr ParamInfo shown_as(plugfw::IntegerText t) const noexcept {
        ParamInfo p = *this;
        p.integer_text = t;
        return p;
    }
    constexpr ParamInfo as_bypass() const noexcept {
        ParamInfo p = *this;
        p.bypass = true;
        return p;
    }
};

constexpr ParamInfo make_param_info(ParamField field, const plugfw::ParamSpec& spec, SettingsLink settings) noexcept {
    return {spec, field, {}, settings};
}

// Numbers take their range and default from the engine's range records.
constexpr ParamInfo linear_param(ParamField field, std::string_view id, std::string_view name,
                                 SettingRange<float> range, std::string_view unit, SettingsLink settings) noexcept {
    return make_param_info(field, plugfw::ParamSpec::linear(id, name, range.min, range.max, range.def, unit), settings);
}

constexpr ParamInfo skewed_param(ParamField field, std::string_view id, std::string_view name,
                                 SettingRange<float> range, std::string_view unit, float skew,
                                 SettingsLink settings) noexcept {
    return make_param_info(field, plugfw::ParamSpec::skewed(id, name, range.min, range.max, range.def, unit, skew),
                           settings);
}

template <class T>
constexpr ParamInfo integer_param(ParamField field, std::string_view id, std::string_view name, SettingRange<T> range,
                                  SettingsLink settings) noexcept {
    return make_param_info(
        field,
        plugfw::ParamSpec::integer(id, name, static_cast<std::int32_t>(range.min), static_cast<std::int32_t>(range.max),
                                   static_cast<std::int32_t>(range.def)),
        settings);
}

// Choices and switches start where a fresh Settings does.
constexpr ParamInfo choice_param(ParamField field, std::string_view id, std::string_view name,
                                 std::span<const plugfw::ChoiceVariant> choices, SettingsLink settings) noexcept {
    const auto def = static_cast<std::uint32_t>(settings.load(Settings{}));
    return make_param_info(field, plugfw::ParamSpec::choice(id, name, choices, def), settings);
}

constexpr ParamInfo switch_param(ParamField field, std::string_view id, std::string_view name,
                                 SettingsLink settings) noexcept {
    const bool def = settings.load(Settings{}) > 0.5f;
    return make_param_info(field, plugfw::ParamSpec::toggle(id, name, def), settings);
}

// In the host's order: index 0 is the first parameter a host lists.
inline constexpr ParamInfo PARAMS[] = {
    choice_param(ParamField::Source, "source", "Pitch source", SOURCE_CHOICES, feeds<&Settings::source>()),
    integer_param(ParamField::Note, "note", "Note", ROOT_RANGE, feeds<&Settings::pitch, &Pitch::root>())
        .in_group(PITCH_GROUP)
        .shown_as(NOTE_TEXT),
    choice_param(ParamField::Scale, "scale", "Key lock", SCALE_CHOICES, feeds<&Settings::pitch, &Pitch::scale>())
        .in_group(PITCH_GROUP),
    switch_param(ParamField::Bends, "bends", "Follow bends", feeds<&Settings::pitch, &Pitch::bends>())
        .in_group(PITCH_GROUP),
    choice_param(ParamField::Rate, "rate", "Rate", RATE_CHOICES, feeds<&Settings::rate>()),
    integer_param(ParamField::Harmonic, "harmonic", "Harmonic", HARMONIC_RANGE, feeds<&Settings::harmonic>()),
    linear_param(ParamField::Depth, "depth", "Depth", DEPTH_RANGE, " %", feeds<&Settings::depth>()),
    skewed_param(ParamField::LowCut, "low_cut", "Low cut", LOW_CUT_RANGE, " Hz", 0.5f, feeds<&Settings::low_cut>()),
    linear_param(ParamField::Width, "width", "Width", WIDTH_RANGE, " %", feeds<&Settings::width>()),
    linear_param(ParamField::Phase, "phase", "Phase", PHASE_RANGE, "\u00b0", feeds<&Settings::phase>()),
    linear_param(ParamField::Gate, "gate", "Gate", GATE_RANGE, " dB", feeds<&Settings::gate>()),
    switch_param(ParamField::Snap, "snap", "Snap to semitone", feeds<&Settings::snap>()),
    linear_param(ParamField::Output, "output", "Output", OUTPUT_RANGE, " dB", feeds<&Settings::output>()),
    switch_param(ParamField::Bypass, "bypass", "Bypass", feeds<&Settings::bypass>()).as_bypass(),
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
    for (const ParamInfo& p : PARAMS) n += p.kind == plugfw::ParamKind::Float ? 1 : 0;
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
            if ((p.kind == plugfw::ParamKind::Float) != (static_cast<std::size_t>(p.field) < FLOAT_PARAM_COUNT))
                return false;
        return true;
    }(),
    "the float parameters come first in ParamField");
static_assert(
    [] {
        for (std::size_t i = 0; i < PARAM_COUNT; ++i)
            for (std::size_t j = i + 1; j < PARAM_COUNT; ++j)
                if (plugfw::clap_param_id(PARAMS[i].id) == plugfw::clap_param_id(PARAMS[j].id)) return false;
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
static_assert(
    [] {
        for (const ParamInfo& p : PARAMS)
            if (p.load(Settings{}) != p.def) return false;
        return true;
    }(),
    "every parameter starts where the engine's default Settings does");

}  // namespace tarvo
