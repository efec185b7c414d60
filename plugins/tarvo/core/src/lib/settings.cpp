/*
 * Validates a Settings value in a fixed order and returns the message of the first failing check,
 * or nullopt.
 */
#include <tarvo/core/settings.hpp>

#include <cmath>

namespace tarvo {

std::optional<std::string_view> validate(const Settings& s) noexcept {
    if (const auto pitch_error = common::dsp::check_pitch(s.pitch)) return pitch_error;

    // Every float is checked for finiteness before any range check, so NaN gets its own message.
    for (const RangedField<float>& f : FLOAT_FIELDS)
        if (!std::isfinite(s.*f.field)) return NON_FINITE_SETTING;

    if (!HARMONIC_FIELD.range.contains(s.*HARMONIC_FIELD.field)) return SETTING_OUT_OF_RANGE;
    for (const RangedField<float>& f : FLOAT_FIELDS)
        if (!f.range.contains(s.*f.field)) return SETTING_OUT_OF_RANGE;
    return std::nullopt;
}

}  // namespace tarvo
