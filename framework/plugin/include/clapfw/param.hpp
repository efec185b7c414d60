#pragma once
// One host parameter: its identity, range, text conversion and current value.
//
// Values live in relaxed atomics so that the audio thread, the host's main
// thread and the editor can read them without locks; there is no transaction
// across parameters. The host sees floats as normalized 0..1 and stepped
// parameters (integers, choices, switches) as a step index 0..steps.

#include <clapfw/param_id.hpp>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace clapfw {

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

class Param {
public:
    static Param linear(std::string_view id, std::string_view name, float min, float max, float def,
                        std::string_view unit);
    // Normalized = ((v - min) / (max - min))^factor: more travel for the low end.
    static Param skewed(std::string_view id, std::string_view name, float min, float max, float def,
                        std::string_view unit, float factor);
    static Param integer(std::string_view id, std::string_view name, std::int32_t min, std::int32_t max,
                         std::int32_t def, IntegerText text = {});
    static Param choice(std::string_view id, std::string_view name, std::span<const ChoiceVariant> variants,
                        std::uint32_t def);
    // `bypass`: the host may show it as the plug-in's bypass switch.
    static Param toggle(std::string_view id, std::string_view name, bool def, bool bypass = false);

    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    std::string_view id() const noexcept { return id_; }
    std::string_view name() const noexcept { return name_; }
    std::string_view unit() const noexcept { return unit_; }
    ParamKind kind() const noexcept { return kind_; }
    bool is_bypass() const noexcept { return bypass_; }
    bool is_stepped() const noexcept { return kind_ != ParamKind::Float; }
    std::uint32_t clap_id() const noexcept { return clap_param_id(id_); }
    std::span<const ChoiceVariant> variants() const noexcept { return variants_; }
    float min() const noexcept { return min_; }
    float max() const noexcept { return max_; }
    float default_value() const noexcept { return default_; }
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
    double default_host_value() const noexcept { return host_from_plain(default_); }
    double host_max() const noexcept { return is_stepped() ? step_count() : 1.0; }

    // Worked out in double, so typed values and their displays survive the trip through 0..1.
    double normalize(float plain) const noexcept;
    float from_normalized(double normalized) const noexcept;

    // Text for a host value; and the host value a typed text stands for, or nothing if refused.
    std::string host_value_to_text(double host_value) const;
    std::optional<double> text_to_host_value(std::string_view text) const;
    std::string plain_to_text(float plain) const;
    std::optional<float> text_to_plain(std::string_view text) const;

private:
    // Everything fixed at construction; the factories fill it in.
    struct Spec {
        std::string_view id{};
        std::string_view name{};
        ParamKind kind = ParamKind::Float;
        float min = 0.0f;
        float max = 1.0f;
        float def = 0.0f;
        std::string_view unit{};
        float skew = 1.0f;
        std::span<const ChoiceVariant> variants{};
        IntegerText integer_text{};
        bool bypass = false;
    };
    // Parameters hold atomics and never move; factories return prvalues.
    explicit Param(const Spec& spec);

    // Stepped parameters travel as whole step indices, floats as normalized values.
    double host_from_plain(float plain) const noexcept;
    float from_host(double host_value) const noexcept;
    void refresh_value() noexcept;

    std::string_view id_;
    std::string_view name_;
    ParamKind kind_;
    float min_;
    float max_;
    float default_;
    std::string_view unit_;
    float skew_ = 1.0f;
    std::span<const ChoiceVariant> variants_;
    IntegerText integer_text_;
    bool bypass_ = false;

    std::atomic<float> unmodulated_;
    std::atomic<float> modulation_{0.0f};  // normalized offset
    std::atomic<float> value_;
};

}  // namespace clapfw
