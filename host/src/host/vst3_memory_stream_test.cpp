/*
 * Checks the memory stream through its ABI table, the way a plug-in calls it. One read or write
 * must move no more than the chunk limit, and seek, tell and read must agree on a cursor that may
 * pass the end.
 */
#include <host/vst3_memory_stream.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace host {
namespace {

using namespace vst3_abi;

TEST(Vst3MemoryStream, ReadsAndWritesAtMostOneChunkPerCall) {
    struct Case {
        std::size_t limit;
        int32 asked;
        int32 moved;
    };
    // A limit of 0 means no cap, 3 cuts a request of 10 down to 3, and 16 exceeds the request so
    // all 10 move. Asking for 0 moves nothing even without a cap.
    const Case cases[] = {{0, 10, 10}, {3, 10, 3}, {16, 10, 10}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Vst3MemoryStream out(c.limit);
        IBStream* stream = out.get();
        std::uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        // Starting at -1 shows that the call really wrote the count.
        int32 written = -1;
        ASSERT_EQ(stream->vtbl->write(stream, data, c.asked, &written), kResultOk);
        EXPECT_EQ(written, c.moved);
        EXPECT_EQ(out.bytes(), std::vector<std::uint8_t>(data, data + c.moved));

        const std::vector<std::uint8_t> saved(data, data + 10);
        // The read half starts from a stream holding the same ten bytes, so both directions are
        // held to the same limit.
        Vst3MemoryStream in(saved, c.limit);
        std::uint8_t back[10] = {};
        int32 read = -1;
        ASSERT_EQ(in.get()->vtbl->read(in.get(), back, c.asked, &read), kResultOk);
        EXPECT_EQ(read, c.moved);
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + read), std::vector<std::uint8_t>(data, data + c.moved));
    }
}

TEST(Vst3MemoryStream, SeeksTellsAndReadsNothingPastTheEnd) {
    const std::vector<std::uint8_t> bytes = {10, 20, 30, 40};
    Vst3MemoryStream in(bytes);
    IBStream* stream = in.get();
    struct Case {
        int64 position;
        int32 mode;
        int64 expected;  // -1: refused
    };
    // The cases run in order on one stream, each starting where the last left the cursor. Set 2
    // gives 2, then +1 gives 3, end -1 gives 4 - 1 = 3, -9 from 3 is refused, mode 7 is no mode,
    // and set 6 lands past the 4 bytes.
    const Case cases[] = {{2, IBStream::kIBSeekSet, 2},
                          {1, IBStream::kIBSeekCur, 3},
                          {-1, IBStream::kIBSeekEnd, 3},
                          {-9, IBStream::kIBSeekCur, -1},
                          {0, 7, -1},
                          {6, IBStream::kIBSeekSet, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        int64 result = -2;
        // After a refused case the cursor keeps the position the previous case left.
        const tresult r = stream->vtbl->seek(stream, c.position, c.mode, &result);
        if (c.expected < 0) {
            EXPECT_EQ(r, kInvalidArgument);
            continue;
        }
        ASSERT_EQ(r, kResultOk);
        EXPECT_EQ(result, c.expected);
        int64 told = -2;
        ASSERT_EQ(stream->vtbl->tell(stream, &told), kResultOk);
        EXPECT_EQ(told, c.expected);
    }
    std::uint8_t byte = 0;
    int32 read = -1;
    // At position 6 of 4 bytes the read succeeds but moves nothing.
    ASSERT_EQ(stream->vtbl->read(stream, &byte, 1, &read), kResultOk);
    EXPECT_EQ(read, 0);
    // Null counts are allowed.
    ASSERT_EQ(stream->vtbl->seek(stream, 3, IBStream::kIBSeekSet, nullptr), kResultOk);
    // Position 3 holds the last byte, 40.
    ASSERT_EQ(stream->vtbl->read(stream, &byte, 1, nullptr), kResultOk);
    EXPECT_EQ(byte, 40);
}

}  // namespace
}  // namespace host
