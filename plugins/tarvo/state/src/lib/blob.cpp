#include <tarvo/state/saved_state.hpp>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

namespace tarvo::state {
namespace {

constexpr std::size_t PREFIX_BYTES = 8;
// Big enough that a real host hands the state over in one call, small enough
// that a prefix promising more than the stream holds costs next to nothing.
constexpr std::size_t READ_CHUNK = 64 * 1024;

// Empty on success; host streams may hand over fewer bytes than asked.
std::string_view read_exactly(const ReadFn& read, unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = read(data + done, size - done);
        if (got == 0) return error::TRUNCATED;
        if (got < 0 || static_cast<std::uint64_t>(got) > size - done) return error::READ_FAILED;
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace

bool write_blob(const SavedState& state, const WriteFn& write) noexcept {
    try {
        const std::string json = encode_json(state);
        if (json.size() > MAX_JSON_BYTES) return false;
        std::string blob(PREFIX_BYTES, '\0');
        for (std::size_t i = 0; i < PREFIX_BYTES; ++i)
            blob[i] = static_cast<char>((static_cast<std::uint64_t>(json.size()) >> (8 * i)) & 0xFF);
        blob += json;
        std::size_t done = 0;
        while (done < blob.size()) {
            const std::uint64_t offered = blob.size() - done;
            const std::int64_t taken = write(blob.data() + done, offered);
            if (taken <= 0 || static_cast<std::uint64_t>(taken) > offered) return false;
            done += static_cast<std::size_t>(taken);
        }
        return true;
    } catch (...) {
        // The host called through a C interface; nothing may unwind into it.
        return false;
    }
}

Decoded<SavedState> read_blob(const ReadFn& read) noexcept {
    try {
        unsigned char prefix[PREFIX_BYTES];
        if (const auto why = read_exactly(read, prefix, PREFIX_BYTES); !why.empty()) return failure(why);
        std::uint64_t length = 0;
        for (std::size_t i = 0; i < PREFIX_BYTES; ++i) length |= static_cast<std::uint64_t>(prefix[i]) << (8 * i);
        if (length > MAX_JSON_BYTES) return failure(error::TOO_LARGE);

        // The prefix is only a claim: the text grows with the bytes that
        // actually arrive, so a lying prefix over a short stream fails
        // without first reserving what it promised.
        const auto total = static_cast<std::size_t>(length);
        const std::size_t chunk_size = std::min(total, READ_CHUNK);
        const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(chunk_size);
        std::string text;
        while (text.size() < total) {
            const std::size_t want = std::min(chunk_size, total - text.size());
            if (const auto why = read_exactly(read, chunk.get(), want); !why.empty()) return failure(why);
            text.append(reinterpret_cast<const char*>(chunk.get()), want);
        }
        return decode_json(text);
    } catch (const std::bad_alloc&) {
        return failure(error::OUT_OF_MEMORY);
    } catch (...) {
        return failure(error::READ_FAILED);
    }
}

}  // namespace tarvo::state
