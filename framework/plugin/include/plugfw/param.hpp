#pragma once
// One host parameter: a fixed description (ParamSpec: identity, range, text
// conversion) and the current value.
//
// Values live in relaxed atomics so that the audio thread, the host's main
// thread and the editor can read them without locks; there is no transaction
// across parameters. The host sees floats as normalized 0..1 and stepped
// parameters (integers, choices, switches) as a step index 0..steps.

#include <plugfw/param_id.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plugfw {

enum class ParamKind : std::uint8_t { Float, Integer, Choice, Switch };

struct ChoiceVariant {
    std::string_view name;  // shown to the user ("1/8T", "Root only")
    std::string_view id;    // stable, saved with projects ("1-8t", "root")
};

// Custom display of an integer parameter (a note name instead of a number, say).
struct IntegerText {
    std::string (*to_text)(std::int32_t value) = nullptr;
    std::optional<std::int32_t> (*from_text)(std::string_view text) = nullptr;  // no value: refused
};

// Everything about a parameter that never changes: a plug-in declares one per
// parameter in static storage (a constexpr table, say) and each Param points at
// it for its whole life.
struct ParamSpec {
    std::string_view id{};    // stable, saved with projects; its hash is the CLAP id
    std::string_view name{};  // what hosts show
    ParamKind kind = ParamKind::Float;
    float min = 0.0f;  // choices: 0 .. count - 1; switches: 0 .. 1
    float max = 1.0f;
    float def = 0.0f;
    std::string_view unit{};  // floats: follows the number, with its own leading space
    float skew = 1.0f;        // floats: normalized = ((v - min) / (max - min))^skew
    std::span<const ChoiceVariant> variants{};
    IntegerText integer_text{};  // integers shown as something other than a number
    bool bypass = false;         // the host may show it as the plug-in's bypass switch

    static constexpr ParamSpec linear(std::string_view id, std::string_view name, float min, float max, float def,
                                      std::string_view unit) noexcept {
        return {.id = id, .name = name, .kind = ParamKind::Float, .min = min, .max = max, .def = def, .unit = unit};
    }
    // More travel for the low end when `factor` is below 1.
    static constexpr ParamSpec skewed(std::string_view id, std::string_view name, float min, float max, float def,
                                      std::string_view unit, float factor) noexcept {
        ParamSpec spec = linear(id, name, min, max, def, unit);
        spec.skew = factor;
        return spec;
    }
    static constexpr ParamSpec integer(std::string_view id, std::string_view name, std::int32_t min, std::int32_t max,
                                       std::int32_t def, IntegerText text = {}) noexcept {
        return {.id = id,
                .name = name,
                .kind = ParamKind::Integer,
                .min = static_cast<float>(min),
                .max = static_cast<float>(max),
                .def = static_cast<float>(def),
                .integer_text = text};
    }
    static constexpr ParamSpec choice(std::string_view id, std::string_view name,
                                      std::span<const ChoiceVariant> variants, std::uint32_t def) noexcept {
        return {.id = id,
                .name = name,
                .kind = ParamKind::Choice,
                .min = 0.0f,
                .max = static_cast<float>(variants.size() - 1),
                .def = static_cast<float>(def),
                .variants = variants};
    }
    static constexpr ParamSpec toggle(std::string_view id, std::string_view name, bool def,
                                      bool bypass = false) noexcept {
        return {.id = id,
                .name = name,
                .kind = ParamKind::Switch,
                .min = 0.0f,
                .max = 1.0f,
                .def = def ? 1.0f : 0.0f,
                .bypass = bypass};
    }
};

class Param {
public:
    // `spec` must outlive the parameter; a temporary is refused.
    explicit Param(const ParamSpec& spec) noexcept;
    explicit Param(const ParamSpec&& spec) = delete;

    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const ParamSpec& spec() const noexcept { return *spec_; }
    std::string_view id() const noexcept { return spec_->id; }
    std::string_view name() const noexcept { return spec_->name; }
    std::string_view unit() const noexcept { return spec_->unit; }
    ParamKind kind() const noexcept { return spec_->kind; }
    bool is_bypass() const noexcept { return spec_->bypass; }
    bool is_stepped() const noexcept { return spec_->kind != ParamKind::Float; }
    std::uint32_t clap_id() const noexcept { return clap_param_id(spec_->id); }
    std::span<const ChoiceVariant> variants() const noexcept { return spec_->variants; }
    float min() const noexcept { return spec_->min; }
    float max() const noexcept { return spec_->max; }
    float default_value() const noexcept { return spec_->def; }
    // Host step count: 0 for floats.
    std::uint32_t step_count() const noexcept;

    // Plain values: the current one includes host modulation; the unmodulated
    // one is what the user set and what projects save.
    float value() const noexcept { return value_.load(std::memory_order_relaxed); }
    float unmodulated() const noexcept { return unmodulated_.load(std::memory_order_relaxed); }
    std::int32_t int_value() const noexcept;  // integers and choices
    bool on() const noexcept { return value() > 0.5f; }

    // Sets the unmodulated plain value, clamped (and rounded for stepped kinds) into the range.
    void set_plain(float plain) noexcept;
    // Host value and modulation events, in host units.
    void set_host_value(double host_value) noexcept;
    void set_host_modulation(double host_offset) noexcept;
    void clear_modulation() noexcept { set_host_modulation(0.0); }

    double host_value() const noexcept { return host_from_plain(unmodulated()); }
    double default_host_value() const noexcept { return host_from_plain(spec_->def); }
    double host_max() const noexcept { return is_stepped() ? step_count() : 1.0; }
    // The host's range seen as 0..1, for whatever speaks only normalized values (an editor, a
    // format whose hosts do): a value is clamped into 0..1 first, an offset is not.
    double host_from_normalized(double normalized) const noexcept;
    double normalized_from_host(double host_value) const noexcept;

    // Worked out in double, so typed values and their displays survive the trip through 0..1.
    double normalize(float plain) const noexcept;
    float from_normalized(double normalized) const noexcept;

    // Text for a host value; and the host value a typed text stands for, or nothing if refused.
    std::string host_value_to_text(double host_value) const;
    std::optional<double> text_to_host_value(std::string_view text) const;
    std::string plain_to_text(float plain) const;
    std::optional<float> text_to_plain(std::string_view text) const;

private:
    // Stepped parameters travel as whole step indices, floats as normalized values.
    double host_from_plain(float plain) const noexcept;
    float from_host(double host_value) const noexcept;
    void refresh_value() noexcept;

    const ParamSpec* spec_;
    std::atomic<float> unmodulated_;
    std::atomic<float> modulation_{0.0f};  // normalized offset
    std::atomic<float> value_;
};

}  // namespace plugfw
