/*
 * Checks the in-memory CLAP streams that the host hands to a plug-in. MemoryOutputStream collects
 * the bytes written to it, and MemoryInputStream gives back a payload; each can cap how many bytes
 * one call moves. The tests reach them only through the clap_ostream_t or clap_istream_t record
 * from get(), and loop as a plug-in would until everything has moved. They then compare the bytes
 * and the call counts.
 */
#include <host/memory_streams.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace host {
namespace {

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    // The uint8_t counter wraps after 255, so 1000 bytes hold 0..255 repeated; a dropped or
    // doubled byte shifts the rest of the sequence and the comparison catches it.
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

constexpr std::size_t payload_size = 1000;

// 0 is "no limit"; the others split the payload unevenly, into single bytes, or not at all.
constexpr std::size_t chunk_limits[] = {0, 1, 3, 64, 5000};

// Ceiling division gives the number of capped calls: with limit 3, (1000 + 2) / 3 = 334 calls, the
// last moving one byte; limit 5000 gives 1 call; 0 means one uncapped call.
std::size_t expected_calls(std::size_t limit) { return limit == 0 ? 1 : (payload_size + limit - 1) / limit; }

TEST(MemoryStreams, WritesNeverExceedTheChunkLimitAndKeepEveryByte) {
    const auto payload = counting_bytes(payload_size);
    for (std::size_t limit : chunk_limits) {
        SCOPED_TRACE(limit);
        MemoryOutputStream stream(limit);
        const clap_abi::clap_ostream_t* s = stream.get();
        std::size_t offset = 0;
        while (offset < payload.size()) {
            const std::int64_t n = s->write(s, payload.data() + offset, payload.size() - offset);
            // A write of 0 or less would leave offset unchanged and spin forever, so the assertion
            // ends the test instead.
            ASSERT_GT(n, 0);
            if (limit != 0) {
                ASSERT_LE(static_cast<std::size_t>(n), limit);
            }
            offset += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(stream.bytes(), payload);
        EXPECT_EQ(stream.call_count(), expected_calls(limit));
    }
}

TEST(MemoryStreams, ReadsNeverExceedTheChunkLimitAndEndWithZero) {
    const auto payload = counting_bytes(payload_size);
    for (std::size_t limit : chunk_limits) {
        SCOPED_TRACE(limit);
        MemoryInputStream stream(payload, limit);
        const clap_abi::clap_istream_t* s = stream.get();
        // Sixteen spare bytes make the last request larger than what remains, so the test sees the
        // stream stop at the payload's end and not fill the request.
        std::vector<std::uint8_t> read(payload.size() + 16);
        std::size_t offset = 0;
        for (;;) {
            const std::int64_t n = s->read(s, read.data() + offset, read.size() - offset);
            ASSERT_GE(n, 0);
            if (n == 0) break;
            if (limit != 0) {
                ASSERT_LE(static_cast<std::size_t>(n), limit);
            }
            offset += static_cast<std::size_t>(n);
        }
        read.resize(offset);
        EXPECT_EQ(read, payload);
        EXPECT_EQ(stream.bytes_read(), payload.size());
        EXPECT_EQ(stream.call_count(), expected_calls(limit) + 1);  // + the read that saw the end
    }
}

TEST(MemoryStreams, EmptyRequestsMoveNothingAndNullBuffersAreErrors) {
    const auto payload = counting_bytes(8);
    MemoryOutputStream out;
    MemoryInputStream in(payload);
    std::uint8_t byte = 0;

    // A zero-length write succeeds and moves nothing even with a valid pointer; a null buffer with
    // a nonzero size returns -1 and stores nothing, as the empty bytes() shows.
    EXPECT_EQ(out.get()->write(out.get(), &byte, 0), 0);
    EXPECT_EQ(out.get()->write(out.get(), nullptr, 4), -1);
    EXPECT_TRUE(out.bytes().empty());

    EXPECT_EQ(in.get()->read(in.get(), &byte, 0), 0);
    EXPECT_EQ(in.get()->read(in.get(), nullptr, 4), -1);
    EXPECT_EQ(in.bytes_read(), 0u);
}

}  // namespace
}  // namespace host
