#include <common/dsp/pitch_detector.hpp>

#include <test_support/allocation_counter.hpp>
#include <test_support/test_signals.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace common::dsp {
namespace {

// The tracker's numbers: 6 kHz, 30..500 Hz, a window of 403 and scratch for 202 lags.
constexpr float rate = 6000.0f;
constexpr std::size_t window = 403;
constexpr std::size_t lags = 202;

std::vector<float> sine(double hz, std::size_t n = window, double amplitude = 0.5) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

TEST(PitchDetector, ScratchHoldsTwoMoreValuesThanTheLagCount) {
    EXPECT_EQ(PitchDetector::create(lags).scratch_size(), lags + 2);
    EXPECT_EQ(PitchDetector::create(lags).threshold(), 0.15f);
}

TEST(PitchDetector, FindsWholeSamplePeriodsExactlyWithFullConfidence) {
    auto detector = PitchDetector::create(lags);
    for (const int period : {12, 20, 60, 109, 150, 199}) {
        const Detection d = detector.detect(sine(rate / period), rate, 30.0f, 500.0f);
        ASSERT_TRUE(d.found) << period;
        // Parabolic refinement on the normalised curve leaves a few cents of bias at short periods.
        EXPECT_NEAR(d.frequency, rate / period, rate / period * 4e-3) << period;
        EXPECT_GT(d.confidence, 0.97f) << period;
    }
}

TEST(PitchDetector, FindsBassTimbresAcrossTheRange) {
    using test_support::Timbre;
    auto detector = PitchDetector::create(lags);
    for (const auto timbre : {Timbre::Saw, Timbre::Square, Timbre::Reese, Timbre::WeakFundamental}) {
        for (double note = 23.0; note <= 55.0; note += 4.0) {  // B0 .. G3
            const double hz = test_support::midi_to_hz(note);
            test_support::BassOscillator osc(timbre, hz, rate);
            const Detection d = detector.detect(osc.render(window), rate, 30.0f, 500.0f);
            ASSERT_TRUE(d.found) << timbre_name(timbre) << " " << note;
            const double cents = 1200.0 * std::log2(d.frequency / hz);
            EXPECT_LT(std::fabs(cents), 10.0) << timbre_name(timbre) << " " << note;
        }
    }
}

TEST(PitchDetector, GivesUpOnSilenceNoiseFloorAndShortBlocks) {
    auto detector = PitchDetector::create(lags);
    EXPECT_FALSE(detector.detect(std::vector<float>(window, 0.0f), rate, 30.0f, 500.0f).found);
    // Mean square just under 1e-9.
    EXPECT_FALSE(detector.detect(sine(100.0, window, 4.4e-5), rate, 30.0f, 500.0f).found);
    EXPECT_TRUE(detector.detect(sine(100.0, window, 4.6e-5), rate, 30.0f, 500.0f).found);
    // max_lag + 1 samples is one too few.
    EXPECT_FALSE(detector.detect(sine(100.0, 201), rate, 30.0f, 500.0f).found);
    // A lag range too narrow to hold a minimum.
    EXPECT_FALSE(detector.detect(sine(100.0), rate, 490.0f, 500.0f).found);
    // An empty block.
    EXPECT_FALSE(detector.detect({}, rate, 30.0f, 500.0f).found);
}

TEST(PitchDetector, LagRangeIsCappedByTheScratch) {
    // Asking for 10 Hz would need 600 lags; a scratch for 100 caps the range
    // there, so a period of 80 is still found and one of 120 cannot be.
    auto detector = PitchDetector::create(100);
    const Detection d = detector.detect(sine(75.0), rate, 10.0f, 500.0f);
    ASSERT_TRUE(d.found);
    EXPECT_NEAR(d.frequency, 75.0f, 0.1f);
    const Detection beyond = detector.detect(sine(50.0), rate, 10.0f, 500.0f);
    EXPECT_TRUE(!beyond.found || beyond.frequency > 60.0f);
}

TEST(PitchDetector, FallsBackToTheGlobalMinimumOnlyWhenItIsClearEnough) {
    auto detector = PitchDetector::create(lags);
    // A sine mixed with noise dips no lower than about 0.2: found by the fallback.
    std::vector<float> noisy = sine(75.0);
    std::uint32_t seed = 1;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    };
    for (auto& s : noisy) s += 0.8f * noise();
    const Detection fallback = detector.detect(noisy, rate, 30.0f, 500.0f);
    ASSERT_TRUE(fallback.found);
    EXPECT_GE(fallback.confidence, 0.65f);
    EXPECT_LE(fallback.confidence, 0.85f);
    EXPECT_NEAR(fallback.frequency, 75.0f, 3.0f);

    std::vector<float> buried = sine(75.0);
    for (auto& s : buried) s += 1.5f * noise();
    EXPECT_FALSE(detector.detect(buried, rate, 30.0f, 500.0f).found);
}

TEST(PitchDetector, WalkStopsBeforeTheEndOfTheLagRange) {
    // A period longer than the range: d' keeps falling towards max_lag, so the
    // walk must stop at max_lag - 1 = 199 rather than run past the range.
    auto detector = PitchDetector::create(lags);
    const Detection d = detector.detect(sine(rate / 215.0), rate, 30.0f, 500.0f);
    if (d.found) {
        EXPECT_GE(d.frequency, rate / 200.0f);
    }
}

TEST(PitchDetector, BadSamplesGiveNoPitchAndNoAllocation) {
    auto detector = PitchDetector::create(lags);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<std::vector<float>> blocks;
    for (const float bad : {nan, inf, -inf}) {
        auto x = sine(80.0);
        x[17] = bad;
        blocks.push_back(x);
        blocks.push_back(std::vector<float>(window, bad));
    }
    blocks.push_back(std::vector<float>(window, std::numeric_limits<float>::denorm_min()));
    blocks.push_back(std::vector<float>(window, std::numeric_limits<float>::max()));

    test_support::AllocationScope allocations;
    for (const auto& block : blocks) {
        const Detection d = detector.detect(block, rate, 30.0f, 500.0f);
        EXPECT_FALSE(d.found);
    }
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(PitchDetector, FullScaleSquareIsFound) {
    std::vector<float> square(window);
    for (std::size_t i = 0; i < window; ++i) square[i] = (i / 40) % 2 ? 1.0f : -1.0f;  // 75 Hz
    auto detector = PitchDetector::create(lags);
    const Detection d = detector.detect(square, rate, 30.0f, 500.0f);
    ASSERT_TRUE(d.found);
    EXPECT_NEAR(d.frequency, 75.0f, 0.5f);
}

}  // namespace
}  // namespace common::dsp
