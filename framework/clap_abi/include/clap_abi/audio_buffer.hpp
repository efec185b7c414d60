#pragma once

#include <cstdint>

namespace clap_abi {

// Exactly one of data32 / data64 is set, depending on the sample size the port negotiated.
struct clap_audio_buffer {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    // Bit n set: channel n holds the same value in every frame. Only a hint; the samples are
    // still filled in, so readers that ignore it stay correct.
    std::uint64_t constant_mask;
};
using clap_audio_buffer_t = clap_audio_buffer;

}  // namespace clap_abi
