// Fuzz entry for the saved-state codec. The first input byte shapes the host
// stream (chunk sizes, whether it ends in an error); the rest is what the
// stream holds, and is also handed to the JSON and editor readers directly.
// Whatever any reader accepts must survive being written and read again.

#include <tarvo/state/editor_state.hpp>
#include <tarvo/state/saved_state.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace tarvo::state;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "state_fuzz: %s\n", what);
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) fault(what);
}

// Host streams hand over ragged pieces; a cheap generator seeded by the
// input keeps every run reproducible.
class Chunker {
public:
    explicit Chunker(std::uint8_t shape) : state_(shape * 2654435761u + 1), shape_(shape & 0x3F) {}

    std::uint64_t next(std::uint64_t asked) {
        if (shape_ == 0) return asked;
        if (shape_ == 1) return 1;
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return std::min<std::uint64_t>(asked, 1 + state_ % (shape_ * 4));
    }

private:
    std::uint32_t state_;
    std::uint32_t shape_;
};

bool same_state(const SavedState& a, const SavedState& b) {
    if (a.version != b.version || a.fields != b.fields || a.params.size() != b.params.size()) return false;
    for (auto i = a.params.begin(), j = b.params.begin(); i != a.params.end(); ++i, ++j) {
        if (i->first != j->first || i->second.index() != j->second.index()) return false;
        if (const float* x = std::get_if<float>(&i->second)) {
            if (std::bit_cast<std::uint32_t>(*x) != std::bit_cast<std::uint32_t>(std::get<float>(j->second)))
                return false;
        } else if (i->second != j->second) {
            return false;
        }
    }
    return true;
}

// A decoded state only holds what the writer can spell, so writing it and
// reading it back must give the same bits and the same text again.
void check_round_trip(const SavedState& state, std::uint8_t shape) {
    const std::string json = encode_json(state);
    const auto again = decode_json(json);
    check(again.has_value(), "re-encoded state does not decode");
    check(same_state(*again, state), "re-encoded state decodes differently");
    check(encode_json(*again) == json, "encoding is not stable");

    std::string blob;
    Chunker writes(shape);
    check(write_blob(state,
                     [&](const void* data, std::uint64_t size) -> std::int64_t {
                         const auto n = writes.next(size);
                         blob.append(static_cast<const char*>(data), n);
                         return static_cast<std::int64_t>(n);
                     }),
          "write_blob refused a decoded state");
    check(blob.size() == 8 + json.size() && std::string_view(blob).substr(8) == json, "blob is not prefix + JSON");

    std::size_t position = 0;
    Chunker reads(static_cast<std::uint8_t>(shape + 1));
    const auto read = read_blob([&](void* data, std::uint64_t max) -> std::int64_t {
        const auto n = std::min<std::uint64_t>(reads.next(max), blob.size() - position);
        std::memcpy(data, blob.data() + position, n);
        position += n;
        return static_cast<std::int64_t>(n);
    });
    check(read.has_value(), "written blob does not read back");
    check(same_state(*read, state), "written blob reads back differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t shape = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool ends_in_error = (shape & 0x80) != 0;

    std::size_t position = 0;
    Chunker chunks(shape);
    const auto read = read_blob([&](void* out, std::uint64_t max) -> std::int64_t {
        if (position == bytes.size()) return ends_in_error ? -1 : 0;
        const auto n = std::min<std::uint64_t>(chunks.next(max), bytes.size() - position);
        std::memcpy(out, bytes.data() + position, n);
        position += n;
        return static_cast<std::int64_t>(n);
    });
    if (read) {
        std::uint64_t length = 0;
        for (int i = 0; i < 8; ++i) length |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
        check(length <= MAX_JSON_BYTES && position == 8 + length, "read_blob read past the announced length");
        const auto direct = decode_json(bytes.substr(8, length));
        check(direct.has_value() && same_state(*direct, *read), "read_blob and decode_json disagree");
        check_round_trip(*read, shape);
    } else {
        check(!read.error().empty(), "failure without a reason");
    }

    if (const auto decoded = decode_json(bytes)) {
        check_round_trip(*decoded, shape);
    } else {
        check(!decoded.error().empty(), "failure without a reason");
    }

    if (const auto editor = parse_editor_state(bytes)) {
        const std::string text = serialize_editor_state(*editor);
        check(parse_editor_state(text) == editor, "editor state does not round-trip");
    }
    return 0;
}
