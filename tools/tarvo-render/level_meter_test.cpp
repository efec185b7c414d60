// What a meter in front of the writer counts, and what an integer output that clipped is
// told, against blocks whose levels are known.
#include "level_meter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo_render {
namespace {

// Each case is fed to the meter in two writes of three frames, so the count and the peak must
// build up across calls rather than restart with each block. The sink must then hold every sample
// exactly as it was given.
TEST(LevelMeter, CountsTheSamplesBeyondFullScaleAndPassesEveryBlockOn) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        Channels blocks;  // two channels, written in blocks of 3 frames
        std::uint64_t beyond;
        float peak;
    };
    // In the third case 1.5, -1.25, -1.0001 and 2.0 have magnitudes above 1, so four samples are
    // beyond full scale and the peak is 2.0. The second case shows that exactly 1 and -1 are not
    // counted. In the last case the infinities and the NaN are neither counted nor taken as the
    // peak, which leaves 0.5.
    const std::vector<Case> cases = {
        {"silence", {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 0, 0.0f},
        {"full scale itself is not beyond it", {{1, -1, 0.5f, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, 0, 1.0f},
        {"both signs on both channels, across blocks",
         {{1.5f, 0, 0, -1.25f, 0, 0}, {0, 0, -1.0001f, 0, 2.0f, 0}},
         4,
         2.0f},
        {"what is not a number is not a level", {{inf, nan, 0.5f, 0, 0, 0}, {-inf, 0, 0, 0, 0, 0}}, 0, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySink sink(2);
        LevelMeter meter(sink);
        // at takes the values 0 and 3, cutting each six-sample channel into a first and a second
        // span of three frames.
        for (std::size_t at = 0; at < 6; at += 3) {
            std::vector<std::span<const float>> block;
            // Each span points into the case's own vector, and the spans are kept in channel
            // order, one per channel.
            for (const auto& channel : c.blocks) block.emplace_back(channel.data() + at, 3);
            ASSERT_TRUE(meter.write(block, 3).has_value());
        }
        EXPECT_EQ(meter.beyond_full_scale(), c.beyond);
        // Comparing floats for exact equality works here because each expected peak is the
        // magnitude of one of the input samples.
        EXPECT_EQ(meter.peak(), c.peak);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(sink.audio()[ch].size(), 6u);
            for (std::size_t i = 0; i < 6; ++i) {
                const float expected = c.blocks[ch][i];
                // A NaN never compares equal to anything, so a NaN that passed through can only be
                // checked with isnan.
                if (std::isnan(expected)) {
                    EXPECT_TRUE(std::isnan(sink.audio()[ch][i]));
                } else {
                    EXPECT_EQ(sink.audio()[ch][i], expected) << "channel " << ch << " frame " << i;
                }
            }
        }
    }
}

// Levels are 20·log10 of the peak, rounded towards positive. For example, 0.5 gives -6.02 and is
// written -6.0, while 2.0 gives +6.02 and is written +6.1. A peak of 0 has no finite level, so it
// gets no text.
TEST(LevelMeter, PeaksInDecibelsRoundUpToATenth) {
    const std::vector<std::pair<float, std::optional<std::string>>> cases = {
        {0.0f, std::nullopt},
        {1.0f, "+0.0"},
        {0.5f, "-6.0"},  // -6.02 rounds up
        {2.0f, "+6.1"},  // +6.02 rounds up, so turning down by it is enough
        {1.00001f, "+0.1"},
        {0.9999f, "+0.0"},  // just under full scale is written +0.0, never -0.0
        {std::pow(10.0f, -20.0f / 20.0f), "-20.0"},
    };
    for (const auto& [peak, text] : cases) EXPECT_EQ(peak_dbfs_text(peak), text) << peak;
}

TEST(LevelMeter, OnlyFormatsThatClipAreWarnedWithTheRemedies) {
    MemorySink sink(1);
    LevelMeter clipped(sink), clean(sink);
    // The loud block has three samples beyond full scale (1.2, -1.3 and 1.05) and a peak of 1.3.
    // Since 20·log10(1.3) ≈ 2.28, rounding up gives the +2.3 dBFS the warnings expect. Both meters
    // share one mono sink.
    const std::vector<float> loud = {1.2f, -1.3f, 0.9f, 1.05f}, quiet = {0.9f, -0.5f, 0.0f, 0.1f};
    ASSERT_TRUE(clipped.write(std::vector<std::span<const float>>{loud}, 4).has_value());
    ASSERT_TRUE(clean.write(std::vector<std::span<const float>>{quiet}, 4).has_value());
    const std::string trim = "'Output' (--set output=...)";
    struct Case {
        OutputFormat format;
        const LevelMeter* meter;
        std::optional<std::string> trim;
        std::vector<std::string> parts;  // none: no warning
    };
    // Only the integer formats fed by the clipped meter expect a warning. The float WAV, the Ogg
    // with no bit depth and the clean meter expect none. When a trim name is given, the remedy
    // quotes it; without one, the remedy speaks of the output trim alone.
    const std::vector<Case> cases = {
        {{Container::Flac, SampleBits::Pcm24},
         &clipped,
         trim,
         {"3 samples beyond full scale (peak +2.3 dBFS) clipped in the 24-bit FLAC",
          "write a float output (a .wav or .aiff output", "lower the plug-in's output trim 'Output' (--set output=...)",
          "by at least 2.3 dB"}},
        {{Container::Wav, SampleBits::Pcm16},
         &clipped,
         std::nullopt,
         {"clipped in the 16-bit WAV", "(--bits 32f)", "lower the plug-in's output trim by at least 2.3 dB"}},
        {{Container::Aiff, SampleBits::Pcm24}, &clipped, std::nullopt, {"clipped in the 24-bit AIFF", "(--bits 32f)"}},
        {{Container::Wav, SampleBits::Float32}, &clipped, trim, {}},
        {{Container::Ogg, std::nullopt}, &clipped, trim, {}},
        {{Container::Flac, SampleBits::Pcm16}, &clean, trim, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(format_name(c.format));
        const auto warning = clipping_warning(c.format, *c.meter, c.trim);
        if (c.parts.empty()) {
            // gtest builds the streamed message only when the expectation fails, and it fails only
            // when a warning exists, so this dereference never reads an empty optional.
            EXPECT_FALSE(warning.has_value()) << *warning;
            continue;
        }
        ASSERT_TRUE(warning.has_value());
        // Each part is found as a substring, so the wording between the parts can change without
        // failing the test.
        for (const auto& part : c.parts) EXPECT_NE(warning->find(part), std::string::npos) << *warning;
    }
}

}  // namespace
}  // namespace tarvo_render
