/*
 * Owns zero-initialised float storage laid out as port, then channel, then frame, sized from a
 * list of audio port descriptions. It hands out mutable or read-only span views over that storage
 * for a processing block, and fill sets every sample of every channel to one value.
 */
#include <host/process_block.hpp>

#include <algorithm>

namespace host {

PortBuffers::PortBuffers(const std::vector<AudioPortInfo>& ports, std::uint32_t frames) {
    samples_.reserve(ports.size());
    for (const AudioPortInfo& port : ports) {
        // Each port gets its own channel count, with every channel `frames` long, so ports with
        // different widths sit side by side.
        samples_.emplace_back(port.channel_count, std::vector<float>(frames, 0.0f));
    }
}

void PortBuffers::fill(float value) {
    for (auto& port : samples_) {
        for (auto& channel : port) std::ranges::fill(channel, value);
    }
}

// The views point into samples_, so they stay valid only as long as this object does. They are
// rebuilt on each call, which allocates the outer vectors but copies no samples.
std::vector<std::vector<std::span<float>>> PortBuffers::spans() {
    std::vector<std::vector<std::span<float>>> result;
    result.reserve(samples_.size());
    for (auto& port : samples_) {
        auto& channels = result.emplace_back();
        for (auto& channel : port) channels.emplace_back(channel);
    }
    return result;
}

std::vector<std::vector<std::span<const float>>> PortBuffers::const_spans() const {
    std::vector<std::vector<std::span<const float>>> result;
    result.reserve(samples_.size());
    for (const auto& port : samples_) {
        auto& channels = result.emplace_back();
        for (const auto& channel : port) channels.emplace_back(channel);
    }
    return result;
}

}  // namespace host
