/*
 * Adapts a growing byte vector and a fixed byte span to the CLAP output and input stream
 * callbacks, each with ctx pointing at its owning object. Both count every call and can cap how
 * many bytes a single call moves, which makes callers loop on short reads and writes.
 */
#include <host/memory_streams.hpp>

#include <algorithm>
#include <cstring>
#include <limits>

namespace host {

namespace {

// A limit of 0 means no cap; e.g. asking for 100 bytes with a limit of 16 moves 16.
std::size_t chunk(std::uint64_t asked, std::size_t limit) {
    // Results travel back as int64_t, so no single call may move more than its maximum.
    std::uint64_t n = std::min<std::uint64_t>(asked, std::numeric_limits<std::int64_t>::max());
    if (limit != 0) n = std::min<std::uint64_t>(n, limit);
    return static_cast<std::size_t>(n);
}

}  // namespace

MemoryOutputStream::MemoryOutputStream(std::size_t max_chunk_bytes) : max_chunk_bytes_(max_chunk_bytes) {
    stream_.ctx = this;
    stream_.write = [](const clap_abi::clap_ostream_t* stream, const void* buffer, std::uint64_t size) -> std::int64_t {
        auto& self = *static_cast<MemoryOutputStream*>(stream->ctx);
        ++self.calls_;
        // A zero-size call returns 0 before the buffer is checked; a null buffer with a nonzero
        // size returns -1.
        if (size == 0) return 0;
        if (buffer == nullptr) return -1;
        const std::size_t n = chunk(size, self.max_chunk_bytes_);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        self.bytes_.insert(self.bytes_.end(), bytes, bytes + n);
        return static_cast<std::int64_t>(n);
    };
}

MemoryInputStream::MemoryInputStream(std::span<const std::uint8_t> bytes, std::size_t max_chunk_bytes)
    : bytes_(bytes), max_chunk_bytes_(max_chunk_bytes) {
    stream_.ctx = this;
    stream_.read = [](const clap_abi::clap_istream_t* stream, void* buffer, std::uint64_t size) -> std::int64_t {
        auto& self = *static_cast<MemoryInputStream*>(stream->ctx);
        ++self.calls_;
        if (size == 0) return 0;
        if (buffer == nullptr) return -1;
        // Reads stop at the end of the span, so once position_ reaches its size every read returns
        // 0.
        const std::size_t n = std::min(chunk(size, self.max_chunk_bytes_), self.bytes_.size() - self.position_);
        if (n > 0) std::memcpy(buffer, self.bytes_.data() + self.position_, n);
        self.position_ += n;
        return static_cast<std::int64_t>(n);
    };
}

}  // namespace host
