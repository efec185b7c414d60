#include "state_blobs.hpp"

#include "report.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace soak {
namespace {

using nlohmann::json;

// Reads the saved-state shape from parser events, keeping the text of every number as
// written: a float's digits are the writer's business and must survive exactly.
class SavedReader {
public:
    StateModel model;

    bool null() { return false; }
    bool boolean(bool v) { return scalar(v ? "true" : "false"); }
    bool number_integer(json::number_integer_t v) { return scalar(std::to_string(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(std::to_string(v)); }
    bool number_float(json::number_float_t, const std::string& text) { return scalar(text); }
    bool binary(json::binary_t&) { return false; }
    bool start_array(std::size_t) { return false; }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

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
    enum class At { Document, Top, TopValue, Params, ParamValue, Kind, KindValue, KindEnd, Fields, FieldValue, Done };

    bool scalar(const std::string& text) {
        if (at_ != At::KindValue) return false;
        model.params.emplace(key_, "{" + json_string(kind_) + ":" + text + "}");
        at_ = At::KindEnd;
        return true;
    }

    At at_ = At::Document;
    std::string top_key_;
    std::string key_;
    std::string kind_;
};

// The raw value inside a {"kind":value} text, when the kind is the one expected.
std::optional<std::string> value_of(const std::string& object, const char* kind) {
    const std::string head = std::string("{\"") + kind + "\":";
    if (!object.starts_with(head) || !object.ends_with("}")) return std::nullopt;
    return object.substr(head.size(), object.size() - head.size() - 1);
}

std::string editor_text(std::uint64_t width, std::uint64_t height) {
    return "{\"size\":[" + std::to_string(width) + "," + std::to_string(height) + "]}";
}

bool is_editor_text(const std::string& text) {
    // {"size":[w,h]} with two unsigned 32-bit numbers, as the plug-in writes it.
    if (!text.starts_with("{\"size\":[") || !text.ends_with("]}")) return false;
    const std::string inner = text.substr(9, text.size() - 11);
    const auto comma = inner.find(',');
    if (comma == std::string::npos) return false;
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
    explicit Spacing(Random& rng) : on_(rng.chance(0.2)), rng_(rng) {}
    std::string operator()() { return on_ ? std::string(rng_.pick({"", " ", "\n", "\t ", "  \r\n"})) : std::string(); }

private:
    bool on_;
    Random& rng_;
};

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

std::string json_string(const std::string& text) {
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string f32_text(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

Blob blob_of_json(const std::string& json_text, std::uint64_t claimed) {
    Blob out(8 + json_text.size());
    for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
    std::copy(json_text.begin(), json_text.end(), out.begin() + 8);
    return out;
}

Blob blob_of_json(const std::string& json_text) { return blob_of_json(json_text, json_text.size()); }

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
    if (blob.size() < 8) return std::nullopt;
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= std::uint64_t{blob[static_cast<std::size_t>(i)]} << (8 * i);
    if (length != blob.size() - 8) return std::nullopt;
    SavedReader reader;
    try {
        if (!json::sax_parse(blob.begin() + 8, blob.end(), &reader) || !reader.complete()) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return reader.model;
}

std::string check_saved(const StateModel& m, const std::vector<KnownParam>& catalogue) {
    if (m.params.size() != catalogue.size())
        return format("it holds %zu parameters, not %zu", m.params.size(), catalogue.size());
    for (const KnownParam& p : catalogue) {
        const auto found = m.params.find(p.id);
        if (found == m.params.end()) return "\"" + p.id + "\" is missing";
        const auto raw = value_of(found->second, p.saved_kind());
        if (!raw) return "\"" + p.id + "\" is saved as " + found->second;
        const std::string& v = *raw;
        bool fits = false;
        switch (p.kind) {
            case clapfw::ParamKind::Float: {
                float f = 0.0f;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f);
                fits = ec == std::errc{} && end == v.data() + v.size() && f >= p.min && f <= p.max && v == f32_text(f);
                break;
            }
            case clapfw::ParamKind::Integer: {
                std::int32_t i = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
                fits = ec == std::errc{} && end == v.data() + v.size() && i >= p.min && i <= p.max;
                break;
            }
            case clapfw::ParamKind::Switch: fits = v == "true" || v == "false"; break;
            case clapfw::ParamKind::Choice:
                for (const auto& id : p.variant_ids) fits = fits || v == json_string(id);
                break;
        }
        if (!fits) return "\"" + p.id + "\" is saved as " + found->second + ", which is not a value it can hold";
    }
    if (m.fields.size() != 1 || !m.fields.contains("editor") || !is_editor_text(m.fields.at("editor")))
        return "its fields are not one editor size";
    return {};
}

std::string describe_difference(const StateModel& expected, const StateModel& actual) {
    std::string out;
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
    return out.empty() ? "no difference in content (the bytes differ)" : out;
}

// --- corrupt blobs -----------------------------------------------------------------------

Corrupt truncated(Random& rng, const Blob& own) {
    Corrupt c;
    const auto keep = static_cast<std::size_t>(
        rng.chance(0.9) ? rng.between(8, static_cast<std::int64_t>(own.size()) - 1) : rng.below(8));
    c.blob.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(keep));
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
    Corrupt c{own, "", Corrupt::Expect::Either};
    const std::size_t flips = 1 + rng.below(8);
    std::string where;
    for (std::size_t i = 0; i < flips; ++i) {
        const std::size_t at = rng.chance(0.15) ? rng.below(8) : rng.below(own.size());
        const auto bit = static_cast<unsigned>(rng.below(8));
        c.blob[at] ^= static_cast<std::uint8_t>(1u << bit);
        where += format("%s%zu.%u", where.empty() ? "" : " ", at, bit);
    }
    c.what = "the saved blob with bits flipped at byte.bit " + where;
    return c;
}

Corrupt random_blob(Random& rng) {
    Corrupt c{{}, "", Corrupt::Expect::Either};
    if (rng.chance(0.4)) {
        c.blob.resize(rng.below(65));
        for (auto& b : c.blob) b = static_cast<std::uint8_t>(rng.next());
        c.what = format("%zu random bytes", c.blob.size());
        return c;
    }
    static constexpr const char* TOKENS[] = {
        "{",          "}",           "[",       "]",       ":",        ",",          "\"params\"",
        "\"fields\"", "\"version\"", "\"f32\"", "\"i32\"", "\"bool\"", "\"string\"", "\"depth\"",
        "\"rate\"",   "1.5",         "-3",      "1e39",    "true",     "null",       "\"x\"",
        "\"1-8\"",    " ",           "\"",      "\\",      "\xff",     "0"};
    std::string text;
    const std::size_t n = rng.below(80);
    for (std::size_t i = 0; i < n; ++i) text += TOKENS[rng.below(std::size(TOKENS))];
    c.blob = blob_of_json(text);
    c.what = "JSON-like text: " + text;
    return c;
}

Corrupt nested(Random& rng) {
    const auto depth = static_cast<std::size_t>(rng.log_uniform(1.0, 200000.0));
    const std::string nest = nesting(rng, depth);
    Corrupt c;
    c.changes_nothing = true;
    switch (rng.below(6)) {
        case 0:
            // An unknown key is skipped whatever it holds; a reader may limit how deep it
            // follows, but not below what any real document needs.
            c.blob = blob_of_json("{\"x\":" + nest + ",\"params\":{},\"fields\":{}}");
            c.expect = depth <= 16 ? Corrupt::Expect::Load : Corrupt::Expect::Either;
            c.what = format("an unknown key nested %zu deep", depth);
            break;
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

Corrupt wrong_type(Random& rng, const StateModel& own, const std::vector<KnownParam>& catalogue) {
    Spacing ws(rng);
    std::vector<std::pair<std::string, std::string>> params(own.params.begin(), own.params.end());
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [k, v] : own.fields) fields.emplace_back(k, json_string(v));
    std::optional<std::string> version = json_string(own.version);
    std::optional<std::string> params_text, fields_text;
    bool drop_params = false, drop_fields = false;
    std::vector<std::pair<std::string, std::string>> extra;
    std::string after;
    std::string what;

    const KnownParam& p = any_param(rng, catalogue);
    auto set_param = [&](const std::string& value) {
        for (auto& [id, v] : params)
            if (id == p.id) v = value;
        return "\"" + p.id + "\": " + value;
    };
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
    static constexpr const char* SHAPES[] = {"1",
                                             "null",
                                             "[]",
                                             "{}",
                                             "\"70.0\"",
                                             "{\"f64\":1}",
                                             "{\"F32\":1.0}",
                                             "{\"f32\":1.0,\"i32\":1}",
                                             "{\"f32\":1.0,\"f32\":1.0}"};
    switch (rng.below(4)) {
        case 0:
        case 1: {
            // Half the time under the kind the parameter is saved as, otherwise any kind.
            Wrong w = WRONG[rng.below(std::size(WRONG))];
            for (std::size_t tries = 0; rng.chance(0.5) && tries < 64 && std::string(w.kind) != p.saved_kind(); ++tries)
                w = WRONG[rng.below(std::size(WRONG))];
            what = "a value of the wrong JSON type, " + set_param(kind_value(w.kind, w.value));
            break;
        }
        case 2: what = "a value that is not one known kind, " + set_param(SHAPES[rng.below(std::size(SHAPES))]); break;
        default:
            switch (rng.below(14)) {
                case 0:
                    drop_params = true;
                    what = "no \"params\"";
                    break;
                case 1:
                    drop_fields = true;
                    what = "no \"fields\"";
                    break;
                case 2:
                    params_text = rng.pick({"[]", "null", "\"\"", "5", "true"});
                    what = "\"params\" " + *params_text;
                    break;
                case 3:
                    fields_text = rng.pick({"[]", "null", "\"\"", "5"});
                    what = "\"fields\" " + *fields_text;
                    break;
                case 4:
                    fields = {{"editor", rng.pick({"5", "null", "{\"size\":[980,716]}", "true", "[\"x\"]"})}};
                    what = "a field that is not a string: " + fields[0].second;
                    break;
                case 5:
                    version = rng.pick({"2", "null", "{}", "[\"0.2.0\"]", "false"});
                    what = "\"version\" " + *version;
                    break;
                case 6:
                    extra = {{"params", "{}"}};
                    what = "\"params\" twice";
                    break;
                case 7:
                    extra = {{"version", "\"0.2.0\""}};
                    what = "\"version\" twice";
                    break;
                case 8:
                    extra = {{"x", "1"}, {"x", "2"}};
                    what = "an unknown key twice";
                    break;
                case 9:
                    extra = {{"fields", "{}"}};
                    what = "\"fields\" twice";
                    break;
                case 10:
                    after = rng.pick({"x", "{}", " 1", ",", "}"});
                    what = "text after the document: " + after;
                    break;
                case 11: {
                    const std::string doc =
                        rng.pick({"[]", "null", "1", "\"params\"", "[{\"params\":{},\"fields\":{}}]"});
                    return Corrupt{blob_of_json(doc), "a document that is not an object: " + doc};
                }
                case 12: return Corrupt{blob_of_json(""), "an empty document"};
                default:
                    extra = {{"params", object_of(params, ws)}};
                    what = "a complete state with \"params\" twice";
                    break;
            }
    }
    std::vector<std::pair<std::string, std::string>> top;
    if (version) top.emplace_back("version", *version);
    if (!drop_params) top.emplace_back("params", params_text ? *params_text : object_of(params, ws));
    if (!drop_fields) top.emplace_back("fields", fields_text ? *fields_text : object_of(fields, ws));
    // Keys in any order are the same document.
    for (std::size_t i = top.size(); i > 1; --i) std::swap(top[i - 1], top[rng.below(i)]);
    top.insert(top.end(), extra.begin(), extra.end());
    return Corrupt{blob_of_json(object_of(top, ws) + after), what};
}

// --- valid states ----------------------------------------------------------------------------

Variant variant(Random& rng, const StateModel& before, const std::vector<KnownParam>& catalogue) {
    Spacing ws(rng);
    Variant v;
    v.expected = before;
    std::vector<std::pair<std::string, std::string>> params;
    std::string what;
    auto note = [&](const std::string& line) { what += (what.empty() ? "" : ", ") + line; };

    for (const KnownParam& p : catalogue) {
        if (!rng.chance(0.4)) continue;
        std::string value;                 // the value object written into the state
        std::optional<std::string> saved;  // what the plug-in must save afterwards; none: unchanged
        const double form = rng.unit();
        switch (p.kind) {
            case clapfw::ParamKind::Float: {
                if (form < 0.85) {
                    float f =
                        rng.chance(0.6)
                            ? static_cast<float>(rng.uniform(p.min, p.max))
                            : rng.pick({p.min, p.max, p.min - 1.0f, p.max + 1.0f, 1e30f, -1e30f, -0.0f,
                                        std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()});
                    std::string text = f32_text(f);
                    // Integers may come without a fraction; the reader takes them as floats.
                    if (f == std::trunc(f) && std::fabs(f) < 1e7f && !(f == 0.0f && std::signbit(f)) && rng.chance(0.3))
                        text = std::to_string(static_cast<long>(f));
                    value = kind_value("f32", text);
                    saved = kind_value("f32", f32_text(std::clamp(f, p.min, p.max)));
                } else {
                    value =
                        rng.pick({kind_value("i32", "50"), kind_value("bool", "true"), kind_value("string", "\"70\"")});
                }
                break;
            }
            case clapfw::ParamKind::Integer: {
                if (form < 0.85) {
                    const std::int64_t i = rng.chance(0.8) ? rng.between(-100, 200)
                                                           : rng.pick<std::int64_t>({-2147483648LL, 2147483647LL, 0});
                    value = kind_value("i32", std::to_string(i));
                    const float plain = std::round(std::clamp(static_cast<float>(i), p.min, p.max));
                    saved = kind_value("i32", std::to_string(static_cast<std::int32_t>(plain)));
                } else {
                    value = rng.pick(
                        {kind_value("f32", "4.0"), kind_value("bool", "false"), kind_value("string", "\"4\"")});
                }
                break;
            }
            case clapfw::ParamKind::Switch: {
                if (form < 0.85) {
                    const bool on = rng.chance(0.5);
                    value = kind_value("bool", on ? "true" : "false");
                    saved = value;
                } else {
                    value =
                        rng.pick({kind_value("f32", "1.0"), kind_value("i32", "1"), kind_value("string", "\"On\"")});
                }
                break;
            }
            case clapfw::ParamKind::Choice: {
                const auto n = static_cast<std::int64_t>(p.variant_ids.size());
                if (form < 0.5) {
                    const std::string& id = p.variant_ids[rng.below(p.variant_ids.size())];
                    value = kind_value("string", json_string(id));
                    saved = value;
                } else if (form < 0.65) {
                    // A display name, or an id in other letters, matches no variant.
                    std::string id = rng.chance(0.5) ? p.variant_names[rng.below(p.variant_names.size())]
                                                     : p.variant_ids[rng.below(p.variant_ids.size())];
                    if (std::find(p.variant_ids.begin(), p.variant_ids.end(), id) != p.variant_ids.end()) {
                        std::transform(id.begin(), id.end(), id.begin(),
                                       [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
                    }
                    if (std::find(p.variant_ids.begin(), p.variant_ids.end(), id) != p.variant_ids.end()) id = "";
                    value = kind_value("string", json_string(id));
                } else if (form < 0.9) {
                    const std::int64_t index = rng.between(-3, n + 2);
                    value = kind_value("i32", std::to_string(index));
                    const auto plain =
                        static_cast<std::size_t>(std::round(std::clamp(static_cast<float>(index), p.min, p.max)));
                    saved = kind_value("string", json_string(p.variant_ids[plain]));
                } else {
                    value = rng.pick({kind_value("f32", "1.0"), kind_value("bool", "true")});
                }
                break;
            }
        }
        params.emplace_back(p.id, value);
        if (saved) v.expected.params[p.id] = *saved;
        note(p.id + " " + value);
    }
    // Parameters this version does not have are passed over.
    for (std::size_t i = rng.below(3); i > 0; --i) {
        const std::string id = format("%s%zu", rng.pick({"Depth", "low-cut", "depth ", "x", "bypass_", "\xc3\xa9"}), i);
        params.emplace_back(id, kind_value("f32", "1.0"));
        note(id + " (unknown)");
    }
    for (std::size_t i = params.size(); i > 1; --i) std::swap(params[i - 1], params[rng.below(i)]);

    std::vector<std::pair<std::string, std::string>> fields;
    switch (rng.below(4)) {
        case 0: break;
        case 1: {
            const std::string editor = editor_text(rng.below(100001), rng.below(100001));
            fields.emplace_back("editor", json_string(editor));
            v.expected.fields["editor"] = editor;
            note("editor " + editor);
            break;
        }
        case 2: {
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

    std::vector<std::pair<std::string, std::string>> top;
    if (rng.chance(0.7)) top.emplace_back("version", json_string(rng.pick({"0.2.0", "9.9.9", "", "0.1"})));
    top.emplace_back("params", object_of(params, ws));
    top.emplace_back("fields", object_of(fields, ws));
    if (rng.chance(0.3)) {
        top.emplace_back(
            rng.pick({"extra", "Params", "params2"}),
            rng.pick({"1", "[1,{\"a\":null}]", "{\"params\":{\"depth\":{\"f32\":\"no\"}}}", "null", "\"s\""}));
        note("an unknown top-level key");
    }
    for (std::size_t i = top.size(); i > 1; --i) std::swap(top[i - 1], top[rng.below(i)]);
    v.blob = blob_of_json(object_of(top, ws));
    v.what = what.empty() ? "no values" : what;
    return v;
}

}  // namespace soak
