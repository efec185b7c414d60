/*
 * Param holds one plug-in parameter's kind, range, display rules and three atomically stored
 * values: the unmodulated plain value, a normalized modulation offset, and the effective value
 * built from the two. The factory functions fill a Spec for each kind and hand it to the
 * constructor. Values convert between plain, normalized 0..1 and host units: when is_stepped() is
 * false the host sees the normalized value, and when it is true the host sees a step index
 * 0..step_count(). Every setter stores its input and then calls refresh_value, so value() always
 * includes the current modulation. Text goes to plain first and then through the host mapping.
 */
#include <clapfw/param.hpp>

#include "number_text.hpp"

#include <clapfw/text/white_space.hpp>

#include <algorithm>
#include <cmath>

namespace clapfw {

// Both the unmodulated and the effective value start at the default, so value() reads the default
// before any host or editor sets it.
Param::Param(const Spec& spec)
    : id_(spec.id),
      name_(spec.name),
      kind_(spec.kind),
      min_(spec.min),
      max_(spec.max),
      default_(spec.def),
      unit_(spec.unit),
      skew_(spec.skew),
      variants_(spec.variants),
      integer_text_(spec.integer_text),
      bypass_(spec.bypass),
      unmodulated_(spec.def),
      value_(spec.def) {}

Param Param::linear(std::string_view id, std::string_view name, float min, float max, float def,
                    std::string_view unit) {
    return Param(
        Spec{.id = id, .name = name, .kind = ParamKind::Float, .min = min, .max = max, .def = def, .unit = unit});
}

Param Param::skewed(std::string_view id, std::string_view name, float min, float max, float def, std::string_view unit,
                    float factor) {
    return Param(Spec{.id = id,
                      .name = name,
                      .kind = ParamKind::Float,
                      .min = min,
                      .max = max,
                      .def = def,
                      .unit = unit,
                      .skew = factor});
}

Param Param::integer(std::string_view id, std::string_view name, std::int32_t min, std::int32_t max, std::int32_t def,
                     IntegerText text) {
    return Param(Spec{.id = id,
                      .name = name,
                      .kind = ParamKind::Integer,
                      .min = static_cast<float>(min),
                      .max = static_cast<float>(max),
                      .def = static_cast<float>(def),
                      .integer_text = text});
}

// Variant i is plain value i, so three variants give the range 0..2.
Param Param::choice(std::string_view id, std::string_view name, std::span<const ChoiceVariant> variants,
                    std::uint32_t def) {
    return Param(Spec{.id = id,
                      .name = name,
                      .kind = ParamKind::Choice,
                      .min = 0.0f,
                      .max = static_cast<float>(variants.size() - 1),
                      .def = static_cast<float>(def),
                      .variants = variants});
}

// A switch is stored as 0 or 1. The bypass flag is what param_info reports to the host as its
// bypass parameter.
Param Param::toggle(std::string_view id, std::string_view name, bool def, bool bypass) {
    return Param(Spec{.id = id,
                      .name = name,
                      .kind = ParamKind::Switch,
                      .min = 0.0f,
                      .max = 1.0f,
                      .def = def ? 1.0f : 0.0f,
                      .bypass = bypass});
}

// Truncates max - min, so an integer parameter over -12..12 has 24 steps. When is_stepped() is
// false this returns 0.
std::uint32_t Param::step_count() const noexcept { return is_stepped() ? static_cast<std::uint32_t>(max_ - min_) : 0u; }

// static_cast truncates toward zero.
std::int32_t Param::int_value() const noexcept { return static_cast<std::int32_t>(value()); }

double Param::normalize(float plain) const noexcept {
    const double lo = min_;
    const double hi = max_;
    switch (kind_) {
        case ParamKind::Float: {
            const double linear = (std::clamp(double(plain), lo, hi) - lo) / (hi - lo);
            // The skew is an exponent on the linear position. With skew 0.5, a linear 0.25 becomes
            // 0.5, so the low quarter of the range gets half of the control's travel.
            return skew_ == 1.0f ? linear : std::pow(linear, double(skew_));
        }
        case ParamKind::Integer:
        // No rounding here. from_normalized snaps to whole steps on the way back.
        case ParamKind::Choice: return std::clamp((double(plain) - lo) / (hi - lo), 0.0, 1.0);
        case ParamKind::Switch: return plain > 0.5f ? 1.0 : 0.0;
    }
    // Reached only for a kind outside the four handled above.
    return 0.0;
}

float Param::from_normalized(double normalized) const noexcept {
    // NaN maps to 0, which is the minimum. Anything outside 0..1 is clamped first.
    const double n = std::clamp(std::isnan(normalized) ? 0.0 : normalized, 0.0, 1.0);
    const double lo = min_;
    const double range = double(max_) - lo;
    switch (kind_) {
        case ParamKind::Float:
            // Inverts normalize: with skew 0.5, an n of 0.5 gives 0.5 squared, which is 0.25 of
            // the range.
            return static_cast<float>(skew_ == 1.0f ? lo + n * range : lo + range * std::pow(n, 1.0 / skew_));
        case ParamKind::Integer:
        // Rounds to the nearest whole step. For the range 0..4, n = 0.6 gives 2.4, which rounds to
        // 2.
        case ParamKind::Choice: return static_cast<float>(lo + std::round(n * range));
        case ParamKind::Switch: return n > 0.5 ? 1.0f : 0.0f;
    }
    return min_;
}

// For stepped parameters the round trip through from_normalized snaps plain to a whole step, and
// subtracting min turns it into an index. For -12..12, plain 3 becomes index 15.
double Param::host_from_plain(float plain) const noexcept {
    if (!is_stepped()) return normalize(plain);
    return static_cast<double>(from_normalized(normalize(plain)) - min_);
}

float Param::from_host(double host_value) const noexcept {
    if (!is_stepped()) return from_normalized(host_value);
    // Whole steps: index = normalized * steps, taken without a detour through 0..1.
    const double steps = step_count();
    // The host's index is kept within 0..steps, and NaN becomes index 0.
    const double index = std::clamp(std::isnan(host_value) ? 0.0 : host_value, 0.0, steps);
    if (kind_ == ParamKind::Switch) return index > 0.5 ? 1.0f : 0.0f;
    // The index is added back onto min, so index 15 over -12..12 gives plain 3.
    return min_ + static_cast<float>(std::round(index));
}

void Param::set_plain(float plain) noexcept {
    // Clamping directly (rather than a trip through 0..1) keeps saved floats bit-exact.
    float v = std::isnan(plain) ? default_ : std::clamp(plain, min_, max_);
    // A switch snaps at 0.5, and other stepped kinds round to the nearest whole value.
    if (kind_ == ParamKind::Switch) v = v > 0.5f ? 1.0f : 0.0f;
    else if (is_stepped()) v = std::round(v);
    // The stores are relaxed. Each value is a single atomic, and no ordering is kept between them.
    unmodulated_.store(v, std::memory_order_relaxed);
    refresh_value();
}

void Param::set_host_value(double host_value) noexcept {
    // from_host has already clamped and rounded, so the value is stored as it is.
    unmodulated_.store(from_host(host_value), std::memory_order_relaxed);
    refresh_value();
}

void Param::set_host_modulation(double host_offset) noexcept {
    // For stepped parameters the offset arrives in steps, so 2 steps of 8 become 0.25. A stepped
    // parameter with zero steps gives a non-finite quotient, and the isfinite check turns that
    // into no modulation.
    const double normalized = is_stepped() ? host_offset / step_count() : host_offset;
    modulation_.store(std::isfinite(normalized) ? static_cast<float>(normalized) : 0.0f, std::memory_order_relaxed);
    refresh_value();
}

void Param::refresh_value() noexcept {
    const float base = unmodulated();
    const float offset = modulation_.load(std::memory_order_relaxed);
    // from_normalized clamps the sum to 0..1, so modulation saturates at the range ends. An offset
    // of 0 skips the round trip and keeps the base bit-exact.
    value_.store(offset == 0.0f ? base : from_normalized(normalize(base) + offset), std::memory_order_relaxed);
}

std::string Param::plain_to_text(float plain) const {
    switch (kind_) {
        // The unit is appended with no separator.
        case ParamKind::Float: return float_to_text(plain) + std::string(unit_);
        case ParamKind::Integer: {
            const auto v = static_cast<std::int32_t>(plain);
            return integer_text_.to_text ? integer_text_.to_text(v) : std::to_string(v);
        }
        case ParamKind::Choice: {
            // The value is clamped before it is used as an index, so out-of-range input shows the
            // first or last variant name.
            const auto index = static_cast<std::size_t>(std::clamp(plain, min_, max_));
            return std::string(variants_[index].name);
        }
        case ParamKind::Switch: return plain > 0.5f ? "On" : "Off";
    }
    return {};
}

std::optional<float> Param::text_to_plain(std::string_view typed) const {
    // Leading and trailing white space is removed before any parsing.
    const std::string_view t = text::trim(typed);
    switch (kind_) {
        case ParamKind::Float: {
            std::string_view number = t;
            while (!unit_.empty() && number.ends_with(unit_)) number.remove_suffix(unit_.size());
            const auto v = parse_decimal_float(number);
            if (!v) return std::nullopt;
            return std::clamp(*v, min_, max_);
        }
        case ParamKind::Integer: {
            if (integer_text_.from_text) {
                const auto v = integer_text_.from_text(t);
                // A custom parser's result is rejected when it falls outside the range, whereas
                // the default parser below clamps it.
                if (!v || *v < min_ || *v > max_) return std::nullopt;
                return static_cast<float>(*v);
            }
            const auto v = parse_decimal_int(t);
            if (!v) return std::nullopt;
            return std::clamp(static_cast<float>(*v), min_, max_);
        }
        case ParamKind::Choice:
            for (std::size_t i = 0; i < variants_.size(); ++i)
                if (variants_[i].name == t) return static_cast<float>(i);
            return std::nullopt;
        case ParamKind::Switch:
            // Never fails: any text other than "true" or "on" (in any ASCII case) means off.
            return equals_ignoring_ascii_case(t, "true") || equals_ignoring_ascii_case(t, "on") ? 1.0f : 0.0f;
    }
    return std::nullopt;
}

// The host value is turned into a plain value first, so the text always shows a clamped, snapped
// value.
std::string Param::host_value_to_text(double host_value) const { return plain_to_text(from_host(host_value)); }

std::optional<double> Param::text_to_host_value(std::string_view typed) const {
    const auto plain = text_to_plain(typed);
    if (!plain) return std::nullopt;
    // Stepped parameters get a step index back, and all others get a normalized value.
    return host_from_plain(*plain);
}

}  // namespace clapfw
