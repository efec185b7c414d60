/*
 * Param holds one parameter's live state against a ParamSpec it points to but does not own, so the
 * spec must outlive it. Three atomics hold the unmodulated value, a modulation offset in
 * normalized units and the effective value. Each setter stores into one of the first two and then
 * calls refresh_value to recompute the third. Values move between plain units, normalized 0..1 and
 * host units. Host units equal normalized for continuous params and are a step index for stepped
 * ones. Text conversion dispatches on the kind and uses number_text for numbers.
 */
#include <plugfw/param.hpp>

#include "number_text.hpp"

#include <plugfw/text/white_space.hpp>

#include <algorithm>
#include <cmath>

namespace plugfw {

Param::Param(const ParamSpec& spec) noexcept : spec_(&spec), unmodulated_(spec.def), value_(spec.def) {}

std::uint32_t Param::step_count() const noexcept {
    // A range of 1..8 gives 7; non-stepped params report 0.
    return is_stepped() ? static_cast<std::uint32_t>(spec_->max - spec_->min) : 0u;
}

// Truncates toward zero. For Integer, Choice and Switch the stored values are already whole,
// because each setter and from_normalized rounds or thresholds them.
std::int32_t Param::int_value() const noexcept { return static_cast<std::int32_t>(value()); }

double Param::normalize(float plain) const noexcept {
    const double lo = spec_->min;
    const double hi = spec_->max;
    switch (spec_->kind) {
        case ParamKind::Float: {
            const double linear = (std::clamp(double(plain), lo, hi) - lo) / (hi - lo);
            // Skew acts as a power on the linear position: in 0..400 with skew 0.5, the value 100
            // is 0.25 linear and 0.5 after the power.
            return spec_->skew == 1.0f ? linear : std::pow(linear, double(spec_->skew));
        }
        case ParamKind::Integer:
        // Out-of-range plain values are clamped after the division instead of before.
        case ParamKind::Choice: return std::clamp((double(plain) - lo) / (hi - lo), 0.0, 1.0);
        case ParamKind::Switch: return plain > 0.5f ? 1.0 : 0.0;
    }
    return 0.0;
}

float Param::from_normalized(double normalized) const noexcept {
    // NaN is treated as 0, so a NaN from the host lands on min.
    const double n = std::clamp(std::isnan(normalized) ? 0.0 : normalized, 0.0, 1.0);
    const double lo = spec_->min;
    const double range = double(spec_->max) - lo;
    switch (spec_->kind) {
        case ParamKind::Float:
            return static_cast<float>(spec_->skew == 1.0f ? lo + n * range
                                                          : lo + range * std::pow(n, 1.0 / spec_->skew));
        case ParamKind::Integer:
        // std::round sends halves away from zero: in 1..8, n = 0.5 gives 1 + round(3.5) = 5.
        case ParamKind::Choice: return static_cast<float>(lo + std::round(n * range));
        case ParamKind::Switch: return n > 0.5 ? 1.0f : 0.0f;
    }
    return spec_->min;
}

double Param::host_from_plain(float plain) const noexcept {
    if (!is_stepped()) return normalize(plain);
    // The round trip through from_normalized snaps the value to a step, and subtracting min gives
    // the step index: 4 in 1..8 becomes 3.
    return static_cast<double>(from_normalized(normalize(plain)) - spec_->min);
}

float Param::from_host(double host_value) const noexcept {
    if (!is_stepped()) return from_normalized(host_value);
    // Whole steps: index = normalized * steps, taken without a detour through 0..1.
    const double steps = step_count();
    // The host value is already a step index clamped to 0..step_count: 6.6 in 1..8 rounds to 7 and
    // gives 8.
    const double index = std::clamp(std::isnan(host_value) ? 0.0 : host_value, 0.0, steps);
    if (spec_->kind == ParamKind::Switch) return index > 0.5 ? 1.0f : 0.0f;
    return spec_->min + static_cast<float>(std::round(index));
}

void Param::set_plain(float plain) noexcept {
    // Clamping directly (rather than a trip through 0..1) keeps saved floats bit-exact.
    float v = std::isnan(plain) ? spec_->def : std::clamp(plain, spec_->min, spec_->max);
    if (spec_->kind == ParamKind::Switch) v = v > 0.5f ? 1.0f : 0.0f;
    else if (is_stepped()) v = std::round(v);
    unmodulated_.store(v, std::memory_order_relaxed);
    refresh_value();
}

void Param::set_host_value(double host_value) noexcept {
    unmodulated_.store(from_host(host_value), std::memory_order_relaxed);
    refresh_value();
}

double Param::host_from_normalized(double normalized) const noexcept {
    return std::clamp(std::isnan(normalized) ? 0.0 : normalized, 0.0, 1.0) * host_max();
}

double Param::normalized_from_host(double host_value) const noexcept {
    // A host_max that is not positive yields 0 instead of a division by it.
    return host_max() > 0.0 ? host_value / host_max() : 0.0;
}

void Param::set_host_modulation(double host_offset) noexcept {
    const double normalized = normalized_from_host(host_offset);
    // A non-finite offset is stored as 0, which leaves the value unmodulated.
    modulation_.store(std::isfinite(normalized) ? static_cast<float>(normalized) : 0.0f, std::memory_order_relaxed);
    refresh_value();
}

void Param::refresh_value() noexcept {
    const float base = unmodulated();
    const float offset = modulation_.load(std::memory_order_relaxed);
    // A zero offset passes the base through bit-exact. Otherwise the offset is added in normalized
    // units and from_normalized clamps the sum: base 70 in 0..100 with offset 0.9 sums to 1.6 and
    // gives 100.
    value_.store(offset == 0.0f ? base : from_normalized(normalize(base) + offset), std::memory_order_relaxed);
}

std::string Param::plain_to_text(float plain) const {
    switch (spec_->kind) {
        // The unit is appended as written, so " dB" on -48 gives "-48 dB".
        case ParamKind::Float: return float_to_text(plain) + std::string(spec_->unit);
        case ParamKind::Integer: {
            const auto v = static_cast<std::int32_t>(plain);
            return spec_->integer_text.to_text ? spec_->integer_text.to_text(v) : std::to_string(v);
        }
        case ParamKind::Choice: {
            // Clamping to min..max keeps the index inside variants only while max is below their
            // count.
            const auto index = static_cast<std::size_t>(std::clamp(plain, spec_->min, spec_->max));
            return std::string(spec_->variants[index].name);
        }
        case ParamKind::Switch: return plain > 0.5f ? "On" : "Off";
    }
    return {};
}

std::optional<float> Param::text_to_plain(std::string_view typed) const {
    const std::string_view t = text::trim(typed);
    switch (spec_->kind) {
        case ParamKind::Float: {
            std::string_view number = t;
            while (!spec_->unit.empty() && number.ends_with(spec_->unit)) number.remove_suffix(spec_->unit.size());
            const auto v = parse_decimal_float(number);
            if (!v) return std::nullopt;
            // Out-of-range numbers clamp, so a typed "1e999" becomes max.
            return std::clamp(*v, spec_->min, spec_->max);
        }
        case ParamKind::Integer: {
            if (spec_->integer_text.from_text) {
                const auto v = spec_->integer_text.from_text(t);
                // A custom parser's out-of-range result is refused, whereas the default path below
                // clamps.
                if (!v || *v < spec_->min || *v > spec_->max) return std::nullopt;
                return static_cast<float>(*v);
            }
            const auto v = parse_decimal_int(t);
            if (!v) return std::nullopt;
            return std::clamp(static_cast<float>(*v), spec_->min, spec_->max);
        }
        case ParamKind::Choice:
            for (std::size_t i = 0; i < spec_->variants.size(); ++i)
                if (spec_->variants[i].name == t) return static_cast<float>(i);
            return std::nullopt;
        case ParamKind::Switch:
            // Any other text, the empty string included, gives 0, so a Switch never reports a
            // parse failure.
            return equals_ignoring_ascii_case(t, "true") || equals_ignoring_ascii_case(t, "on") ? 1.0f : 0.0f;
    }
    return std::nullopt;
}

std::string Param::host_value_to_text(double host_value) const { return plain_to_text(from_host(host_value)); }

std::optional<double> Param::text_to_host_value(std::string_view typed) const {
    const auto plain = text_to_plain(typed);
    if (!plain) return std::nullopt;
    // The result is in host units, which makes it a step index for stepped params.
    return host_from_plain(*plain);
}

}  // namespace plugfw
