/*
 * Encodes a SavedState (version string, typed parameters, text fields) as one canonical JSON
 * object, and decodes such text back. The encoder writes the text by hand in a fixed key order.
 * Each parameter is a one-key object naming its kind, and floats go through format_f32. The
 * decoder feeds nlohmann's event (SAX) parser into StateReader, a state machine that builds the
 * SavedState directly and records the first error code. StateReader refuses duplicate keys, wrong
 * kinds and out-of-range numbers. decode_json turns that code, or any exception, into a failure
 * and never throws.
 */
#include <tarvo/state/saved_state.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <set>
#include <type_traits>

namespace tarvo::state {
namespace {

using nlohmann::json;

// Indexed like the alternatives of SavedValue, as the asserts below pin down.
constexpr std::string_view KIND_NAMES[] = {"f32", "i32", "bool", "string"};
constexpr std::size_t F32 = 0;
constexpr std::size_t I32 = 1;
constexpr std::size_t BOOL = 2;
constexpr std::size_t STRING = 3;
// If SavedValue's alternatives are reordered these stop the build, before a value could be written
// or read under the wrong kind name.
static_assert(std::is_same_v<std::variant_alternative_t<F32, SavedValue>, float>);
static_assert(std::is_same_v<std::variant_alternative_t<I32, SavedValue>, std::int32_t>);
static_assert(std::is_same_v<std::variant_alternative_t<BOOL, SavedValue>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<STRING, SavedValue>, std::string>);

void append_string(std::string& out, const std::string& text) {
    // Ids and values are almost always plain ASCII, which needs no escaping;
    // the library's escaper copies and checks every byte.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Other text goes through the library, which escapes control bytes, quotes and backslashes.
    // Bytes from 0x80 up stay raw because ensure_ascii is false. The replace handler substitutes
    // invalid UTF-8 instead of throwing, so encoding never fails on a bad byte.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Writes one parameter as {"kind":value}, taking the kind name from the variant's index; for
// example, int32 -3 becomes {"i32":-3}.
void append_value(std::string& out, const SavedValue& value) {
    out += "{\"";
    out += KIND_NAMES[value.index()];
    out += "\":";
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, float>) {
                out += format_f32(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                // 16 bytes cover the longest int32 text, "-2147483648" at 11 characters, so
                // to_chars cannot run out of room.
                char buffer[16];
                const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
                out.append(buffer, end);
            } else {
                append_string(out, v);
            }
        },
        value);
    out += '}';
}

// Builds the state straight from parser events: the DOM parser would quietly
// keep one of two equal keys and hide the raw text of floats, both of which
// this format needs.
class StateReader {
public:
    // The state being built. decode_json moves it out only after complete() holds.
    SavedState state{.version = {}, .params = {}, .fields = {}};
    // The first error code set by fail(). Later failures leave it alone, so the reported code is
    // the first cause and not a knock-on.
    std::string_view error;

    // Null is no number: the writer spells a non-finite float that way, but a parameter
    // never holds one, so a null in a state is a value of the wrong type like any other.
    bool null() { return unwanted_scalar(); }

    // A bool is wanted only as the value of a "bool" kind; anywhere else, the reader's position
    // decides the error code.
    bool boolean(bool value) {
        if (at_ == At::KindValue && kind_ == BOOL) return store(value);
        return unwanted_scalar();
    }

    // Signed values are range-checked before narrowing to int32. For f32, the 64-bit integer is
    // converted once to the nearest float.
    bool number_integer(json::number_integer_t value) {
        if (at_ == At::KindValue) {
            if (kind_ == F32) return store(static_cast<float>(value));
            if (kind_ == I32) {
                if (value < std::numeric_limits<std::int32_t>::min() ||
                    value > std::numeric_limits<std::int32_t>::max())
                    return fail(error::OUT_OF_RANGE);
                return store(static_cast<std::int32_t>(value));
            }
        }
        return unwanted_scalar();
    }

    // Only the upper bound applies, since the value is unsigned. For example, 2147483648 fails
    // with OUT_OF_RANGE, while 2147483647 is stored.
    bool number_unsigned(json::number_unsigned_t value) {
        if (at_ == At::KindValue) {
            if (kind_ == F32) return store(static_cast<float>(value));
            if (kind_ == I32) {
                if (value > static_cast<json::number_unsigned_t>(std::numeric_limits<std::int32_t>::max()))
                    return fail(error::OUT_OF_RANGE);
                return store(static_cast<std::int32_t>(value));
            }
        }
        return unwanted_scalar();
    }

    bool number_float(json::number_float_t approximate, const std::string& text) {
        if (at_ == At::KindValue) {
            if (kind_ == F32) return store_f32(text, approximate);
            // The parser hands integers too long for 64 bits over as floats.
            if (kind_ == I32 && text.find_first_of(".eE") == std::string::npos) return fail(error::OUT_OF_RANGE);
        }
        // Float text under i32, such as 1.0 or 1e3, is the wrong type rather than out of range.
        return unwanted_scalar();
    }

    // Strings are wanted in three places: the version value, the value of a "string" kind, and a
    // field value. A string under an unknown top-level key reaches unwanted_scalar, which skips
    // it.
    bool string(std::string& value) {
        switch (at_) {
            case At::TopValue:
                if (top_key_ != TopKey::Version) break;
                state.version = std::move(value);
                at_ = At::Top;
                return true;
            case At::KindValue:
                if (kind_ != STRING) break;
                return store(std::move(value));
            case At::FieldValue:
                // key() already refused a field name that was in the map, so this emplace cannot
                // meet an existing name.
                state.fields.emplace(std::move(pending_key_), std::move(value));
                at_ = At::Fields;
                return true;
            default: break;
        }
        return unwanted_scalar();
    }

    // JSON text carries no binary values, so this event is refused as malformed.
    bool binary(json::binary_t&) { return fail(error::MALFORMED); }

    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }

    // The reader's position decides what each key means. Each checked object level refuses a
    // repeated key; only keys inside skipped values go unchecked.
    bool key(std::string& name) {
        switch (at_) {
            case At::Top:
                // Every top-level key is recorded, unknown ones included, so {"x":1,...,"x":1}
                // fails here too.
                if (!top_keys_.insert(name).second) return fail(error::DUPLICATE_KEY);
                top_key_ = name == "version"  ? TopKey::Version
                           : name == "params" ? TopKey::Params
                           : name == "fields" ? TopKey::Fields
                                              : TopKey::Other;
                at_ = At::TopValue;
                return true;
            case At::Params:
                if (state.params.contains(name)) return fail(error::DUPLICATE_KEY);
                pending_key_ = std::move(name);
                at_ = At::ParamValue;
                return true;
            case At::Kind:
                // Kind names must match exactly, so "F32" or "f64" is BAD_VALUE. The index found
                // is the SavedValue alternative that store() will build.
                for (std::size_t kind = 0; kind < std::size(KIND_NAMES); ++kind) {
                    if (name == KIND_NAMES[kind]) {
                        kind_ = kind;
                        at_ = At::KindValue;
                        return true;
                    }
                }
                return fail(error::BAD_VALUE);
            // A second key in a kind object, even the same kind again, means the value is not a
            // one-key object.
            case At::KindEnd: return fail(error::BAD_VALUE);
            case At::Fields:
                if (state.fields.contains(name)) return fail(error::DUPLICATE_KEY);
                pending_key_ = std::move(name);
                at_ = At::FieldValue;
                return true;
            // Keys inside an unknown value are neither checked nor kept.
            case At::Skip: return true;
            default: return fail(error::MALFORMED);
        }
    }

    bool end_object() { return close(); }
    bool end_array() { return close(); }

    // The parser reports syntax errors, trailing text, invalid UTF-8 and numbers too large for a
    // double here. They become MALFORMED unless the reader had already failed.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return fail(error::MALFORMED);
    }

    // Done is set only when the top-level object closes, so truncated text never counts as
    // complete.
    bool complete() const { return at_ == At::Done && error.empty(); }

private:
    // Document is before the first token and Top is between top-level keys. TopValue follows a
    // top-level key, and Params or Fields is inside those objects. ParamValue comes before a kind
    // object, Kind inside it before its key, KindValue at its value, and KindEnd after that value.
    // Skip is inside an unknown key's value, and Done is after the top-level object.
    enum class At {
        Document,
        Top,
        TopValue,
        Params,
        ParamValue,
        Kind,
        KindValue,
        KindEnd,
        Fields,
        FieldValue,
        Skip,
        Done
    };
    // The top-level key the next value belongs to. Other marks an unknown key whose value is
    // skipped.
    enum class TopKey { Version, Params, Fields, Other };

    // Returning false makes the parser stop at the first failure.
    bool fail(std::string_view why) {
        if (error.empty()) error = why;
        return false;
    }

    template <class T>
    bool store(T value) {
        // The pending id moves into the map. key() assigns pending_key_ afresh before the next
        // store, so the moved-from string is never read.
        state.params.emplace(std::move(pending_key_), SavedValue(std::in_place_type<T>, std::move(value)));
        at_ = At::KindEnd;
        return true;
    }

    // Parsing the number's own text rounds once, straight to float; going
    // through the parser's double would round twice and can miss.
    bool store_f32(const std::string& text, double approximate) {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range) {
            // Overflow and underflow report alike; the double tells them
            // apart, and after an underflow the nearest float is zero.
            if (std::fabs(approximate) >= 1.0) return fail(error::OUT_OF_RANGE);
            // For example, 1e-50 stores 0.0f and -1e-50 stores -0.0f. 1e-400 is already zero as a
            // double and lands here too. 3.4028236e38 has an approximate of at least 1 and fails.
            return store(text.front() == '-' ? -0.0f : 0.0f);
        }
        // from_chars must consume the whole text the parser handed over, or the number is refused.
        if (ec != std::errc{} || end != text.data() + text.size()) return fail(error::MALFORMED);
        return store(value);
    }

    // A value in the wrong place gets the error of the position it was found in; only skipped
    // positions accept it.
    bool unwanted_scalar() {
        switch (at_) {
            case At::Document: return fail(error::NOT_OBJECT);
            case At::TopValue: return top_value_mismatch();
            case At::ParamValue: return fail(error::BAD_VALUE);
            case At::KindValue: return fail(error::WRONG_TYPE);
            case At::FieldValue: return fail(error::BAD_FIELDS);
            case At::Skip: return true;
            default: return fail(error::MALFORMED);
        }
    }

    bool top_value_mismatch() {
        switch (top_key_) {
            case TopKey::Version: return fail(error::BAD_VERSION);
            case TopKey::Params: return fail(error::BAD_PARAMS);
            case TopKey::Fields: return fail(error::BAD_FIELDS);
            // An unknown key's scalar value is dropped by going straight back to Top.
            case TopKey::Other: at_ = At::Top; return true;
        }
        return fail(error::MALFORMED);
    }

    bool open(bool object) {
        // Depth counts every open object and array, skipped ones too, so the limit caps the whole
        // text; the top-level object is depth 1.
        if (++depth_ > MAX_JSON_DEPTH) return fail(error::TOO_DEEP);
        switch (at_) {
            case At::Document:
                // The first token must open an object. A top-level array fails here at depth 1,
                // before the depth limit can matter.
                if (!object) return fail(error::NOT_OBJECT);
                at_ = At::Top;
                return true;
            case At::TopValue:
                // An unknown key's value is skipped whole, object or array. skip_depth_ counts its
                // levels so close() knows when it ends.
                if (top_key_ == TopKey::Other) {
                    at_ = At::Skip;
                    skip_depth_ = 1;
                    return true;
                }
                // A version object passes this test, matches neither branch below, and also
                // reaches top_value_mismatch.
                if (!object) return top_value_mismatch();
                if (top_key_ == TopKey::Params) {
                    at_ = At::Params;
                    saw_params_ = true;
                    return true;
                }
                if (top_key_ == TopKey::Fields) {
                    at_ = At::Fields;
                    saw_fields_ = true;
                    return true;
                }
                return top_value_mismatch();
            case At::ParamValue:
                if (!object) return fail(error::BAD_VALUE);
                at_ = At::Kind;
                return true;
            case At::Skip: ++skip_depth_; return true;
            // A container opened where only a scalar or key may stand gets the same error as a
            // misplaced scalar; for example, {"f32":[1]} is WRONG_TYPE.
            default: return unwanted_scalar();
        }
    }

    bool close() {
        --depth_;
        switch (at_) {
            case At::Top:
                at_ = At::Done;
                // Missing params is reported before missing fields, so {} gives MISSING_PARAMS.
                if (!saw_params_) return fail(error::MISSING_PARAMS);
                if (!saw_fields_) return fail(error::MISSING_FIELDS);
                return true;
            case At::Params:
            case At::Fields: at_ = At::Top; return true;
            // An empty kind object {} closes before any kind key was seen.
            case At::Kind: return fail(error::BAD_VALUE);
            // After the kind's value, the kind object closes and the next parameter id may follow.
            case At::KindEnd: at_ = At::Params; return true;
            case At::Skip:
                // The skip ends when the count returns to zero. For example, in {"x":{"a":[1]}}, x
                // opens at 1, the array raises it to 2, and the two closes bring it back to 0 and
                // Top.
                if (--skip_depth_ == 0) at_ = At::Top;
                return true;
            default: return fail(error::MALFORMED);
        }
    }

    At at_ = At::Document;
    TopKey top_key_ = TopKey::Other;
    // Index into KIND_NAMES of the kind key last read; it picks the branch in the number and
    // string events.
    std::size_t kind_ = F32;
    // Containers currently open; open() checks it against MAX_JSON_DEPTH.
    std::size_t depth_ = 0;
    std::size_t skip_depth_ = 0;
    // Set when params or fields opens as an object; closing the top-level object needs both.
    bool saw_params_ = false;
    bool saw_fields_ = false;
    // The parameter id or field name waiting for its value.
    std::string pending_key_;
    std::set<std::string, std::less<>> top_keys_;
};

}  // namespace

// Writes the shortest text that reads back to the same float, adding ".0" when to_chars chose a
// bare integer. For example, 70.0f gives "70" and then "70.0", and 1e7f gives "1e+07".
// 123456789.0f gives "123456792.0", the float's exact value.
std::string format_f32(float value) {
    // JSON has no NaN or infinity. decode_json refuses the resulting null in an f32 as WRONG_TYPE.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Keys come in the fixed order version, params, fields, and each object's entries follow the
// container's own iteration. This makes re-encoding a decoded state reproduce the text. The
// reserve is only a size hint.
std::string encode_json(const SavedState& state) {
    std::string out;
    out.reserve(64 + 32 * state.params.size());
    out += "{\"version\":";
    append_string(out, state.version);
    out += ",\"params\":{";
    bool first = true;
    for (const auto& [id, value] : state.params) {
        if (!first) out += ',';
        first = false;
        append_string(out, id);
        out += ':';
        append_value(out, value);
    }
    out += "},\"fields\":{";
    first = true;
    for (const auto& [key, text] : state.fields) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_string(out, text);
    }
    out += "}}";
    return out;
}

// sax_parse needs the input to end after the one value, so trailing text or a second document is a
// parse error.
Decoded<SavedState> decode_json(std::string_view text) noexcept {
    try {
        StateReader reader;
        const bool parsed = json::sax_parse(text.begin(), text.end(), &reader);
        // A parser stop with no code recorded still reports MALFORMED rather than an empty error.
        if (!parsed || !reader.complete()) return failure(reader.error.empty() ? error::MALFORMED : reader.error);
        return std::move(reader.state);
    } catch (const std::bad_alloc&) {
        return failure(error::OUT_OF_MEMORY);
    } catch (...) {
        // The event parser reports through parse_error rather than throwing;
        // whatever else escapes still must not cross into the host.
        return failure(error::MALFORMED);
    }
}

}  // namespace tarvo::state
