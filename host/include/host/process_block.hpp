#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <clap_abi/clap.hpp>
#include <host/events.hpp>
#include <host/records.hpp>

namespace host {

// One block for PluginInstance::process. Audio is indexed [port][channel]; every channel
// span must hold at least `frames` samples, and the ports must match, in number and channel
// count, what the plug-in reported when it was activated.
struct ProcessBlock {
    std::uint32_t frames = 0;
    std::vector<std::vector<std::span<const float>>> inputs;
    std::vector<std::vector<std::span<float>>> outputs;
    // The transport at the block's first sample; none means a free-running host.
    std::optional<Transport> transport;
    // Any events, in any order; each must lie inside the block (time < frames).
    std::span<const Event> events;
};

struct ProcessResult {
    // On process_error the outputs hold nothing usable and must be discarded.
    clap_abi::clap_process_status status = clap_abi::process_error;
    std::vector<Event> output_events;
};

// Owns [port][channel][frame] float storage shaped after a list of ports.
class PortBuffers {
public:
    PortBuffers(const std::vector<AudioPortInfo>& ports, std::uint32_t frames);

    [[nodiscard]] std::vector<float>& channel(std::size_t port, std::size_t channel) { return samples_[port][channel]; }
    [[nodiscard]] const std::vector<float>& channel(std::size_t port, std::size_t channel) const {
        return samples_[port][channel];
    }
    [[nodiscard]] std::size_t port_count() const { return samples_.size(); }
    [[nodiscard]] std::size_t channel_count(std::size_t port) const { return samples_[port].size(); }

    void fill(float value);

    [[nodiscard]] std::vector<std::vector<std::span<float>>> spans();
    [[nodiscard]] std::vector<std::vector<std::span<const float>>> const_spans() const;

private:
    std::vector<std::vector<std::vector<float>>> samples_;
};

}  // namespace host
