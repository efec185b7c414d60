/*
 * Builds and reads saved-state blobs for the soak test without the plug-in's own codec. Each blob
 * is an 8-byte little-endian length followed by JSON. parse_saved runs the JSON through
 * SavedReader, a SAX state machine that accepts only the saved shape and keeps each parameter's
 * value object as text; check_saved and describe_difference then judge the resulting StateModel
 * against the catalogue or against an expected model. The generators go the other way: truncated,
 * bit_flipped, random_blob, nested and wrong_type produce Corrupt blobs together with the outcome
 * a load should have, and variant produces a valid but messy state plus the StateModel the plug-in
 * should save after loading it. wrong_type and variant hold a state as pairs of key and JSON text,
 * change one part, and reassemble it through object_of with optional spacing and shuffled keys.
 */
#include "state_blobs.hpp"

#include "report.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <variant>

namespace soak {
namespace {

using nlohmann::json;

// Reads the saved-state shape from parser events, keeping the text of every number as
// written: a float's digits are the writer's business and must survive exactly.
class SavedReader {
public:
    // Filled in as events arrive, and meaningful only once complete() is true.
    StateModel model;

    // A null, binary or array event, or a parse error, returns false and stops the parse, so none
    // of these can appear anywhere in an accepted state.
    bool null() { return false; }
    // Non-string scalars are accepted only as a kind's value; scalar() refuses them in every other
    // position, for instance as "version" or as a field value.
    bool boolean(bool v) { return scalar(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return scalar(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(std::to_string(v)); }
    // The parser passes the float's own text, so "70.00" stays "70.00" and check_saved can tell it
    // apart from the writer's "70.0".
    bool number_float(json::number_float_t, const std::string& text) { return scalar(text); }
    bool binary(json::binary_t&) { return false; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // A string is the version only when it sits directly under the top-level "version" key; a
    // string under any other top-level key fails. Field values are kept raw, while a string that
    // is a kind's value is re-quoted so the stored value object reads as JSON, e.g.
    // {"string":"x"}.
    bool string(std::string& v) {
        switch (at_) {
            case At::TopValue:
                if (top_key_ != "version") return false;
                model.version = v;
                at_ = At::Top;
                return true;
            case At::FieldValue:
                model.fields.emplace(key_, v);
                at_ = At::Fields;
                return true;
            default: return scalar(json_string(v));
        }
    }

    // Objects are allowed only as the document itself, as the value of "params" or "fields", and
    // as a parameter's value. An object anywhere else, including under an unknown top-level key,
    // ends the parse.
    bool start_object(std::size_t) {
        switch (at_) {
            case At::Document: at_ = At::Top; return true;
            case At::TopValue:
                if (top_key_ == "params") at_ = At::Params;
                else if (top_key_ == "fields") at_ = At::Fields;
                else return false;
                return true;
            case At::ParamValue: at_ = At::Kind; return true;
            default: return false;
        }
    }

    // A repeated parameter id or field key fails at once because the id is already in the map. The
    // kind key is taken as written here and judged later by check_saved through value_of.
    bool key(std::string& name) {
        switch (at_) {
            case At::Top:
                top_key_ = name;
                at_ = At::TopValue;
                return true;
            case At::Params:
                if (model.params.contains(name)) return false;
                key_ = name;
                at_ = At::ParamValue;
                return true;
            // A second key inside the same value object finds the reader at KindEnd and falls to
            // the default, so each value object holds exactly one member.
            case At::Kind:
                kind_ = name;
                at_ = At::KindValue;
                return true;
            case At::Fields:
                if (model.fields.contains(name)) return false;
                key_ = name;
                at_ = At::FieldValue;
                return true;
            default: return false;
        }
    }

    // Closing a value object before its scalar arrives (as in {}) leaves the reader at Kind and
    // fails. Closing the top-level object moves to Done, the only state complete() accepts.
    bool end_object() {
        switch (at_) {
            case At::KindEnd: at_ = At::Params; return true;
            case At::Params:
            case At::Fields: at_ = At::Top; return true;
            case At::Top: at_ = At::Done; return true;
            default: return false;
        }
    }

    bool complete() const { return at_ == At::Done; }

private:
    // Top, Params and Fields wait for a key; the *Value states wait for that key's value; KindEnd
    // waits for the closing brace of a one-member value object.
    enum class At { Document, Top, TopValue, Params, ParamValue, Kind, KindValue, KindEnd, Fields, FieldValue, Done };

    // Example: after the id "depth" and the kind "f32", the number text 70.0 stores
    // params["depth"] = {"f32":70.0}.
    bool scalar(const std::string& text) {
        if (at_ != At::KindValue) return false;
        model.params.emplace(key_, "{" + json_string(kind_) + ":" + text + "}");
        at_ = At::KindEnd;
        return true;
    }

    At at_ = At::Document;
    // The last top-level key, which decides what its value may be.
    std::string top_key_;
    // The parameter id or field key whose value comes next.
    std::string key_;
    std::string kind_;
};

// The raw value inside a {"kind":value} text, when the kind is the one expected.
std::optional<std::string> value_of(const std::string& object, const char* kind) {
    // For {"f32":70.0} and kind "f32", the head is {"f32": (7 characters), so the result is
    // substr(7, 12 - 7 - 1) = "70.0". Any spacing inside the head prevents a match; the texts
    // built by SavedReader and blob_of contain none.
    const std::string head = std::string("{\"") + kind + "\":";
    if (!object.starts_with(head) || !object.ends_with("}")) return std::nullopt;
    return object.substr(head.size(), object.size() - head.size() - 1);
}

// Writes the same layout that is_editor_text accepts, with decimal numbers that have no leading
// zeros.
std::string editor_text(std::uint64_t width, std::uint64_t height) {
    return "{\"size\":[" + std::to_string(width) + "," + std::to_string(height) + "]}";
}

bool is_editor_text(const std::string& text) {
    // {"size":[w,h]} with two unsigned 32-bit numbers, as the plug-in writes it.
    if (!text.starts_with("{\"size\":[") || !text.ends_with("]}")) return false;
    // Cuts away the 9-character prefix and the 2-character suffix: {"size":[980,716]} (18
    // characters) leaves substr(9, 7) = "980,716".
    const std::string inner = text.substr(9, text.size() - 11);
    const auto comma = inner.find(',');
    if (comma == std::string::npos) return false;
    // Each side must parse completely as an unsigned 32-bit number. A sign, a space, a second
    // comma in the right side, an empty side or a value past 32 bits fails, and a leading zero is
    // allowed only for "0" itself.
    for (const std::string& part : {inner.substr(0, comma), inner.substr(comma + 1)}) {
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (ec != std::errc{} || end != part.data() + part.size() || part.empty() ||
            (part.size() > 1 && part[0] == '0'))
            return false;
    }
    return true;
}

// Optional white space between tokens, which every JSON reader must take.
class Spacing {
public:
    // Whether this instance adds spacing is decided once, at a one-in-five chance, so a document
    // is either compact or may be spaced at every call.
    explicit Spacing(Random& rng) : on_(rng.chance(0.2)), rng_(rng) {}
    std::string operator()() { return on_ ? std::string(rng_.pick({"", " ", "\n", "\t ", "  \r\n"})) : std::string(); }

private:
    bool on_;
    Random& rng_;
};

// Member values are inserted as given, since they are already JSON text, and keys are quoted.
// Duplicate keys are kept in order, which the corrupt-frame cases rely on.
std::string object_of(const std::vector<std::pair<std::string, std::string>>& members, Spacing& ws) {
    std::string out = "{" + ws();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += "," + ws();
        out += json_string(members[i].first) + ws() + ":" + ws() + members[i].second + ws();
    }
    return out + "}";
}

std::string kind_value(const char* kind, const std::string& raw) {
    return "{\"" + std::string(kind) + "\":" + raw + "}";
}

// Each level is either an array or an object with the single key "a", and the closers are reversed
// so they match: choosing [ and then {"a": gives [{"a":0}]. The reserve covers the five characters
// of an object opener per level.
std::string nesting(Random& rng, std::size_t depth) {
    std::string open, close;
    open.reserve(depth * 5);
    for (std::size_t i = 0; i < depth; ++i) {
        if (rng.chance(0.5)) {
            open += '[';
            close += ']';
        } else {
            open += "{\"a\":";
            close += '}';
        }
    }
    std::reverse(close.begin(), close.end());
    return open + "0" + close;
}

const KnownParam& any_param(Random& rng, const std::vector<KnownParam>& catalogue) {
    return catalogue[rng.below(catalogue.size())];
}

}  // namespace

// ensure_ascii is false, so non-ASCII text stays as it is. The replace handler substitutes U+FFFD
// for invalid UTF-8 instead of throwing.
std::string json_string(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// std::to_chars without a format gives the shortest text that reads back exactly. 70.0f comes out
// as "70" and gets ".0" appended, while "1e+30" already has an exponent and stays as it is.
std::string f32_text(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

Blob blob_of_json(const std::string& json_text, std::uint64_t claimed) {
    // Byte i of the prefix holds bits 8i to 8i+7 of claimed, so 300 is stored as 2C 01 followed by
    // six zero bytes. A claimed length other than the text's size produces a prefix that lies.
    Blob out(8 + json_text.size());
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
    std::copy(json_text.begin(), json_text.end(), out.begin() + 8);
    return out;
}

Blob blob_of_json(const std::string& json_text) { return blob_of_json(json_text, json_text.size()); }

// Parameter values are already value-object text and go in verbatim, while field values are
// quoted. std::map iterates in key order, and std::string compares as unsigned bytes, so the
// output follows byte order.
Blob blob_of(const StateModel& m) {
    std::string text = "{\"version\":" + json_string(m.version) + ",\"params\":{";
    bool first = true;
    for (const auto& [id, value] : m.params) {
        text += (first ? "" : ",") + json_string(id) + ":" + value;
        first = false;
    }
    text += "},\"fields\":{";
    first = true;
    for (const auto& [key, value] : m.fields) {
        text += (first ? "" : ",") + json_string(key) + ":" + json_string(value);
        first = false;
    }
    return blob_of_json(text + "}}");
}

std::optional<StateModel> parse_saved(std::span<const std::uint8_t> blob) {
    // Eight bytes are needed for the length prefix before anything else can be checked.
    if (blob.size() < 8) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{blob[static_cast<std::size_t>(i)]} << (8 * i);
    // The prefix must name exactly the bytes that follow, so a cut blob, or one with bytes
    // appended, fails here before any JSON is read.
    if (length != blob.size() - 8) return std::nullopt;
    SavedReader reader;
    try {
        // sax_parse returns false when a handler refuses an event, and complete() also requires
        // the top-level object to have closed. An exception from the parser gives no result, just
        // like a refusal.
        if (!json::sax_parse(blob.begin() + 8, blob.end(), &reader) || !reader.complete()) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return reader.model;
}

std::string check_saved(const StateModel& m, const std::vector<KnownParam>& catalogue) {
    // Counts are compared first because the loop below looks up only catalogue ids and would miss
    // extra ones.
    if (m.params.size() != catalogue.size())
        return format("it holds %zu parameters, not %zu", m.params.size(), catalogue.size());
    for (const KnownParam& p : catalogue) {
        const auto found = m.params.find(p.id);
        if (found == m.params.end()) return "\"" + p.id + "\" is missing";
        // The value object must be exactly {"<saved kind>":raw}. Another kind, as in {"i32":5} for
        // a float parameter, is reported with its full text.
        const auto raw = value_of(found->second, p.saved_kind());
        if (!raw) return "\"" + p.id + "\" is saved as " + found->second;
        const std::string& v = *raw;
        bool fits = false;
        switch (p.kind) {
            case plugfw::ParamKind::Float: {
                float f = 0.0f;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
                // The last test demands the writer's own spelling: "70" and "70.00" both parse to
                // 70 but differ from f32_text(70) = "70.0", so they fail.
                fits = ec == std::errc{} && end == v.data() + v.size() && f >= p.min && f <= p.max && v == f32_text(f);
                break;
            }
            case plugfw::ParamKind::Integer: {
                std::int32_t i = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
                // A fraction leaves text unread, and a value past 32 bits gives an error, so both
                // fail. The range comes from the catalogue's float bounds.
                fits = ec == std::errc{} && end == v.data() + v.size() && i >= p.min && i <= p.max;
                break;
            }
            case plugfw::ParamKind::Switch: fits = v == "true" || v == "false"; break;
            case plugfw::ParamKind::Choice:
                // A choice must be saved as one of the variant ids, quoted exactly as json_string
                // writes it. A parameter with no variants never fits.
                for (const auto& id : p.variant_ids) fits = fits || v == json_string(id);
                break;
        }
        if (!fits) return "\"" + p.id + "\" is saved as " + found->second + ", which is not a value it can hold";
    }
    // The only field allowed is "editor", and it must hold a valid size text.
    if (m.fields.size() != 1 || !m.fields.contains("editor") || !is_editor_text(m.fields.at("editor")))
        return "its fields are not one editor size";
    // An empty text means the state passed every check.
    return {};
}

std::string describe_difference(const StateModel& expected, const StateModel& actual) {
    std::string out;
    // Notes are joined with "; " in the order version, parameters, fields.
    auto note = [&](const std::string& line) { out += (out.empty() ? "" : "; ") + line; };
    if (expected.version != actual.version) note("version " + actual.version + " instead of " + expected.version);
    for (const auto& [id, value] : expected.params) {
        const auto found = actual.params.find(id);
        if (found == actual.params.end()) note(id + " missing");
        else if (found->second != value) note(id + " " + found->second + " instead of " + value);
    }
    for (const auto& [id, value] : actual.params)
        if (!expected.params.contains(id)) note(id + " " + value + " unexpected");
    for (const auto& [key, value] : expected.fields) {
        const auto found = actual.fields.find(key);
        if (found == actual.fields.end()) note("field " + key + " missing");
        else if (found->second != value) note("field " + key + " " + found->second + " instead of " + value);
    }
    for (const auto& [key, value] : actual.fields)
        if (!expected.fields.contains(key)) note("field " + key + " unexpected");
    // When the two models hold the same content, this fallback message points at the bytes instead
    // of returning an empty text.
    return out.empty() ? "no difference in content (the bytes differ)" : out;
}

// --- corrupt blobs -----------------------------------------------------------------------

Corrupt truncated(Random& rng, const Blob& own) {
    Corrupt c;
    // Nine times in ten the cut keeps the whole length prefix and part of the JSON, between 8
    // bytes and one short of the full blob. Otherwise it keeps fewer than 8 bytes, which
    // parse_saved refuses outright.
    const auto keep = static_cast<std::size_t>(
        rng.chance(0.9) ? rng.between(8, static_cast<std::int64_t>(own.size()) - 1) : rng.below(8));
    c.blob.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(keep));
    // If a 100-byte blob is cut to 40, an adjusted prefix says 32, so the length check passes and
    // only the cut JSON can fail; an unadjusted prefix still says 92.
    const bool adjust = keep >= 8 && rng.chance(0.5);
    if (adjust) {
        for (int i = 0; i < 8; ++i)
            c.blob[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((keep - 8) >> (8 * i));
    }
    c.what = format("the saved blob cut to %zu of %zu bytes%s", keep, own.size(),
                    adjust      ? ", its length prefix saying so"
                    : keep >= 8 ? ", its length prefix promising more"
                                : "");
    return c;
}

Corrupt bit_flipped(Random& rng, const Blob& own) {
    // Expect is Either because a flip can leave a valid state, such as a changed digit inside a
    // number, or can undo an earlier flip of the same bit.
    Corrupt c{own, "", Corrupt::Expect::Either};
    const std::size_t flips = 1 + rng.below(8);
    std::string where;
    for (std::size_t i = 0; i < flips; ++i) {
        // About 15% of flips aim at the length prefix, which the length check catches; the rest
        // land anywhere in the blob, prefix included.
        const std::size_t at = rng.chance(0.15) ? rng.below(8) : rng.below(own.size());
        const auto bit = static_cast<unsigned>(rng.below(8));
        c.blob[at] ^= static_cast<std::uint8_t>(1u << bit);
        where += format("%s%zu.%u", where.empty() ? "" : " ", at, bit);
    }
    // The byte.bit list records each flip so a failing case can be located.
    c.what = "the saved blob with bits flipped at byte.bit " + where;
    return c;
}

Corrupt random_blob(Random& rng) {
    // Random input can happen to form JSON that parses, so the outcome is left to the reader.
    Corrupt c{{}, "", Corrupt::Expect::Either};
    // Forty percent of the time the result is 0 to 64 random bytes, and the length prefix is
    // random too.
    if (rng.chance(0.4)) {
        c.blob.resize(rng.below(65));
        for (auto& b : c.blob) b = static_cast<std::uint8_t>(rng.next());
        c.what = format("%zu random bytes", c.blob.size());
        return c;
    }
    // Pieces of the saved format's own vocabulary, kinds and ids included, mixed with stray quotes
    // and escape characters.
    static constexpr const char* TOKENS[] = {
        "{",          "}",           "[",       "]",       ":",        ",",          "\"params\"",
        "\"fields\"", "\"version\"", "\"f32\"", "\"i32\"", "\"bool\"", "\"string\"", "\"depth\"",
        "\"rate\"",   "1.5",         "-3",      "1e39",    "true",     "null",       "\"x\"",
        "\"1-8\"",    " ",           "\"",      "\\",      "\xff",     "0"};
    std::string text;
    const std::size_t n = rng.below(80);
    for (std::size_t i = 0; i < n; ++i) text += TOKENS[rng.below(std::size(TOKENS))];
    // Here the prefix matches the text, so only the JSON can make the load fail.
    c.blob = blob_of_json(text);
    c.what = "JSON-like text: " + text;
    return c;
}

Corrupt nested(Random& rng) {
    // Depths spread on a log scale from 1 to 200000, so both shallow and very deep nests come up
    // often.
    const auto depth = static_cast<std::size_t>(rng.log_uniform(1.0, 200000.0));
    const std::string nest = nesting(rng, depth);
    Corrupt c;
    // No case puts a usable value anywhere, so a load that succeeds must leave the plug-in's state
    // as it was.
    c.changes_nothing = true;
    switch (rng.below(6)) {
        case 0:
            // An unknown key is skipped whatever it holds; a reader may limit how deep it
            // follows, but not below what any real document needs.
            c.blob = blob_of_json("{\"x\":" + nest + ",\"params\":{},\"fields\":{}}");
            // Depths up to 16 count as what any real document needs and must load; deeper nests
            // may be refused.
            c.expect = depth <= 16 ? Corrupt::Expect::Load : Corrupt::Expect::Either;
            c.what = format("an unknown key nested %zu deep", depth);
            break;
        // Cases 1 to 4 keep the default Refuse. They give a parameter value that is not a value
        // object, a kind's value that is not a scalar, a field that is not a string, and a
        // document that is not an object or lacks "params" and "fields".
        case 1:
            c.blob = blob_of_json("{\"params\":{\"depth\":" + nest + "},\"fields\":{}}");
            c.what = format("a parameter whose value is nested %zu deep", depth);
            break;
        case 2:
            c.blob = blob_of_json("{\"params\":{\"depth\":{\"f32\":" + nest + "}},\"fields\":{}}");
            c.what = format("an f32 value nested %zu deep", depth);
            break;
        case 3:
            c.blob = blob_of_json("{\"params\":{},\"fields\":{\"editor\":" + nest + "}}");
            c.what = format("a field value nested %zu deep", depth);
            break;
        case 4:
            c.blob = blob_of_json(nest);
            c.what = format("a document nested %zu deep", depth);
            break;
        default:
            // Nesting inside the editor's string is only text to the outer reader.
            c.blob = blob_of_json("{\"params\":{},\"fields\":{\"editor\":" + json_string(nest) + "}}");
            c.expect = Corrupt::Expect::Load;
            c.what = format("an editor field holding JSON nested %zu deep", depth);
            break;
    }
    return c;
}

namespace {

// A saved document taken apart, for one part of it to be made wrong before it is put
// together again.
struct Document {
    // Parameter ids with their value-object text, in the order they will be written.
    std::vector<std::pair<std::string, std::string>> params;
    // Field keys with their values already quoted.
    std::vector<std::pair<std::string, std::string>> fields;
    // The version exactly as it will appear in the text; when empty, the key is left out.
    std::optional<std::string> version;
    std::optional<std::string> params_text, fields_text;  // in place of the objects
    // Setting either flag removes that key from the document altogether.
    bool drop_params = false, drop_fields = false;
    std::vector<std::pair<std::string, std::string>> extra;  // after the usual keys
    std::string after;                                       // after the document's end
};

// Put together unchanged, the result is a valid state holding the content of own, with its keys
// shuffled.
Document document_of(const StateModel& own) {
    Document d;
    d.params.assign(own.params.begin(), own.params.end());
    for (const auto& [k, v] : own.fields) d.fields.emplace_back(k, json_string(v));
    d.version = json_string(own.version);
    return d;
}

// The parameter's value replaced, as the description names it.
std::string set_param(Document& d, const KnownParam& p, const std::string& value) {
    // Every entry with the id is changed, and the description shows the new value text as written.
    for (auto& [id, v] : d.params)
        if (id == p.id) v = value;
    return "\"" + p.id + "\": " + value;
}

// Half the time under the kind the parameter is saved as, otherwise any kind.
std::string wrong_typed_value(Random& rng, const KnownParam& p) {
    struct Wrong {
        const char* kind;
        const char* value;
    };
    static constexpr Wrong WRONG[] = {
        {"f32", "\"70\""},     {"f32", "true"},        {"f32", "null"},  {"f32", "[1]"},     {"f32", "{}"},
        {"i32", "1.5"},        {"i32", "null"},        {"i32", "false"}, {"i32", "\"4\""},   {"i32", "[4]"},
        {"i32", "4294967296"}, {"i32", "-2147483649"}, {"bool", "0"},    {"bool", "1"},      {"bool", "null"},
        {"bool", "\"true\""},  {"bool", "[]"},         {"string", "1"},  {"string", "null"}, {"string", "[\"1-8\"]"},
        {"string", "{}"},      {"string", "true"},
    };
    Wrong w = WRONG[rng.below(std::size(WRONG))];
    // Each redraw happens only while a coin comes up heads. The first pick is kept half the time;
    // otherwise picks are redrawn until one's kind matches the parameter's saved kind, at most 64
    // times.
    for (std::size_t tries = 0; rng.chance(0.5) && tries < 64 && std::string(w.kind) != p.saved_kind(); ++tries)
        w = WRONG[rng.below(std::size(WRONG))];
    // Every entry pairs a kind with a value that kind cannot hold, so the result is wrong
    // whichever entry is picked.
    return kind_value(w.kind, w.value);
}

std::string unknown_shape(Random& rng) {
    // None of these is an object whose only key is one of the four lowercase kinds. They are bare
    // scalars, an array, an empty object, an unknown or differently capitalised kind, two kinds,
    // or one kind twice.
    static constexpr const char* SHAPES[] = {"1",
                                             "null",
                                             "[]",
                                             "{}",
                                             "\"70.0\"",
                                             "{\"f64\":1}",
                                             "{\"F32\":1.0}",
                                             "{\"f32\":1.0,\"i32\":1}",
                                             "{\"f32\":1.0,\"f32\":1.0}"};
    return SHAPES[rng.below(std::size(SHAPES))];
}

// The document's frame made wrong (a key missing, doubled or of the wrong type, text
// after it), described; or a whole other document, returned as it is.
std::variant<std::string, Corrupt> wrong_frame(Random& rng, Document& d, Spacing& ws) {
    // There are fourteen equally likely cases. Only cases 11 and 12 replace the whole document;
    // the rest mark the Document for put_together.
    switch (rng.below(14)) {
        case 0: d.drop_params = true; return "no \"params\"";
        case 1: d.drop_fields = true; return "no \"fields\"";
        case 2: d.params_text = rng.pick({"[]", "null", "\"\"", "5", "true"}); return "\"params\" " + *d.params_text;
        case 3: d.fields_text = rng.pick({"[]", "null", "\"\"", "5"}); return "\"fields\" " + *d.fields_text;
        case 4:
            // The editor field's value is inserted raw, so each pick is a JSON value that is not a
            // string, including a size written as an object.
            d.fields = {{"editor", rng.pick({"5", "null", "{\"size\":[980,716]}", "true", "[\"x\"]"})}};
            return "a field that is not a string: " + d.fields[0].second;
        case 5: d.version = rng.pick({"2", "null", "{}", "[\"0.2.0\"]", "false"}); return "\"version\" " + *d.version;
        // Extras are appended after the usual keys, so the doubled key always comes second.
        case 6: d.extra = {{"params", "{}"}}; return "\"params\" twice";
        case 7: d.extra = {{"version", "\"0.2.0\""}}; return "\"version\" twice";
        case 8: d.extra = {{"x", "1"}, {"x", "2"}}; return "an unknown key twice";
        case 9: d.extra = {{"fields", "{}"}}; return "\"fields\" twice";
        // This text is appended after the closing brace, so the object itself stays valid and only
        // the trailing text is wrong.
        case 10: d.after = rng.pick({"x", "{}", " 1", ",", "}"}); return "text after the document: " + d.after;
        case 11: {
            const std::string doc = rng.pick({"[]", "null", "1", "\"params\"", "[{\"params\":{},\"fields\":{}}]"});
            return Corrupt{blob_of_json(doc), "a document that is not an object: " + doc};
        }
        case 12: return Corrupt{blob_of_json(""), "an empty document"};
        // The second "params" is a full copy of the first, so the two differ only in appearing
        // twice.
        default: d.extra = {{"params", object_of(d.params, ws)}}; return "a complete state with \"params\" twice";
    }
}

Corrupt put_together(Random& rng, const Document& d, Spacing& ws, std::string what) {
    std::vector<std::pair<std::string, std::string>> top;
    if (d.version) top.emplace_back("version", *d.version);
    if (!d.drop_params) top.emplace_back("params", d.params_text ? *d.params_text : object_of(d.params, ws));
    if (!d.drop_fields) top.emplace_back("fields", d.fields_text ? *d.fields_text : object_of(d.fields, ws));
    // Keys in any order are the same document.
    for (std::size_t i = top.size(); i > 1; --i) std::swap(top[i - 1], top[rng.below(i)]);
    top.insert(top.end(), d.extra.begin(), d.extra.end());
    return Corrupt{blob_of_json(object_of(top, ws) + d.after), std::move(what)};
}

}  // namespace

// Half the time the result is a wrongly typed value, a quarter of the time an unknown value shape,
// and a quarter of the time a broken frame.
Corrupt wrong_type(Random& rng, const StateModel& own, const std::vector<KnownParam>& catalogue) {
    Spacing ws(rng);
    Document d = document_of(own);
    const KnownParam& p = any_param(rng, catalogue);
    std::string what;
    switch (rng.below(4)) {
        case 0:
        case 1: what = "a value of the wrong JSON type, " + set_param(d, p, wrong_typed_value(rng, p)); break;
        case 2: what = "a value that is not one known kind, " + set_param(d, p, unknown_shape(rng)); break;
        default: {
            auto frame = wrong_frame(rng, d, ws);
            // A whole other document from wrong_frame is returned as it is, without the Document's
            // content.
            if (auto* whole = std::get_if<Corrupt>(&frame)) return std::move(*whole);
            what = std::get<std::string>(std::move(frame));
        }
    }
    return put_together(rng, d, ws, std::move(what));
}

// --- valid states ----------------------------------------------------------------------------

namespace {

// A parameter's value as a state holds it, and what the plug-in must save after loading
// it; none when the value before must stay.
struct WrittenValue {
    // The value-object text written into the state.
    std::string value;
    // The value object the plug-in must save afterwards. When this is empty, the value is ignored
    // and the one from before stays.
    std::optional<std::string> saved;
};

WrittenValue float_value(Random& rng, const KnownParam& p, double form) {
    // For 15% of draws (form 0.85 and above) the value is written under a kind the parameter is
    // not saved as, so it is expected to be ignored.
    if (form >= 0.85)
        return {rng.pick({kind_value("i32", "50"), kind_value("bool", "true"), kind_value("string", "\"70\"")}), {}};
    // Sixty percent of values fall in range. The rest are edge values: the bounds, one past each
    // bound, huge magnitudes, negative zero, the smallest denormal and the largest float.
    float f = rng.chance(0.6) ? static_cast<float>(rng.uniform(p.min, p.max))
                              : rng.pick({p.min, p.max, p.min - 1.0f, p.max + 1.0f, 1e30f, -1e30f, -0.0f,
                                          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()});
    // Negative zero is never written in integer form because printing it as an integer drops the
    // sign, and the 1e7 bound keeps the cast to long well within range.
    std::string text = f32_text(f);
    // Integers may come without a fraction; the reader takes them as floats.
    if (f == std::trunc(f) && std::fabs(f) < 1e7f && !(f == 0.0f && std::signbit(f)) && rng.chance(0.3))
        text = std::to_string(static_cast<long>(f));
    // The expected save is the value clamped into the parameter's range, in the writer's spelling.
    // With a range of 0 to 100, a written 101 must come back as {"f32":100.0}.
    return {kind_value("f32", text), kind_value("f32", f32_text(std::clamp(f, p.min, p.max)))};
}

WrittenValue integer_value(Random& rng, const KnownParam& p, double form) {
    if (form >= 0.85)
        return {rng.pick({kind_value("f32", "4.0"), kind_value("bool", "false"), kind_value("string", "\"4\"")}), {}};
    // Mostly small values, otherwise the int32 extremes or zero.
    const std::int64_t i =
        rng.chance(0.8) ? rng.between(-100, 200) : rng.pick<std::int64_t>({-2147483648LL, 2147483647LL, 0});
    // The expectation clamps through float and then rounds, so with a range of 1 to 8 a written -3
    // becomes 1 and 200 becomes 8.
    const float plain = std::round(std::clamp(static_cast<float>(i), p.min, p.max));
    return {kind_value("i32", std::to_string(i)), kind_value("i32", std::to_string(static_cast<std::int32_t>(plain)))};
}

WrittenValue switch_value(Random& rng, double form) {
    if (form >= 0.85)
        return {rng.pick({kind_value("f32", "1.0"), kind_value("i32", "1"), kind_value("string", "\"On\"")}), {}};
    const std::string value = kind_value("bool", rng.chance(0.5) ? "true" : "false");
    // A valid switch value is saved back unchanged.
    return {value, value};
}

// A display name, or an id in other letters, matches no variant.
std::string unknown_variant(Random& rng, const KnownParam& p) {
    // A display name is used as it is unless it equals an id, in which case it is upper-cased in
    // ASCII; a picked id is always upper-cased.
    std::string id = rng.chance(0.5) ? p.variant_names[rng.below(p.variant_names.size())]
                                     : p.variant_ids[rng.below(p.variant_ids.size())];
    if (std::find(p.variant_ids.begin(), p.variant_ids.end(), id) != p.variant_ids.end()) {
        std::transform(id.begin(), id.end(), id.begin(),
                       [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    }
    // If the text still matches an id, for instance one with no lowercase letters, it is cleared.
    if (std::find(p.variant_ids.begin(), p.variant_ids.end(), id) != p.variant_ids.end()) id = "";
    return id;
}

WrittenValue choice_value(Random& rng, const KnownParam& p, double form) {
    const auto n = static_cast<std::int64_t>(p.variant_ids.size());
    // One draw of form picks the case: below 0.5 a known id, 0.5 to 0.65 an unknown id, 0.65 to
    // 0.9 a numeric index, and above that another kind. Only known ids and indices produce an
    // expected save.
    if (form < 0.5) {
        const std::string value = kind_value("string", json_string(p.variant_ids[rng.below(p.variant_ids.size())]));
        return {value, value};
    }
    if (form < 0.65) return {kind_value("string", json_string(unknown_variant(rng, p))), {}};
    if (form < 0.9) {
        const std::int64_t index = rng.between(-3, n + 2);
        // The index is clamped to the parameter's min and max and rounded, so the lookup depends
        // on that range lying within the variant list. With four variants and a range of 0 to 3,
        // index 6 saves the fourth id and -3 saves the first.
        const auto plain = static_cast<std::size_t>(std::round(std::clamp(static_cast<float>(index), p.min, p.max)));
        return {kind_value("i32", std::to_string(index)), kind_value("string", json_string(p.variant_ids[plain]))};
    }
    return {rng.pick({kind_value("f32", "1.0"), kind_value("bool", "true")}), {}};
}

WrittenValue written_value(Random& rng, const KnownParam& p) {
    // form is drawn once, so each kind's thresholds split the same unit interval.
    const double form = rng.unit();
    switch (p.kind) {
        case plugfw::ParamKind::Float: return float_value(rng, p, form);
        case plugfw::ParamKind::Integer: return integer_value(rng, p, form);
        case plugfw::ParamKind::Switch: return switch_value(rng, form);
        case plugfw::ParamKind::Choice: return choice_value(rng, p, form);
    }
    // Reached only when p.kind matches none of the four cases; the result is an empty value.
    return {};
}

// The editor's field as a state may hold it: none, a size, junk, or a field this version
// does not know.
std::vector<std::pair<std::string, std::string>> variant_fields(Random& rng, Variant& v,
                                                                const std::function<void(const std::string&)>& note) {
    std::vector<std::pair<std::string, std::string>> fields;
    switch (rng.below(4)) {
        case 0: break;
        case 1: {
            // A valid size, 0 to 100000 on each side, is the only case that changes the expected
            // editor field; junk and unknown fields leave the field from before.
            const std::string editor = editor_text(rng.below(100001), rng.below(100001));
            fields.emplace_back("editor", json_string(editor));
            v.expected.fields["editor"] = editor;
            note("editor " + editor);
            break;
        }
        case 2: {
            // Each junk text fails is_editor_text: it is not the size layout, holds one number, is
            // empty, or holds a negative number.
            const std::string junk = rng.pick({"junk", "{}", "{\"size\":[1]}", "", "{\"size\":[-1,2]}"});
            fields.emplace_back("editor", json_string(junk));
            note("editor junk " + junk);
            break;
        }
        default:
            fields.emplace_back("other", json_string("x"));
            note("an unknown field");
            break;
    }
    return fields;
}

}  // namespace

Variant variant(Random& rng, const StateModel& before, const std::vector<KnownParam>& catalogue) {
    Spacing ws(rng);
    Variant v;
    // Anything not loaded keeps its value from before, including the version, which the version
    // written into the blob never changes.
    v.expected = before;
    std::vector<std::pair<std::string, std::string>> params;
    std::string what;
    const auto note = [&](const std::string& line) { what += (what.empty() ? "" : ", ") + line; };

    for (const KnownParam& p : catalogue) {
        // Each parameter is written with probability 0.4, so most states hold only some of them.
        if (!rng.chance(0.4)) continue;
        const WrittenValue written = written_value(rng, p);
        params.emplace_back(p.id, written.value);
        if (written.saved) v.expected.params[p.id] = *written.saved;
        note(p.id + " " + written.value);
    }
    // Parameters this version does not have are passed over.
    for (std::size_t i = rng.below(3); i > 0; --i) {
        // The suffix counts down from the drawn count, so two unknown ids never collide, and
        // several prefixes differ from plausible ids only in case or by a trailing space.
        const std::string id = format("%s%zu", rng.pick({"Depth", "low-cut", "depth ", "x", "bypass_", "\xc3\xa9"}), i);
        params.emplace_back(id, kind_value("f32", "1.0"));
        note(id + " (unknown)");
    }
    // Parameters are shuffled so that known and unknown ones interleave in any order.
    for (std::size_t i = params.size(); i > 1; --i) std::swap(params[i - 1], params[rng.below(i)]);
    const auto fields = variant_fields(rng, v, note);

    std::vector<std::pair<std::string, std::string>> top;
    // The version key is left out 30% of the time; otherwise it may name any version, and it never
    // affects the expected state.
    if (rng.chance(0.7)) top.emplace_back("version", json_string(rng.pick({"0.2.0", "9.9.9", "", "0.1"})));
    top.emplace_back("params", object_of(params, ws));
    top.emplace_back("fields", object_of(fields, ws));
    if (rng.chance(0.3)) {
        // Extra key names differ from the real ones by case or by a suffix, and their values must
        // be skipped, even one shaped like params.
        top.emplace_back(
            rng.pick({"extra", "Params", "params2"}),
            rng.pick({"1", "[1,{\"a\":null}]", "{\"params\":{\"depth\":{\"f32\":\"no\"}}}", "null", "\"s\""}));
        note("an unknown top-level key");
    }
    // The top-level keys are shuffled the same way as the parameters.
    for (std::size_t i = top.size(); i > 1; --i) std::swap(top[i - 1], top[rng.below(i)]);
    v.blob = blob_of_json(object_of(top, ws));
    // what lists every written value in the order noted, or "no values" when nothing was noted.
    v.what = what.empty() ? "no values" : what;
    return v;
}

}  // namespace soak
