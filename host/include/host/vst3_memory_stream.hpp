#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vst3_abi/vst3.hpp>

namespace host {

// An IBStream over bytes in memory, for saving and loading VST3 state. As with the CLAP memory
// streams, a chunk limit other than 0 makes every read or write move at most that many bytes,
// the way a host writing to a socket or a pipe may, so that plug-ins which assume one call moves
// everything are caught. The stream is owned by its creator; the plug-in's reference counting
// is kept only to tell whether it let go.
class Vst3MemoryStream {
public:
    explicit Vst3MemoryStream(std::size_t max_chunk_bytes = 0);
    // Starts at the first of `bytes`, for the plug-in to read.
    Vst3MemoryStream(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes = 0);
    Vst3MemoryStream(const Vst3MemoryStream&) = delete;
    Vst3MemoryStream& operator=(const Vst3MemoryStream&) = delete;

    [[nodiscard]] vst3_abi::IBStream* get() { return &stream_.iface; }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::size_t position() const { return position_; }
    [[nodiscard]] std::size_t call_count() const { return calls_; }
    [[nodiscard]] int held_references() const { return held_references_; }

private:
    struct Face {
        vst3_abi::IBStream iface;
        Vst3MemoryStream* owner;
    };
    static Vst3MemoryStream& owner_of(void* self) { return *static_cast<Face*>(self)->owner; }
    static const vst3_abi::IBStream::Vtbl vtbl;

    std::vector<std::uint8_t> bytes_;
    std::size_t max_chunk_bytes_;
    std::size_t position_ = 0;
    std::size_t calls_ = 0;
    int held_references_ = 0;
    Face stream_;
};

}  // namespace host
