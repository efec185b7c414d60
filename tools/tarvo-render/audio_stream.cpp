/*
 * Implements the in-memory sides of the block stream. MemorySource keeps a read position, copies
 * up to the requested frames from each channel and fills the rest of each span with silence.
 * MonoAsStereo reads its mono source into the left span and copies it to the right, and MemorySink
 * appends each written block to its channels.
 */
#include "audio_stream.hpp"

#include <algorithm>

namespace tarvo_render {

MemorySource::MemorySource(Channels audio, double sample_rate) : audio_(std::move(audio)), sample_rate_(sample_rate) {}

std::expected<void, std::string> MemorySource::read(std::span<const std::span<float>> into, std::uint32_t frames) {
    if (into.size() != audio_.size()) return std::unexpected("read into the wrong number of channels");
    // The position is clamped to the length, so a read past the end copies nothing. With 1000
    // frames, position 900 and 256 asked for, 100 are copied, 156 become silence and the position
    // ends at 1000.
    const std::uint64_t available =
        std::min<std::uint64_t>(frames, this->frames() - std::min(position_, this->frames()));
    for (std::size_t c = 0; c < audio_.size(); ++c) {
        const auto from = audio_[c].begin() + static_cast<std::ptrdiff_t>(position_);
        std::copy(from, from + static_cast<std::ptrdiff_t>(available), into[c].begin());
        std::fill(into[c].begin() + static_cast<std::ptrdiff_t>(available), into[c].begin() + frames, 0.0f);
    }
    position_ += available;
    return {};
}

std::expected<void, std::string> MonoAsStereo::read(std::span<const std::span<float>> into, std::uint32_t frames) {
    if (into.size() != 2) return std::unexpected("read into the wrong number of channels");
    // Only the left span goes to the mono source, which therefore sees exactly one channel.
    if (auto ok = mono_->read(into.first(1), frames); !ok) return ok;
    // The right channel is a copy of the left for the frames read.
    std::copy(into[0].begin(), into[0].begin() + frames, into[1].begin());
    return {};
}

std::expected<void, std::string> MemorySink::write(std::span<const std::span<const float>> from, std::uint32_t frames) {
    if (from.size() != audio_.size()) return std::unexpected("written from the wrong number of channels");
    for (std::size_t c = 0; c < audio_.size(); ++c)
        audio_[c].insert(audio_[c].end(), from[c].begin(), from[c].begin() + frames);
    return {};
}

}  // namespace tarvo_render
