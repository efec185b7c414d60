#pragma once
// The plug-in's saved state as plain records, and its codec.
//
// The host keeps the state as an opaque blob: an 8-byte little-endian length,
// then that many bytes of compact JSON. Nothing here knows the parameter
// objects; the plug-in fills a SavedState from them and reads one back, so the
// codec can be tested and fuzzed on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <version>

#if __cpp_lib_expected >= 202202L
#include <expected>
#else
#include <utility>
#endif

namespace tarvo::state {

inline constexpr std::string_view STATE_VERSION = "0.2.0";

// A protective limit, not a format rule: a real state is about 400 bytes, and
// the length prefix comes from a file the user may have picked up anywhere.
inline constexpr std::uint64_t MAX_JSON_BYTES = std::uint64_t{16} << 20;

// The JSON parser does not recurse, so this guards cost, not the stack:
// deeper nesting can only come from unknown keys the reader skips.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Alternatives in the order of their JSON kinds "f32", "i32", "bool", "string".
using SavedValue = std::variant<float, std::int32_t, bool, std::string>;

struct SavedState {
    // Written as it stands; a state the plug-in builds carries this build's
    // version, a decoded one whatever the text had (empty when absent).
    std::string version{STATE_VERSION};
    // std::less<std::string> compares bytes as unsigned char, which is the
    // order the writer must emit the ids in.
    std::map<std::string, SavedValue> params;
    std::map<std::string, std::string> fields;

    friend bool operator==(const SavedState&, const SavedState&) = default;
};

// Why decoding failed. The texts are static, so a failure never allocates and
// callers may keep the view.
namespace error {
inline constexpr std::string_view MALFORMED = "saved state: not valid JSON";
inline constexpr std::string_view TOO_DEEP = "saved state: JSON nested too deeply";
inline constexpr std::string_view NOT_OBJECT = "saved state: the top level is not an object";
inline constexpr std::string_view DUPLICATE_KEY = "saved state: a key occurs twice in one object";
inline constexpr std::string_view BAD_VERSION = "saved state: \"version\" is not a string";
inline constexpr std::string_view MISSING_PARAMS = "saved state: \"params\" is missing";
inline constexpr std::string_view MISSING_FIELDS = "saved state: \"fields\" is missing";
inline constexpr std::string_view BAD_PARAMS = "saved state: \"params\" is not an object";
inline constexpr std::string_view BAD_VALUE =
    "saved state: a parameter value is not a one-member object of a known kind";
inline constexpr std::string_view WRONG_TYPE = "saved state: a parameter value has the wrong JSON type for its kind";
inline constexpr std::string_view OUT_OF_RANGE = "saved state: a parameter value is out of range for its kind";
inline constexpr std::string_view BAD_FIELDS = "saved state: \"fields\" is not an object of strings";
inline constexpr std::string_view TOO_LARGE = "saved state: the length prefix exceeds the size limit";
inline constexpr std::string_view TRUNCATED = "saved state: the stream ended early";
inline constexpr std::string_view READ_FAILED = "saved state: the stream failed";
inline constexpr std::string_view OUT_OF_MEMORY = "saved state: out of memory";
}  // namespace error

#if __cpp_lib_expected >= 202202L
template <class T>
using Decoded = std::expected<T, std::string_view>;

inline std::unexpected<std::string_view> failure(std::string_view why) noexcept { return std::unexpected(why); }
#else
// Clang before 19 cannot use libstdc++'s std::expected (it requires a newer
// __cpp_concepts), and the fuzz target is built with clang. This stand-in has
// the part of std::expected that callers of the codec use.
struct Failure {
    std::string_view why;
};

inline Failure failure(std::string_view why) noexcept { return {why}; }

template <class T>
class Decoded {
public:
    Decoded(T value) : value_(std::in_place_index<0>, std::move(value)) {}
    Decoded(Failure f) : value_(std::in_place_index<1>, f.why) {}

    bool has_value() const noexcept { return value_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }
    T& operator*() & { return std::get<0>(value_); }
    const T& operator*() const& { return std::get<0>(value_); }
    T&& operator*() && { return std::get<0>(std::move(value_)); }
    T* operator->() { return &std::get<0>(value_); }
    const T* operator->() const { return &std::get<0>(value_); }
    T& value() & { return std::get<0>(value_); }
    const T& value() const& { return std::get<0>(value_); }
    T&& value() && { return std::get<0>(std::move(value_)); }
    std::string_view error() const { return std::get<1>(value_); }

private:
    std::variant<T, std::string_view> value_;
};
#endif

// The shortest decimal text that reads back as the same float, always with a
// fraction or an exponent so a reader never takes it for an integer; "null"
// for NaN and the infinities, which JSON cannot spell.
std::string format_f32(float value);

// Compact JSON with the keys in the fixed order. Strings that are not valid
// UTF-8 have the bad bytes replaced by U+FFFD, since JSON text must be UTF-8.
std::string encode_json(const SavedState& state);

// Accepts any JSON text of the saved-state shape, white space included.
// "version" may be absent (read as empty) but must be a string if present;
// other unknown top-level keys are skipped. A key twice in the top level, in
// "params" or in "fields" is refused: no single reading of it is the
// producer's, and our writer never emits one. A null is a wrong type for every
// kind, "f32" included: parameters are always finite, so the writer's null for
// a non-finite float never reaches a saved state. An "f32" number beyond the
// float range is refused, one too small for a float reads as zero.
Decoded<SavedState> decode_json(std::string_view text) noexcept;

// Bytes accepted (> 0), or 0 / negative when the stream refuses.
using WriteFn = std::function<std::int64_t(const void* data, std::uint64_t size)>;
// Bytes read (> 0), 0 at the end of the stream, negative on error.
using ReadFn = std::function<std::int64_t(void* data, std::uint64_t max)>;

// False when the stream refuses, accepts more than it was offered, or the JSON
// would exceed MAX_JSON_BYTES (a blob this codec could not read back).
bool write_blob(const SavedState& state, const WriteFn& write) noexcept;

// Reads the prefix and exactly that many bytes, nothing after them.
Decoded<SavedState> read_blob(const ReadFn& read) noexcept;

}  // namespace tarvo::state
