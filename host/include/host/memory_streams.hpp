#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <clap_abi/clap.hpp>

namespace host {

// A chunk limit of 0 means "as much as asked for". Any other value makes every call move at
// most that many bytes, the way a host writing to a socket or a pipe may, so that plug-ins
// which assume one read returns everything are caught.

// Collects what a plug-in saves.
class MemoryOutputStream {
public:
    explicit MemoryOutputStream(std::size_t max_chunk_bytes = 0);
    MemoryOutputStream(const MemoryOutputStream&) = delete;
    MemoryOutputStream& operator=(const MemoryOutputStream&) = delete;

    [[nodiscard]] const clap_abi::clap_ostream_t* get() const { return &stream_; }
    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    [[nodiscard]] std::size_t call_count() const { return calls_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t max_chunk_bytes_;
    std::size_t calls_ = 0;
    clap_abi::clap_ostream_t stream_{};
};

// Feeds saved bytes back to a plug-in. The bytes must outlive the stream.
class MemoryInputStream {
public:
    explicit MemoryInputStream(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes = 0);
    MemoryInputStream(const MemoryInputStream&) = delete;
    MemoryInputStream& operator=(const MemoryInputStream&) = delete;

    [[nodiscard]] const clap_abi::clap_istream_t* get() const { return &stream_; }
    [[nodiscard]] std::size_t bytes_read() const { return position_; }
    [[nodiscard]] std::size_t call_count() const { return calls_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t max_chunk_bytes_;
    std::size_t position_ = 0;
    std::size_t calls_ = 0;
    clap_abi::clap_istream_t stream_{};
};

}  // namespace host
