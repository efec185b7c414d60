// The crossover measured on its own: the bands of the Linkwitz-Riley split sum
// flat, and each is 6 dB down at the corner.
#include <common/dsp/svf.hpp>

#include <common/dsp/testing/frequency_response.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace common::dsp {
namespace {

struct Bands {
    std::vector<double> low, high, sum;
};

// Half a second: the slowest band (20 Hz) has long died away by then.
Bands split_impulse(const Crossover& x, float sample_rate) {
    const auto length = static_cast<std::size_t>(sample_rate / 2.0f);
    auto band = [&](const SvfCoefficients& c) {
        SvfState s[2];
        return testing::impulse_response([&](float in) { return linkwitz_riley_tick(c, s, in); }, length);
    };
    Bands b{band(x.low), band(x.high), {}};
    b.sum.resize(length);
    for (std::size_t n = 0; n < length; ++n) b.sum[n] = b.low[n] + b.high[n];
    return b;
}

struct Case {
    float sample_rate;
    float corner_hz;
};

// Every corner the low cut offers, from its lowest to its highest, at the rates hosts use.
constexpr Case CASES[] = {
    {8000.0f, 20.0f},   {8000.0f, 400.0f},  {44100.0f, 20.0f},   {44100.0f, 100.0f},
    {44100.0f, 400.0f}, {48000.0f, 20.0f},  {48000.0f, 100.0f},  {48000.0f, 400.0f},
    {96000.0f, 100.0f}, {192000.0f, 20.0f}, {192000.0f, 400.0f},
};

TEST(LinkwitzRileyCrossover, BandsSumFlatWithinAHundredthOfADecibel) {
    for (const Case& c : CASES) {
        const Crossover x = design_crossover(c.corner_hz, c.sample_rate);
        ASSERT_TRUE(x.active);
        const Bands b = split_impulse(x, c.sample_rate);
        const auto frequencies = testing::log_sweep(10.0, 0.49 * c.sample_rate, 40);
        const auto response = testing::measure(b.sum, frequencies, c.sample_rate);
        const auto worst =
            std::ranges::max(response, {}, [](const testing::ResponsePoint& p) { return std::fabs(p.db); });
        EXPECT_LE(std::fabs(worst.db), 0.01)
            << c.sample_rate << " Hz, corner " << c.corner_hz << " Hz; low band plus high band:\n"
            << testing::describe(response);
    }
}

TEST(LinkwitzRileyCrossover, EachBandIsSixDecibelsDownAtTheCorner) {
    const double six_db_down = 20.0 * std::log10(0.5);
    for (const Case& c : CASES) {
        const Bands b = split_impulse(design_crossover(c.corner_hz, c.sample_rate), c.sample_rate);
        const double around[] = {c.corner_hz / 2.0, c.corner_hz, c.corner_hz * 2.0};
        const auto low = testing::measure(b.low, around, c.sample_rate);
        const auto high = testing::measure(b.high, around, c.sample_rate);
        EXPECT_NEAR(low[1].db, six_db_down, 0.01)
            << c.sample_rate << " Hz, corner " << c.corner_hz << " Hz; low band:\n"
            << testing::describe(low);
        EXPECT_NEAR(high[1].db, six_db_down, 0.01)
            << c.sample_rate << " Hz, corner " << c.corner_hz << " Hz; high band:\n"
            << testing::describe(high);
    }
}

}  // namespace
}  // namespace common::dsp
