/*
 * Tests for the editor-state codec. serialize_editor_state must write width and height as
 * {"size":[w,h]}. parse_editor_state must give back an equal EditorState, or std::nullopt for any
 * other text. The tests cover the exact default text, a seeded random round trip, a table of
 * accepted and refused texts, and two deeply nested inputs.
 */
#include <tarvo/state/editor_state.hpp>

#include <tarvo/state/testing/state_test_support.hpp>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarvo::state {
namespace {

TEST(EditorState, DefaultSerializesToTheStoredShape) {
    // A value-initialised EditorState holds 980 by 716 and serializes with no extra keys or
    // spaces.
    EXPECT_EQ(serialize_editor_state({}), R"({"size":[980,716]})");
    // 4294967295 is the largest std::uint32_t, so this checks both ends of the width and height
    // range.
    EXPECT_EQ(serialize_editor_state({.width = 4294967295u, .height = 0}), R"({"size":[4294967295,0]})");
}

TEST(EditorState, RandomSizesRoundTrip) {
    // A fixed seed keeps the thousand sizes the same on every run, so a failure can be replayed.
    std::mt19937 rng(3);
    for (int i = 0; i < 1000; ++i) {
        // mt19937 yields 32-bit values, so the casts keep every bit and the sizes span the whole
        // uint32 range.
        const EditorState editor{.width = static_cast<std::uint32_t>(rng()),
                                 .height = static_cast<std::uint32_t>(rng())};
        EXPECT_EQ(parse_editor_state(serialize_editor_state(editor)), editor);
    }
}

TEST(EditorState, AcceptsOnlyTheSizeShape) {
    struct Case {
        const char* text;
        std::optional<EditorState> expected;
    };
    // The parser accepts only the one-key object holding a two-element array of plain unsigned
    // integers up to 4294967295; white space around the tokens is allowed. A minus zero, fraction,
    // exponent, extra or repeated key, capitalised key, trailing text, or key holding an invalid
    // byte all give nullopt.
    const Case cases[] = {
        {R"({"size":[980,716]})", EditorState{}},
        {R"({"size":[0,0]})", EditorState{.width = 0, .height = 0}},
        {R"({"size":[4294967295,4294967295]})", EditorState{.width = 4294967295u, .height = 4294967295u}},
        {" { \"size\" : [ 1 ,\n2 ] } ", EditorState{.width = 1, .height = 2}},
        {"", std::nullopt},
        {"{", std::nullopt},
        {R"({"size":[980,716])", std::nullopt},
        {R"({"size":[980,716]}})", std::nullopt},
        {R"({"size":[980,716]} {})", std::nullopt},
        {"null", std::nullopt},
        {"[980,716]", std::nullopt},
        {"{}", std::nullopt},
        {R"({"Size":[980,716]})", std::nullopt},
        {R"({"size":[980]})", std::nullopt},
        {R"({"size":[]})", std::nullopt},
        {R"({"size":[980,716,1]})", std::nullopt},
        {R"({"size":[-1,716]})", std::nullopt},
        {R"({"size":[-0,716]})", std::nullopt},
        {R"({"size":[980,4294967296]})", std::nullopt},
        {R"({"size":[18446744073709551616,716]})", std::nullopt},
        {R"({"size":[980.0,716]})", std::nullopt},
        {R"({"size":[98e1,716]})", std::nullopt},
        {R"({"size":["980",716]})", std::nullopt},
        {R"({"size":[true,716]})", std::nullopt},
        {R"({"size":[null,716]})", std::nullopt},
        {R"({"size":[[980],716]})", std::nullopt},
        {R"({"size":{"w":980,"h":716}})", std::nullopt},
        {R"({"size":"980x716"})", std::nullopt},
        {R"({"size":[980,716],"scale":2})", std::nullopt},
        {R"({"scale":2,"size":[980,716]})", std::nullopt},
        {R"({"size":[980,716],"size":[1,2]})", std::nullopt},
        {"{\"size\":[980,716],\"\xff\":1}", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_editor_state(c.text), c.expected) << c.text;
}

TEST(EditorState, DeepNestingEndsEarly) {
    // Neither input is ever closed, and both are far deeper than any valid text; each must still
    // give nullopt.
    EXPECT_EQ(parse_editor_state(R"({"size":)" + std::string(100000, '[')), std::nullopt);
    EXPECT_EQ(parse_editor_state(std::string(100000, '{')), std::nullopt);
}

}  // namespace
}  // namespace tarvo::state
