#pragma once
// Saved states as the soak builds and reads them, independently of the plug-in's own
// codec: the blob is an 8-byte little-endian length and compact JSON with "version",
// "params" (id → {"f32"|"i32"|"bool"|"string": value}) and "fields" (key → string).
//
// StateModel keeps every parameter's value object as the exact text the plug-in wrote,
// so that the state a load should leave behind can be written out and compared with
// what the plug-in saves, byte for byte.

#include "catalogue.hpp"
#include "random.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace soak {

struct StateModel {
    std::string version;
    std::map<std::string, std::string> params;  // id → value object text, e.g. {"f32":70.0}
    std::map<std::string, std::string> fields;  // key → string value

    friend bool operator==(const StateModel&, const StateModel&) = default;
};

using Blob = std::vector<std::uint8_t>;

Blob blob_of_json(const std::string& json);
Blob blob_of_json(const std::string& json, std::uint64_t claimed_length);
// The blob the plug-in writes for this model: compact, keys in byte order.
Blob blob_of(const StateModel& model);

// Reads a blob the plug-in saved; nothing when it is not a well-formed saved state.
std::optional<StateModel> parse_saved(std::span<const std::uint8_t> blob);

// What is wrong with a state the plug-in saved (every parameter present, of its kind and
// in its range, nothing else), or an empty text.
std::string check_saved(const StateModel& model, const std::vector<KnownParam>& catalogue);

// The differences between two models, for a failure message.
std::string describe_difference(const StateModel& expected, const StateModel& actual);

// The writer's spelling of a float: the shortest text that reads back as the same float,
// always with a fraction or an exponent.
std::string f32_text(float value);

// A JSON string literal.
std::string json_string(const std::string& text);

// --- blobs that a load must refuse, or may refuse --------------------------------------

struct Corrupt {
    enum class Expect {
        Refuse,  // the format says the load fails
        Load,    // the format says it loads
        Either,  // a reader may go either way, but must stay consistent
    };
    Blob blob;
    std::string what;
    Expect expect = Expect::Refuse;
    bool changes_nothing = false;  // holds no value that a load could take
};

// The blob cut short, with the length prefix kept or adjusted.
Corrupt truncated(Random& rng, const Blob& own);
// The blob with a few bits flipped anywhere.
Corrupt bit_flipped(Random& rng, const Blob& own);
// Random bytes, or JSON-like text behind a matching prefix.
Corrupt random_blob(Random& rng);
// Deep nesting in one place or another: refused where the format forbids the shape,
// loaded where it is only something to skip, and never a change of any value.
Corrupt nested(Random& rng);
// A state the format says must fail: a value of the wrong JSON type for its kind, a
// malformed value object, a required key missing or of the wrong type, a top-level key
// twice, text after the JSON.
Corrupt wrong_type(Random& rng, const StateModel& own, const std::vector<KnownParam>& catalogue);

// A valid state of partial, foreign, mismatched and out-of-range values, and what the
// plug-in's state must be after loading it into one whose state is `before`.
struct Variant {
    Blob blob;
    StateModel expected;
    std::string what;
};
Variant variant(Random& rng, const StateModel& before, const std::vector<KnownParam>& catalogue);

}  // namespace soak
