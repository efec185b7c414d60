// The RBJ low-pass measured on its own: unity at DC, 3 dB down at its cutoff.
#include <common/dsp/biquad.hpp>

#include <common/dsp/testing/frequency_response.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace common::dsp {
namespace {

TEST(ButterworthLowpass, PassesDcAndIsThreeDecibelsDownAtItsCutoff) {
    struct Case {
        float sample_rate;
        float cutoff_hz;
    };
    // The pitch tracker's 1000 Hz at the rates hosts use, and cutoffs near both ends.
    const Case cases[] = {
        {8000.0f, 1000.0f},  {8000.0f, 3000.0f},   {22050.0f, 1000.0f}, {44100.0f, 100.0f},   {44100.0f, 1000.0f},
        {48000.0f, 1000.0f}, {48000.0f, 10000.0f}, {96000.0f, 1000.0f}, {192000.0f, 1000.0f},
    };
    const double three_db_down = 20.0 * std::log10(std::sqrt(0.5));
    for (const Case& c : cases) {
        Biquad filter{butterworth_lowpass(c.cutoff_hz, c.sample_rate)};
        const auto h = testing::impulse_response([&](float x) { return filter.tick(x); },
                                                 static_cast<std::size_t>(c.sample_rate / 2.0f));
        const double frequencies[] = {0.0, c.cutoff_hz / 2.0, c.cutoff_hz, c.cutoff_hz * 1.25};
        const auto response = testing::measure(h, frequencies, c.sample_rate);
        EXPECT_NEAR(response[0].db, 0.0, 0.01) << c.sample_rate << " Hz, cutoff " << c.cutoff_hz << " Hz:\n"
                                               << testing::describe(response);
        EXPECT_NEAR(response[2].db, three_db_down, 0.01) << c.sample_rate << " Hz, cutoff " << c.cutoff_hz << " Hz:\n"
                                                         << testing::describe(response);
    }
}

}  // namespace
}  // namespace common::dsp
