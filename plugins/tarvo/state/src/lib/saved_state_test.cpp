/*
 * Tests for the saved-state codec. They check the exact encoder output for the default state,
 * escaping and id order. They check the text format_f32 gives for floats and round trips of seeded
 * random states. Tables of accepted and refused documents fix the exact error code each refusal
 * must produce. Small helpers build one-parameter states and documents, check JSON float syntax,
 * and compute the shortest scientific form as an independent yardstick.
 */
#include <tarvo/state/saved_state.hpp>

#include <tarvo/state/testing/state_test_support.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace tarvo::state {
namespace {

using testing::DEFAULT_JSON;
using testing::DEFAULT_PREFIX;
using testing::same_state_as;

using limits = std::numeric_limits<float>;
using namespace std::string_literals;

// Builds a state with an empty version, no fields and one parameter, to compare decoded
// one-parameter documents against.
SavedState only_param(std::string id, SavedValue value) {
    SavedState state{.version = {}, .params = {}, .fields = {}};
    state.params.emplace(std::move(id), std::move(value));
    return state;
}

// A JSON document around one parameter value, for the tables below.
std::string with_value(std::string_view value) {
    // For example, with_value("1") gives {"params":{"p":1},"fields":{}}, so each table entry
    // decides only what sits under id "p".
    return R"({"params":{"p":)" + std::string(value) + R"(},"fields":{}})";
}

TEST(SavedStateEncode, DefaultStateIsTheExactBlob) {
    // The default state must encode to DEFAULT_JSON byte for byte, both alone and after
    // DEFAULT_PREFIX in what write_blob hands to its callback.
    const SavedState state = testing::default_plugin_state();
    EXPECT_EQ(encode_json(state), DEFAULT_JSON);

    std::string blob;
    // The callback appends each chunk and reports all of its bytes as written.
    ASSERT_TRUE(write_blob(state, [&blob](const void* data, std::uint64_t size) -> std::int64_t {
        blob.append(static_cast<const char*>(data), size);
        return static_cast<std::int64_t>(size);
    }));
    EXPECT_EQ(blob, std::string(DEFAULT_PREFIX) + std::string(DEFAULT_JSON));
}

TEST(SavedStateEncode, FloatsAreShortestWithAFractionOrExponent) {
    struct Case {
        float value;
        std::string_view text;
    };
    // Whole numbers gain ".0", while very small or large magnitudes keep the exponent form.
    // 123456789.0f prints as 123456792.0, the float it rounds to, and every non-finite value
    // prints as null.
    const Case cases[] = {
        {70.0f, "70.0"},
        {-48.0f, "-48.0"},
        {0.5f, "0.5"},
        {100.0f, "100.0"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {1e-5f, "1e-05"},
        {1e-10f, "1e-10"},
        {1e7f, "1e+07"},
        {1e10f, "1e+10"},
        {16777216.0f, "16777216.0"},
        {123456789.0f, "123456792.0"},
        {limits::max(), "3.4028235e+38"},
        {limits::lowest(), "-3.4028235e+38"},
        {limits::min(), "1.1754944e-38"},
        {limits::denorm_min(), "1e-45"},
        {limits::quiet_NaN(), "null"},
        {-limits::quiet_NaN(), "null"},
        {limits::infinity(), "null"},
        {-limits::infinity(), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_f32(c.value), c.text) << "bits " << std::bit_cast<std::uint32_t>(c.value);
}

// A JSON number with a fraction or exponent: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_float_text(std::string_view t) {
    std::size_t i = 0;
    // Consumes a run of decimal digits starting at i and returns how many there were.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - start;
    };
    if (i < t.size() && t[i] == '-') ++i;
    const std::size_t start = i;
    const std::size_t whole = digits();
    // Text with no integer part, or with a leading zero before more digits as in "01.5", is not a
    // JSON number.
    if (whole == 0 || (whole > 1 && t[start] == '0')) return false;
    bool fraction_or_exponent = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0) return false;
        fraction_or_exponent = true;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
        fraction_or_exponent = true;
    }
    // An integer such as "70" is a valid JSON number but fails here, because the text must carry a
    // fraction or exponent.
    return i == t.size() && fraction_or_exponent;
}

// Independent of to_chars, this tries %.*e precisions 0, 1, 2 and so on until strtof reads the
// value back. For example, 0.1f prints as "1e-01" at precision 0 and reads back, so that is its
// form.
std::string shortest_scientific(float value) {
    char buffer[32];
    for (int precision = 0;; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*e", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) break;
    }
    // printf keeps zeros that a shortest form drops: "1.0e+10" is "1e+10".
    std::string text(buffer);
    const auto e = text.find('e');
    auto digits_end = e;
    while (text[digits_end - 1] == '0') --digits_end;
    if (text[digits_end - 1] == '.') --digits_end;
    return text.substr(0, digits_end) + text.substr(e);
}

TEST(SavedStateEncode, EveryFiniteFloatTextReadsBackBitIdentical) {
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const float value = testing::random_finite_float(rng);
        const std::string text = format_f32(value);
        // format_f32 output must be JSON number syntax with a fraction or exponent, e.g. "70.0"
        // and not "70".
        ASSERT_TRUE(is_json_float_text(text)) << text;
        // strtof is an independent reader: the codec itself uses from_chars.
        const float back = std::strtof(text.c_str(), nullptr);
        // Bits are compared rather than values, so -0.0 read back as 0.0 would fail.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(value)) << text;
        // Never longer than the scientific form with the fewest digits that
        // still reads back; the ".0" a whole number gets is not part of that.
        const std::string_view bare = text.ends_with(".0") ? std::string_view(text).substr(0, text.size() - 2) : text;
        // For example, 70.0f prints "70.0"; without its ".0" that is 2 characters, against 5 for
        // "7e+01".
        ASSERT_LE(bare.size(), shortest_scientific(value).size()) << text;
    }
}

TEST(SavedStateEncode, StringsAreEscapedAndIdsSortedByByte) {
    struct Case {
        const char* what;
        SavedState state;
        std::string_view json;
    };
    SavedState escapes{.version = "v\"1\\", .params = {}, .fields = {}};
    escapes.params.emplace("a\nb", std::string("q\"\\/\t\x01\x7f\xc3\xa9\xe2\x80\xa8"));
    escapes.fields.emplace("k\x1f", "{\"size\":[1,2]}");

    SavedState order{.version = {}, .params = {}, .fields = {}};
    // Six ids inserted out of order, the empty id and a high-byte id among them, to pin the order
    // the encoder writes them in.
    for (const char* id : {"\xc3\xa9", "b", "a", "B", "", "aa"}) order.params.emplace(id, true);

    const Case cases[] = {
        {"escapes", escapes,
         R"({"version":"v\"1\\","params":{"a\nb":{"string":"q\"\\/\t\u0001)"
         "\x7f\xc3\xa9\xe2\x80\xa8"
         R"("}},"fields":{"k\u001f":"{\"size\":[1,2]}"}})"},
        // Bytes above 0x7F sort last: a signed-char order would put them first.
        {"order", order,
         R"({"version":"","params":{"":{"bool":true},"B":{"bool":true},"a":{"bool":true},"aa":{"bool":true},)"
         R"("b":{"bool":true},")"
         "\xc3\xa9"
         R"(":{"bool":true}},"fields":{}})"},
        {"empty", SavedState{.version = {}, .params = {}, .fields = {}}, R"({"version":"","params":{},"fields":{}})"},
        {"i32 extremes",
         [] {
             // int32 min and max print in full, and a NaN f32 prints as null.
             SavedState s{.version = "0.2.0", .params = {}, .fields = {}};
             s.params.emplace("max", std::numeric_limits<std::int32_t>::max());
             s.params.emplace("min", std::numeric_limits<std::int32_t>::min());
             s.params.emplace("nan", limits::quiet_NaN());
             return s;
         }(),
         R"({"version":"0.2.0","params":{"max":{"i32":2147483647},"min":{"i32":-2147483648},"nan":{"f32":null}},"fields":{}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_json(c.state), c.json) << c.what;
}

TEST(SavedStateEncode, InvalidUtf8IsReplacedSoTheTextStillDecodes) {
    // The invalid bytes in the id and value come out replaced. The text then decodes, where raw
    // invalid UTF-8 is refused as MALFORMED (see the overlong case in RejectedTexts).
    const SavedState state = only_param("bad\xff", std::string("x\xc0\xafy"));
    const std::string json = encode_json(state);
    EXPECT_EQ(json,
              "{\"version\":\"\",\"params\":{\"bad\xef\xbf\xbd\":{\"string\":\"x\xef\xbf\xbd\xef\xbf\xbdy\"}},"
              "\"fields\":{}}");
    EXPECT_TRUE(decode_json(json).has_value());
}

TEST(SavedStateRoundTrip, RandomStatesComeBackBitIdentical) {
    // A fixed seed makes the 2000 random states the same on each run.
    std::mt19937 rng(2024);
    for (int i = 0; i < 2000; ++i) {
        const SavedState state = testing::random_state(rng);
        const std::string json = encode_json(state);
        const auto decoded = decode_json(json);
        ASSERT_TRUE(decoded.has_value()) << decoded.error() << "\n" << json;
        ASSERT_TRUE(same_state_as(*decoded, state));
        // Re-encoding the decoded state must reproduce the text exactly, so a state has one
        // spelling.
        ASSERT_EQ(encode_json(*decoded), json);
    }
}

// The writer spells a non-finite float as null, JSON having no other way; a parameter
// never holds one, so a state that says null is refused rather than read as NaN.
TEST(SavedStateRoundTrip, NonFiniteFloatsAreWrittenAsNullWhichNoStateMayHold) {
    for (const float value : {limits::quiet_NaN(), limits::infinity(), -limits::infinity(), limits::signaling_NaN()}) {
        const std::string json = encode_json(only_param("p", value));
        // The null sits wrapped in its kind object, so the text is valid JSON yet holds no float.
        EXPECT_NE(json.find(R"({"f32":null})"), std::string::npos) << json;
        const auto decoded = decode_json(json);
        ASSERT_FALSE(decoded.has_value()) << value;
        // The null reaches the reader at KindValue, where unwanted_scalar answers WRONG_TYPE.
        EXPECT_EQ(decoded.error(), error::WRONG_TYPE) << value;
    }
}

TEST(SavedStateDecode, AcceptedTexts) {
    struct Case {
        const char* what;
        std::string text;
        SavedState expected;
    };
    SavedState versioned{.version = "9.9.9", .params = {}, .fields = {}};
    SavedState with_editor{.version = {}, .params = {}, .fields = {{"editor", "{\"size\":[1,2]}"}}};
    SavedState kinds{.version = {}, .params = {}, .fields = {}};
    // One parameter of each kind; in the every-kind case below their ids arrive in reverse order,
    // and decoding must not care.
    kinds.params = {{"a", 1.5f}, {"b", std::int32_t{-3}}, {"c", true}, {"d", std::string("x")}};
    const SavedState no_params_or_fields{.version = {}, .params = {}, .fields = {}};

    // Version may be absent, and top-level keys may come in any order. Unknown keys are skipped
    // whatever they hold, repeated inner keys included. An f32 may be written as an integer or
    // with only an exponent. An f32 too small for a float becomes a signed zero, and one just
    // under the overflow bound rounds to the largest float. The long integer arrives from the
    // parser as float text, so it is compared with strtof of the same digits.
    const Case cases[] = {
        {"minimal, no version", R"({"params":{},"fields":{}})", no_params_or_fields},
        {"version", R"({"version":"9.9.9","params":{},"fields":{}})", versioned},
        {"keys in any order", R"({"fields":{},"params":{},"version":"9.9.9"})", versioned},
        {"white space", " \n{ \"params\" : { } ,\t\"fields\":{}\r}\n ", no_params_or_fields},
        {"unknown scalar key", R"({"later":1,"params":{},"fields":{}})", no_params_or_fields},
        {"unknown nested key", R"({"params":{},"x":{"params":[{"f32":"no"}],"fields":null},"fields":{}})",
         no_params_or_fields},
        {"unknown key with repeated inner keys", R"({"x":{"a":1,"a":2},"params":{},"fields":{}})", no_params_or_fields},
        {"field", R"({"params":{},"fields":{"editor":"{\"size\":[1,2]}"}})", with_editor},
        {"every kind",
         R"({"params":{"d":{"string":"x"},"c":{"bool":true},"b":{"i32":-3},"a":{"f32":1.5}},"fields":{}})", kinds},
        {"f32 integer", with_value(R"({"f32":250})"), only_param("p", 250.0f)},
        {"f32 negative integer", with_value(R"({"f32":-3})"), only_param("p", -3.0f)},
        {"f32 exponent only", with_value(R"({"f32":25E1})"), only_param("p", 250.0f)},
        {"f32 negative zero", with_value(R"({"f32":-0.0})"), only_param("p", -0.0f)},
        {"f32 0.1 rounds once", with_value(R"({"f32":0.1})"), only_param("p", 0.1f)},
        {"f32 largest", with_value(R"({"f32":3.4028235e38})"), only_param("p", limits::max())},
        {"f32 just below overflow", with_value(R"({"f32":3.40282356e38})"), only_param("p", limits::max())},
        {"f32 smallest subnormal", with_value(R"({"f32":1e-45})"), only_param("p", limits::denorm_min())},
        {"f32 underflow is zero", with_value(R"({"f32":1e-50})"), only_param("p", 0.0f)},
        {"f32 negative underflow", with_value(R"({"f32":-1e-50})"), only_param("p", -0.0f)},
        {"f32 underflow past double", with_value(R"({"f32":1e-400})"), only_param("p", 0.0f)},
        {"f32 long integer", with_value(R"({"f32":123456789012345678901234567890})"),
         only_param("p", std::strtof("123456789012345678901234567890", nullptr))},
        {"i32 max", with_value(R"({"i32":2147483647})"), only_param("p", std::int32_t{2147483647})},
        {"i32 min", with_value(R"({"i32":-2147483648})"), only_param("p", std::numeric_limits<std::int32_t>::min())},
        {"i32 negative zero", with_value(R"({"i32":-0})"), only_param("p", std::int32_t{0})},
        {"bool false", with_value(R"({"bool":false})"), only_param("p", false)},
        {"string escapes", with_value(R"({"string":"\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t\u0000"})"),
         only_param("p", "\xc3\xa9\xf0\x9f\x98\x80\"\\/\b\f\n\r\t\0"s)},
        {"escaped id", R"({"params":{"\u0070":{"bool":true}},"fields":{}})", only_param("p", true)},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_json(c.text);
        ASSERT_TRUE(decoded.has_value()) << c.what << ": " << decoded.error();
        EXPECT_TRUE(same_state_as(*decoded, c.expected)) << c.what;
    }
}

// Every refused text must fail with one exact code, fixed by where the reader stood when it first
// failed.
TEST(SavedStateDecode, RejectedTexts) {
    struct Case {
        const char* what;
        std::string text;
        std::string_view error;
    };
    // "array bomb" fails on its first bracket as NOT_OBJECT, before the depth limit matters. The
    // same brackets under an unknown key reach the limit and give TOO_DEEP. "two kinds" fails on
    // its second key as BAD_VALUE. "i32 fraction" is WRONG_TYPE, while "i32 beyond 64 bits", float
    // text with no dot or exponent, is OUT_OF_RANGE. The parser itself refuses "number too big for
    // a double", so that case is MALFORMED.
    const Case cases[] = {
        {"empty", "", error::MALFORMED},
        {"white space only", " \n", error::MALFORMED},
        {"not JSON", "params", error::MALFORMED},
        {"trailing text", R"({"params":{},"fields":{}}x)", error::MALFORMED},
        {"two documents", R"({"params":{},"fields":{}}{})", error::MALFORMED},
        {"comment", R"({"params":{},/*c*/"fields":{}})", error::MALFORMED},
        {"trailing comma", R"({"params":{},"fields":{},})", error::MALFORMED},
        {"NUL byte", "{\"params\":{},\0\"fields\":{}}"s, error::MALFORMED},
        {"raw control character", "{\"version\":\"a\tb\",\"params\":{},\"fields\":{}}", error::MALFORMED},
        {"invalid UTF-8 byte", "{\"version\":\"\xff\",\"params\":{},\"fields\":{}}", error::MALFORMED},
        {"overlong UTF-8", "{\"params\":{\"\xc0\xaf\":{\"bool\":true}},\"fields\":{}}", error::MALFORMED},
        {"UTF-16 surrogate as UTF-8", "{\"params\":{},\"fields\":{\"\xed\xa0\x80\":\"\"}}", error::MALFORMED},
        {"cut UTF-8 sequence", with_value("{\"string\":\"\xe2\x82\"}"), error::MALFORMED},
        {"lone surrogate escape", with_value(R"({"string":"\ud800"})"), error::MALFORMED},
        {"number too big for a double", with_value(R"({"f32":1e400})"), error::MALFORMED},
        {"array", "[]", error::NOT_OBJECT},
        {"null", "null", error::NOT_OBJECT},
        {"number", "1", error::NOT_OBJECT},
        {"string", R"("params")", error::NOT_OBJECT},
        {"array bomb", std::string(100000, '['), error::NOT_OBJECT},
        {"empty object", "{}", error::MISSING_PARAMS},
        {"no params", R"({"version":"0.2.0","fields":{}})", error::MISSING_PARAMS},
        {"no fields", R"({"version":"0.2.0","params":{}})", error::MISSING_FIELDS},
        {"params twice", R"({"params":{},"fields":{},"params":{}})", error::DUPLICATE_KEY},
        {"version twice", R"({"version":"a","version":"a","params":{},"fields":{}})", error::DUPLICATE_KEY},
        {"unknown key twice", R"({"x":1,"params":{},"x":1,"fields":{}})", error::DUPLICATE_KEY},
        {"parameter twice", R"({"params":{"p":{"bool":true},"p":{"bool":true}},"fields":{}})", error::DUPLICATE_KEY},
        {"parameter twice, escaped", R"({"params":{"p":{"bool":true},"\u0070":{"bool":true}},"fields":{}})",
         error::DUPLICATE_KEY},
        {"field twice", R"({"params":{},"fields":{"e":"a","e":"b"}})", error::DUPLICATE_KEY},
        {"version number", R"({"version":2,"params":{},"fields":{}})", error::BAD_VERSION},
        {"version null", R"({"version":null,"params":{},"fields":{}})", error::BAD_VERSION},
        {"version object", R"({"version":{},"params":{},"fields":{}})", error::BAD_VERSION},
        {"params array", R"({"params":[],"fields":{}})", error::BAD_PARAMS},
        {"params null", R"({"params":null,"fields":{}})", error::BAD_PARAMS},
        {"params string", R"({"params":"","fields":{}})", error::BAD_PARAMS},
        {"bare value", with_value("1"), error::BAD_VALUE},
        {"array value", with_value("[1]"), error::BAD_VALUE},
        {"null value", with_value("null"), error::BAD_VALUE},
        {"no kind", with_value("{}"), error::BAD_VALUE},
        {"unknown kind", with_value(R"({"f64":1})"), error::BAD_VALUE},
        {"kind in capitals", with_value(R"({"F32":1})"), error::BAD_VALUE},
        {"two kinds", with_value(R"({"f32":1,"i32":1})"), error::BAD_VALUE},
        {"kind twice", with_value(R"({"f32":1,"f32":1})"), error::BAD_VALUE},
        {"f32 string", with_value(R"({"f32":"1"})"), error::WRONG_TYPE},
        {"f32 bool", with_value(R"({"f32":true})"), error::WRONG_TYPE},
        {"f32 array", with_value(R"({"f32":[1]})"), error::WRONG_TYPE},
        {"f32 object", with_value(R"({"f32":{}})"), error::WRONG_TYPE},
        {"f32 null", with_value(R"({"f32":null})"), error::WRONG_TYPE},
        {"i32 fraction", with_value(R"({"i32":1.0})"), error::WRONG_TYPE},
        {"i32 exponent", with_value(R"({"i32":1e3})"), error::WRONG_TYPE},
        {"i32 null", with_value(R"({"i32":null})"), error::WRONG_TYPE},
        {"i32 bool", with_value(R"({"i32":false})"), error::WRONG_TYPE},
        {"bool number", with_value(R"({"bool":0})"), error::WRONG_TYPE},
        {"bool null", with_value(R"({"bool":null})"), error::WRONG_TYPE},
        {"bool string", with_value(R"({"bool":"true"})"), error::WRONG_TYPE},
        {"string number", with_value(R"({"string":1})"), error::WRONG_TYPE},
        {"string null", with_value(R"({"string":null})"), error::WRONG_TYPE},
        {"string array", with_value(R"({"string":["a"]})"), error::WRONG_TYPE},
        {"i32 above range", with_value(R"({"i32":2147483648})"), error::OUT_OF_RANGE},
        {"i32 below range", with_value(R"({"i32":-2147483649})"), error::OUT_OF_RANGE},
        {"i32 beyond 64 bits", with_value(R"({"i32":18446744073709551616})"), error::OUT_OF_RANGE},
        {"i32 below 64 bits", with_value(R"({"i32":-9223372036854775809})"), error::OUT_OF_RANGE},
        {"f32 overflow", with_value(R"({"f32":3.4028236e38})"), error::OUT_OF_RANGE},
        {"f32 negative overflow", with_value(R"({"f32":-1e39})"), error::OUT_OF_RANGE},
        {"fields array", R"({"params":{},"fields":[]})", error::BAD_FIELDS},
        {"fields null", R"({"params":{},"fields":null})", error::BAD_FIELDS},
        {"field number", R"({"params":{},"fields":{"editor":1}})", error::BAD_FIELDS},
        {"field object", R"({"params":{},"fields":{"editor":{"size":[1,2]}}})", error::BAD_FIELDS},
        {"field null", R"({"params":{},"fields":{"editor":null}})", error::BAD_FIELDS},
        {"nested array bomb", R"({"x":)" + std::string(100000, '['), error::TOO_DEEP},
        {"nested object bomb",
         [] {
             // Each level is a new key "a" one object deeper, so the reader reaches TOO_DEEP
             // before the parser meets the missing closers.
             std::string t = "{";
             for (int i = 0; i < 100000; ++i) t += R"("a":{)";
             return t;
         }(),
         error::TOO_DEEP},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_json(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.what;
        EXPECT_EQ(decoded.error(), c.error) << c.what;
    }
}

TEST(SavedStateDecode, DepthLimitIsExact) {
    // The top-level object is the first level.
    const auto nested = [](std::size_t levels) {
        // levels must be at least 1. For example, nested(3) gives
        // {"x":[[]],"params":{},"fields":{}}: the top object plus two arrays makes three levels.
        return R"({"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') +
               R"(,"params":{},"fields":{}})";
    };
    // Exactly MAX_JSON_DEPTH levels decode, and one more is refused with TOO_DEEP, which pins the
    // limit to that value.
    EXPECT_TRUE(decode_json(nested(MAX_JSON_DEPTH)).has_value());
    const auto too_deep = decode_json(nested(MAX_JSON_DEPTH + 1));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error(), error::TOO_DEEP);
}

TEST(SavedStateDecode, EveryTruncationOfTheDefaultTextFails) {
    // Each strict prefix of DEFAULT_JSON, the empty one included, stops mid-document. The parser
    // reports the early end, which the reader maps to MALFORMED.
    for (std::size_t size = 0; size < DEFAULT_JSON.size(); ++size) {
        const auto decoded = decode_json(DEFAULT_JSON.substr(0, size));
        ASSERT_FALSE(decoded.has_value()) << size;
        EXPECT_EQ(decoded.error(), error::MALFORMED) << size;
    }
    // The whole text decodes to the default state, so the failures above come from the cut alone.
    EXPECT_TRUE(same_state_as(decode_json(DEFAULT_JSON).value(), testing::default_plugin_state()));
}

}  // namespace
}  // namespace tarvo::state
