/*
 * Tests for number_text and Param. Table tests pin which text forms are accepted and refused, and
 * a sweep checks that formatted floats parse back unchanged. The Param tests trace plain,
 * normalized and host units through linear, skewed, integer and switch specs. They also check how
 * modulation layers over the saved value and that a Param reads its spec's storage in place. Specs
 * are static constexpr so they outlive the Params that point at them.
 */
#include <plugfw/param.hpp>

#include "number_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

namespace plugfw {
namespace {

// The exact value for "rate" is pinned, so any change to clap_param_id shows up here; the long id
// checks that bit 31 stays clear.
TEST(ClapParamId, HashesTheIdWithBit31Cleared) {
    EXPECT_EQ(clap_param_id("rate"), 3493088u);
    EXPECT_EQ(clap_param_id(""), 0u);
    // Long ids wrap and must still come out as 31-bit values.
    EXPECT_LT(clap_param_id("a_rather_long_parameter_identifier"), 0x80000000u);
}

TEST(FloatToText, ShortestRoundTripWithoutExponentOrTrailingZero) {
    // -0.0f prints "0" through the zero normalization, and 1e-7 is spelled out because fixed
    // notation never uses an exponent.
    const std::pair<float, const char*> cases[] = {{70.0f, "70"},        {12.5f, "12.5"}, {-48.0f, "-48"},
                                                   {0.0f, "0"},          {-0.0f, "0"},    {0.1f, "0.1"},
                                                   {1e-7f, "0.0000001"}, {400.0f, "400"}, {33.333332f, "33.333332"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(float_to_text(value), text) << value;
    // Repeated adds of 0.37 give over a thousand values carrying float rounding noise, which the
    // round trip must survive.
    for (float v = -60.0f; v < 400.0f; v += 0.37f) EXPECT_EQ(*parse_decimal_float(float_to_text(v)), v);
}

TEST(ParseDecimal, AcceptsPlainDecimalsOnly) {
    // "1e999" saturates rather than failing, while "inf", "nan", hex and a trailing space are
    // refused by the shape check.
    const std::pair<const char*, std::optional<float>> cases[] = {
        {"70", 70.0f},
        {"-3", -3.0f},
        {"+2.5", 2.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1e2", 100.0f},
        {"1E-1", 0.1f},
        {"1e999", std::numeric_limits<float>::infinity()},
        {"-1e999", -std::numeric_limits<float>::infinity()},
        {"1e-999", 0.0f},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1e", std::nullopt},
        {"1 ", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_decimal_float(text), value) << text;

    // 2147483647 is the int32 maximum; one more is refused, not clamped.
    const std::pair<const char*, std::optional<std::int32_t>> ints[] = {{"4", 4},
                                                                        {"+4", 4},
                                                                        {"-4", -4},
                                                                        {"2147483647", 2147483647},
                                                                        {"2147483648", std::nullopt},
                                                                        {"4.0", std::nullopt},
                                                                        {"+-4", std::nullopt},
                                                                        {"++4", std::nullopt},
                                                                        {"", std::nullopt},
                                                                        {"+", std::nullopt}};
    for (const auto& [text, value] : ints) EXPECT_EQ(parse_decimal_int(text), value) << text;
}

TEST(Param, HostUnitsNormalizationAndModulation) {
    static constexpr ParamSpec LIN_SPEC = ParamSpec::linear("gain", "Gain", -60.0f, -20.0f, -48.0f, " dB");
    Param lin(LIN_SPEC);
    // -48 in -60..-20 sits 12/40 = 0.3 along the range.
    EXPECT_FLOAT_EQ(static_cast<float>(lin.default_host_value()), 0.3f);
    lin.set_host_value(0.0);
    EXPECT_EQ(lin.value(), -60.0f);
    // 7.0 clamps to 1.0, which is max.
    lin.set_host_value(7.0);  // out of range from the host: clamped
    EXPECT_EQ(lin.value(), -20.0f);

    static constexpr ParamSpec SKEW_SPEC = ParamSpec::skewed("cut", "Cut", 0.0f, 400.0f, 100.0f, " Hz", 0.5f);
    Param skew(SKEW_SPEC);
    // 100 in 0..400 is 0.25 linear, and 0.25 to the power 0.5 is 0.5.
    EXPECT_FLOAT_EQ(static_cast<float>(skew.default_host_value()), 0.5f);
    skew.set_host_value(0.25);
    // 0.25 to the power 1/0.5 is 0.0625, and 0.0625 times 400 is 25.
    EXPECT_FLOAT_EQ(skew.value(), 25.0f);

    static constexpr ParamSpec STEPS_SPEC = ParamSpec::integer("n", "N", 1, 8, 4);
    Param steps(STEPS_SPEC);
    EXPECT_EQ(steps.step_count(), 7u);
    // Stepped host values are step indices: default 4 in 1..8 is step 3, not 3/7.
    EXPECT_EQ(steps.default_host_value(), 3.0);
    steps.set_host_value(0.0);
    EXPECT_EQ(steps.int_value(), 1);
    steps.set_host_value(6.6);  // rounds to the nearest step
    // 6.6 rounds to step 7, which is 1 + 7 = 8.
    EXPECT_EQ(steps.int_value(), 8);

    // Modulation moves the current value only; the saved value stays.
    static constexpr ParamSpec DEPTH_SPEC = ParamSpec::linear("depth", "Depth", 0.0f, 100.0f, 70.0f, " %");
    Param depth(DEPTH_SPEC);
    depth.set_host_modulation(0.2);
    // 70 normalizes to 0.7, plus 0.2 gives 0.9, which is 90.
    EXPECT_FLOAT_EQ(depth.value(), 90.0f);
    EXPECT_EQ(depth.unmodulated(), 70.0f);
    depth.set_host_modulation(0.9);
    // 0.7 + 0.9 = 1.6 clamps to 1, which is 100.
    EXPECT_EQ(depth.value(), 100.0f);
    depth.set_host_value(0.5);
    EXPECT_EQ(depth.unmodulated(), 50.0f);
    // The offset survives a new base value: 0.5 + 0.9 still clamps to 100.
    EXPECT_EQ(depth.value(), 100.0f);
    depth.clear_modulation();
    EXPECT_EQ(depth.value(), 50.0f);

    static constexpr ParamSpec SW_SPEC = ParamSpec::toggle("on", "On", false);
    Param sw(SW_SPEC);
    sw.set_host_value(0.5);
    // 0.5 is not greater than 0.5, so the switch stays off; NaN becomes 0 and is off as well.
    EXPECT_FALSE(sw.on()) << "0.5 itself is off";
    sw.set_host_value(0.51);
    EXPECT_TRUE(sw.on());
    sw.set_host_value(std::nan(""));
    EXPECT_FALSE(sw.on());
}

// A parameter points at its description, which lives as long as the plug-in's
// tables: one made from a temporary would dangle, so it does not compile.
static_assert(std::is_constructible_v<Param, const ParamSpec&>);
// These asserts pin that rvalue specs are refused at compile time.
static_assert(!std::is_constructible_v<Param, ParamSpec>);
static_assert(!std::is_constructible_v<Param, ParamSpec&&>);

TEST(Param, ReadsItsDescriptionWhereItIsDeclared) {
    static constexpr std::array<ChoiceVariant, 2> SIDES = {{{"Left", "l"}, {"Right", "r"}}};
    static constexpr ParamSpec SIDE_SPEC = ParamSpec::choice("side", "Side", SIDES, 1);
    const Param side(SIDE_SPEC);
    // Comparing addresses shows the Param reads the spec, its variants and its id in place rather
    // than from copies.
    EXPECT_EQ(&side.spec(), &SIDE_SPEC);
    EXPECT_EQ(side.variants().data(), SIDES.data());
    EXPECT_EQ(side.id().data(), SIDE_SPEC.id.data());
    // Two variants give a max of 1, and the value starts at the default index 1.
    EXPECT_EQ(side.max(), 1.0f);
    EXPECT_EQ(side.value(), 1.0f) << "starts at its default";
}

TEST(Param, SetPlainClampsAndRoundsAndIgnoresNaN) {
    static constexpr ParamSpec LIN_SPEC = ParamSpec::linear("depth", "Depth", 0.0f, 100.0f, 70.0f, " %");
    Param lin(LIN_SPEC);
    lin.set_plain(250.0f);
    EXPECT_EQ(lin.value(), 100.0f);
    lin.set_plain(std::nanf(""));
    // NaN restores the default 70, not the previous 100.
    EXPECT_EQ(lin.value(), 70.0f);
    static constexpr ParamSpec STEPS_SPEC = ParamSpec::integer("n", "N", 1, 8, 4);
    Param steps(STEPS_SPEC);
    steps.set_plain(5.5f);
    // 5.5 rounds half away from zero to 6; -100 then clamps to the minimum of 1.
    EXPECT_EQ(steps.int_value(), 6);
    steps.set_plain(-100.0f);
    EXPECT_EQ(steps.int_value(), 1);
}

}  // namespace
}  // namespace plugfw
