/*
 * Derives every length the tracker uses from the sample rate and config: the decimation, the
 * analysis window and its latency, the hop, the hop counts of its timed decisions, the gate hold
 * and the envelope release.
 */
#include <common/dsp/tracker/tracker_types.hpp>

#include <common/dsp/numeric.hpp>

#include <algorithm>
#include <cmath>

namespace common::dsp {
namespace {

std::uint32_t hops_for(float ms, float hop_ms, std::uint32_t at_least) noexcept {
    // Rounds a duration to whole hops, never fewer than at_least. For example, 200 ms at a 4.92 ms
    // hop gives 41.
    return std::max(to_u32(round_half_away(ms / hop_ms)), at_least);
}

}  // namespace

TrackerSizes tracker_sizes(float fs, const TrackerConfig& config) noexcept {
    TrackerSizes s;
    // At 44.1 kHz the tests expect a decimation of 7 and a decimated rate of 6300 Hz, which give a
    // latency of 423 times 7, or 2961 samples.
    s.decimation = std::max(to_u32(round_half_away(fs / config.analysis_rate)), 1u);
    s.decimated_rate = fs / static_cast<float>(s.decimation);
    s.max_lag = to_u32(std::ceil(s.decimated_rate / config.min_hz));
    s.window_len = 2 * s.max_lag + 3;
    s.latency = s.window_len * s.decimation;
    // This is 5 ms of decimated samples; at 6300 Hz, 31.5 becomes 31 according to the tests.
    s.hop = std::max(to_u32(5.0f * s.decimated_rate * 0.001f), 1u);
    s.hop_ms = static_cast<float>(s.hop) / s.decimated_rate * 1000.0f;
    s.octave_up_hops = hops_for(200.0f, s.hop_ms, 2);
    s.octave_down_hops = hops_for(80.0f, s.hop_ms, 2);
    s.switch_hops = hops_for(40.0f, s.hop_ms, 2);
    s.silence_hops = hops_for(20.0f, s.hop_ms, 1);
    s.gate_hold = to_u64(fs * 20.0f * 0.001f);
    s.release = std::exp(-1.0f / (30.0f * fs * 0.001f));
    return s;
}

}  // namespace common::dsp
