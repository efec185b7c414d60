// The delay line's cubic read: exact at whole delays and on a quadratic, held
// at the ends of the line outside them.
#include <common/dsp/delay_line.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>

namespace common::dsp {
namespace {

constexpr std::size_t LENGTH = 32;

// Frames pushed before reading: short of the length, a whole turn, and past it,
// so the reads cross the wrap at every place.
constexpr std::size_t PUSHES[] = {LENGTH, LENGTH + 1, LENGTH + 7, 2 * LENGTH - 1, 5 * LENGTH + 3};

TEST(DelayLineCubicRead, WholeDelaysReadTheStoredFrameExactly) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (const std::size_t pushes : PUSHES) {
        DelayLine line(LENGTH);
        for (std::size_t i = 0; i < pushes; ++i) line.push({sample(rng), sample(rng)});
        for (std::size_t d = CubicInterpolator::LATENCY; d <= LENGTH - CubicInterpolator::REACH; ++d)
            for (unsigned ch = 0; ch < 2; ++ch)
                EXPECT_EQ(line.read_cubic(static_cast<float>(d), ch), line.at(d, ch))
                    << "delay " << d << ", channel " << ch << ", after " << pushes << " frames";
    }
}

TEST(DelayLineCubicRead, FollowsAQuadraticBetweenFrames) {
    // Left and right rise and fall over the line at different rates; values stay
    // near 1 so float rounding is the only error.
    auto left = [](double t) { return 0.5 + 0.03 * t - 0.0009 * t * t; };
    auto right = [](double t) { return -0.25 - 0.01 * t + 0.0004 * t * t; };
    for (const std::size_t pushes : PUSHES) {
        DelayLine line(LENGTH);
        // The frame pushed at step n holds q(n - start): the last LENGTH frames hold
        // q(0) .. q(LENGTH - 1), newest last.
        const double start = static_cast<double>(pushes) - static_cast<double>(LENGTH);
        for (std::size_t n = 0; n < pushes; ++n) {
            const double t = static_cast<double>(n) - start;
            line.push({static_cast<float>(left(t)), static_cast<float>(right(t))});
        }
        const double newest = static_cast<double>(LENGTH - 1);
        for (float d = 1.0f; d <= static_cast<float>(LENGTH - CubicInterpolator::REACH); d += 0.125f) {
            const double t = newest - d;
            const double errors[] = {line.read_cubic(d, 0) - left(t), line.read_cubic(d, 1) - right(t)};
            for (unsigned ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(errors[ch], 0.0, 1e-6) << "delay " << d << ", channel " << ch << ", after " << pushes;
            }
        }
    }
}

TEST(DelayLineCubicRead, DelaysOutsideTheLineHoldAtItsEnds) {
    DelayLine line(LENGTH);
    for (std::size_t i = 0; i < LENGTH; ++i) line.push({static_cast<float>(i), -static_cast<float>(i)});
    const auto first = static_cast<float>(CubicInterpolator::LATENCY);
    const auto last = static_cast<float>(LENGTH - CubicInterpolator::REACH);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float delay, reads_at;
    };
    const Case cases[] = {{0.0f, first}, {0.5f, first},       {-3.0f, first}, {nan, first},
                          {-inf, first}, {last + 0.5f, last}, {1e9f, last},   {inf, last}};
    for (const Case& c : cases)
        for (unsigned ch = 0; ch < 2; ++ch)
            EXPECT_EQ(line.read_cubic(c.delay, ch), line.read_cubic(c.reads_at, ch)) << c.delay << ", channel " << ch;
}

}  // namespace
}  // namespace common::dsp
