/*
 * Drives write_blob and read_blob through in-memory streams. It checks that the bytes survive any
 * split into short reads and writes, that each way a stream can refuse, fail or end early gives
 * its own result, and that the 8-byte length prefix alone decides how much is read. Source and
 * Sink hold a stream's bytes and position, their reader() and writer() bind a function to that
 * object, and a Chunking decides how many bytes each call moves. largest_allocation shows the
 * biggest buffer a read reserved.
 */
#include <tarvo/state/saved_state.hpp>

#include <tarvo/state/testing/largest_allocation.hpp>
#include <tarvo/state/testing/state_test_support.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::state {
namespace {

using testing::DEFAULT_JSON;
using testing::DEFAULT_PREFIX;
using testing::same_state_as;
using namespace std::string_literals;

// How many bytes a stream hands over per call, given how many were asked for.
using Chunking = std::function<std::uint64_t(std::uint64_t asked)>;

Chunking whole() {
    return [](std::uint64_t asked) { return asked; };
}
Chunking at_most(std::uint64_t n) {
    return [n](std::uint64_t asked) { return std::min(asked, n); };
}
// Hands over 1 to 23 bytes per call, never more than asked for. A fixed seed gives the same splits
// on every run.
Chunking random_chunks(unsigned seed) {
    return [rng = std::mt19937(seed)](std::uint64_t asked) mutable {
        return std::min<std::uint64_t>(asked, 1 + rng() % 23);
    };
}

// Pairs a chunking with a name so that the failure messages in the loops below say which split
// broke.
struct Chunked {
    const char* name;
    Chunking chunking;
};

std::vector<Chunked> chunkings() {
    return {{"whole", whole()},
            {"one byte", at_most(1)},
            {"three bytes", at_most(3)},
            {"random 1", random_chunks(1)},
            {"random 2", random_chunks(2)},
            {"random 3", random_chunks(3)}};
}

// An in-memory host stream: hands out `bytes`, then the end (0) or, when
// `failure` is set, that value from the call that reaches `fail_at`.
struct Source {
    std::string bytes{};
    Chunking chunking = whole();
    std::optional<std::int64_t> failure{};
    std::size_t fail_at = 0;
    // The index of the next byte to hand out, which is also how many bytes were consumed;
    // LengthPrefixDecidesWhatIsRead compares it with each case's expected count.
    std::size_t position = 0;

    // The function captures this, so the Source must stay where it is for as long as the reader is
    // in use.
    ReadFn reader() {
        return [this](void* data, std::uint64_t max) -> std::int64_t {
            // Once position reaches fail_at, every later call returns the failure value. A
            // positive one, such as 1 << 20 after the 8-byte prefix, stands for a stream that
            // hands over more than it was asked for, which read_blob reports as READ_FAILED.
            if (failure && position >= fail_at) return *failure;
            // At the end of bytes n is 0, which read_blob takes as the end of the stream.
            const std::uint64_t n = std::min<std::uint64_t>(chunking(max), bytes.size() - position);
            std::memcpy(data, bytes.data() + position, n);
            position += n;
            return static_cast<std::int64_t>(n);
        };
    }
};

// Collects what write_blob writes. Once it holds refuse_at bytes, every call returns refusal
// instead of taking bytes.
struct Sink {
    std::string bytes{};
    Chunking chunking = whole();
    std::optional<std::int64_t> refusal{};
    std::size_t refuse_at = 0;

    WriteFn writer() {
        return [this](const void* data, std::uint64_t size) -> std::int64_t {
            if (refusal && bytes.size() >= refuse_at) return *refusal;
            const std::uint64_t n = chunking(size);
            bytes.append(static_cast<const char*>(data), n);
            return static_cast<std::int64_t>(n);
        };
    }
};

// The little-endian length as write_blob writes it: prefix(0x0102) is 02 01 followed by six zero
// bytes, because the cast keeps only the low byte of each shift.
std::string prefix(std::uint64_t length) {
    std::string p(8, '\0');
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(length >> (8 * i));
    return p;
}

const std::string DEFAULT_BLOB = std::string(DEFAULT_PREFIX) + std::string(DEFAULT_JSON);

TEST(SavedStateBlob, ShortWritesAndReadsStillCarryTheWholeState) {
    const SavedState state = testing::default_plugin_state();
    for (const auto& [name, chunking] : chunkings()) {
        Sink sink{.chunking = chunking};
        ASSERT_TRUE(write_blob(state, sink.writer())) << name;
        EXPECT_EQ(sink.bytes, DEFAULT_BLOB) << name;

        Source source{.bytes = sink.bytes, .chunking = chunking};
        const auto read = read_blob(source.reader());
        ASSERT_TRUE(read.has_value()) << name << ": " << read.error();
        EXPECT_TRUE(same_state_as(*read, state)) << name;
    }
}

TEST(SavedStateBlob, RandomStatesRoundTrip) {
    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        const SavedState state = testing::random_state(rng);
        Sink sink{.chunking = random_chunks(rng())};
        ASSERT_TRUE(write_blob(state, sink.writer()));
        Source source{.bytes = sink.bytes, .chunking = random_chunks(rng())};
        const auto read = read_blob(source.reader());
        ASSERT_TRUE(read.has_value()) << read.error();
        ASSERT_TRUE(same_state_as(*read, state));
    }
}

TEST(SavedStateBlob, WriterStopsWhenTheStreamRefuses) {
    struct Case {
        const char* what;
        Sink sink;
    };
    const Case cases[] = {
        {"zero at once", {.refusal = 0, .refuse_at = 0}},
        {"negative at once", {.refusal = -1, .refuse_at = 0}},
        {"zero inside the prefix", {.chunking = at_most(3), .refusal = 0, .refuse_at = 3}},
        {"negative inside the text", {.chunking = at_most(50), .refusal = -7, .refuse_at = 100}},
        {"zero before the last byte", {.chunking = at_most(1), .refusal = 0, .refuse_at = DEFAULT_BLOB.size() - 1}},
        {"takes more than offered", {.refusal = static_cast<std::int64_t>(DEFAULT_BLOB.size() + 1), .refuse_at = 0}},
    };
    // The copy is needed because cases is const and writer() appends to the Sink it is bound to.
    for (auto c : cases) {
        EXPECT_FALSE(write_blob(testing::default_plugin_state(), c.sink.writer())) << c.what;
        EXPECT_LE(c.sink.bytes.size(), c.sink.refuse_at) << c.what;
    }
}

TEST(SavedStateBlob, WriterRefusesWhatTheReaderWouldRefuse) {
    // overhead is the JSON around an empty field "x". Each 'a' adds one byte, so filling x with
    // MAX_JSON_BYTES - overhead of them makes the JSON exactly 16 MiB long, the largest size a
    // reader accepts.
    SavedState state{.version = {}, .params = {}, .fields = {{"x", ""}}};
    const std::size_t overhead = encode_json(state).size();
    state.fields["x"].assign(MAX_JSON_BYTES - overhead, 'a');

    Sink sink;
    ASSERT_TRUE(write_blob(state, sink.writer()));
    EXPECT_EQ(sink.bytes.size(), 8 + MAX_JSON_BYTES);
    EXPECT_EQ(sink.bytes.substr(0, 8), prefix(MAX_JSON_BYTES));

    state.fields["x"] += 'a';
    Sink refused;
    EXPECT_FALSE(write_blob(state, refused.writer()));
    // write_blob checks the size before its first write, so one byte over the limit leaves the
    // stream untouched.
    EXPECT_TRUE(refused.bytes.empty());
}

TEST(SavedStateBlob, EveryEarlyEndIsTruncation) {
    for (const auto& [name, chunking] : chunkings()) {
        // Every cut, from 0 bytes to one short of the blob, must give TRUNCATED rather than a
        // decode error. This includes cuts inside the prefix as well as inside the text.
        for (std::size_t size = 0; size < DEFAULT_BLOB.size(); ++size) {
            Source source{.bytes = DEFAULT_BLOB.substr(0, size), .chunking = chunking};
            const auto read = read_blob(source.reader());
            ASSERT_FALSE(read.has_value()) << name << " " << size;
            ASSERT_EQ(read.error(), error::TRUNCATED) << name << " " << size;
        }
    }
}

TEST(SavedStateBlob, StreamErrorsFailTheRead) {
    struct Case {
        const char* what;
        std::int64_t failure;
        std::size_t at;
        Chunking chunking;
    };
    const Case cases[] = {
        {"at once", -1, 0, whole()},
        {"inside the prefix", -1, 4, at_most(1)},
        {"inside the text", -5, 100, at_most(7)},
        {"on the last byte", -1, DEFAULT_BLOB.size() - 1, at_most(1)},
        {"hands more than asked", 1 << 20, 8, whole()},
    };
    for (const auto& c : cases) {
        // fail_at counts bytes already handed out, so with at_most(1) the failure lands exactly on
        // that byte.
        Source source{.bytes = DEFAULT_BLOB, .chunking = c.chunking, .failure = c.failure, .fail_at = c.at};
        const auto read = read_blob(source.reader());
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_EQ(read.error(), error::READ_FAILED) << c.what;
    }
}

TEST(SavedStateBlob, CallbacksThatThrowDoNotEscape) {
    const auto read = read_blob([](void*, std::uint64_t) -> std::int64_t { throw std::runtime_error("host"); });
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), error::READ_FAILED);
    EXPECT_FALSE(
        write_blob(SavedState{}, [](const void*, std::uint64_t) -> std::int64_t { throw std::runtime_error("host"); }));
}

TEST(SavedStateBlob, LengthPrefixDecidesWhatIsRead) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string_view error;  // empty: the default state is read
        std::size_t consumed;
    };
    const std::string json(DEFAULT_JSON);
    const std::string junk = "\xff\x00{\"junk\"}"s;
    // "length one short" hands decode_json the text cut by one byte, so it reports MALFORMED.
    // "length one long" also reads the trailing space, which JSON accepts as white space.
    const Case cases[] = {
        {"trailing bytes", DEFAULT_BLOB + junk, {}, DEFAULT_BLOB.size()},
        {"trailing blob", DEFAULT_BLOB + DEFAULT_BLOB, {}, DEFAULT_BLOB.size()},
        {"zero length", prefix(0) + json, error::MALFORMED, 8},
        {"length one short", prefix(json.size() - 1) + json, error::MALFORMED, 8 + json.size() - 1},
        {"length one long", prefix(json.size() + 1) + json + " ", {}, 8 + json.size() + 1},
        {"length beyond the limit", prefix(MAX_JSON_BYTES + 1) + json, error::TOO_LARGE, 8},
        {"length 2^40", prefix(std::uint64_t{1} << 40) + "0123456789", error::TOO_LARGE, 8},
        {"length 2^64-1", prefix(~std::uint64_t{0}) + json, error::TOO_LARGE, 8},
        {"length at the limit over 10 bytes", prefix(MAX_JSON_BYTES) + "0123456789", error::TRUNCATED, 18},
    };
    for (const auto& c : cases) {
        // Every case gets seed 5, so each case sees the same splits on every run.
        Source source{.bytes = c.bytes, .chunking = random_chunks(5)};
        // The reset comes just before the read, so the count covers only the read's own
        // allocations and not the strings the test built.
        testing::reset_largest_allocation();
        const auto read = read_blob(source.reader());
        const std::size_t largest = testing::largest_allocation();
        if (c.error.empty()) {
            ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error();
            EXPECT_TRUE(same_state_as(*read, testing::default_plugin_state())) << c.what;
        } else {
            ASSERT_FALSE(read.has_value()) << c.what;
            EXPECT_EQ(read.error(), c.error) << c.what;
        }
        // Take a prefix of MAX_JSON_BYTES over 10 bytes: the chunk is min(16 MiB, 64 KiB) = 65536
        // bytes, and the text grows only as bytes arrive. So the 80 KiB bound holds, and the read
        // stops after 8 + 10 = 18 bytes.
        EXPECT_EQ(source.position, c.consumed) << c.what;
        // One read chunk plus change: the prefix alone never sizes a buffer.
        EXPECT_LE(largest, 80u * 1024) << c.what;
    }
}

}  // namespace
}  // namespace tarvo::state
