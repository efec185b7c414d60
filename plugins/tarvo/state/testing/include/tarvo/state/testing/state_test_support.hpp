/*
 * Test helpers for the state codec: gtest printers that show a state as its JSON, a comparison
 * that checks float values bit for bit, the plug-in's default state with its expected JSON and
 * length prefix, and seeded generators of random states. same_state builds on same_value, and
 * same_state_as wraps it in a gtest assertion whose failure prints both encodings. random_state
 * draws its version, keys, strings and floats from random_text and random_finite_float, so one
 * std::mt19937 seed reproduces a whole state.
 */
#pragma once
// Shared by the codec's tests: bit-exact comparison, readable failure output,
// the plug-in's default state and random states.

#include <tarvo/state/editor_state.hpp>
#include <tarvo/state/saved_state.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

namespace tarvo::state {

// gtest prints failures through this; the encoded text is the most readable
// form, and decode tests never compare states whose encoding differs subtly
// without also failing an equality check.
inline void PrintTo(const SavedState& state, std::ostream* os) { *os << encode_json(state); }
inline void PrintTo(const EditorState& editor, std::ostream* os) { *os << serialize_editor_state(editor); }

namespace testing {

// operator== calls -0 and 0 equal and NaN unequal to itself; a codec must keep
// the exact bits.
inline bool same_value(const SavedValue& a, const SavedValue& b) {
    // Different alternatives never match, so a float 0 and an int32 0 count as different values.
    if (a.index() != b.index()) return false;
    // Comparing the bit patterns tells -0.0f from 0.0f and lets a NaN match a NaN with the same
    // bits.
    if (const float* x = std::get_if<float>(&a))
        return std::bit_cast<std::uint32_t>(*x) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    // Every other alternative is compared exactly by its own operator==.
    return a == b;
}

inline bool same_state(const SavedState& a, const SavedState& b) {
    // Sizes are checked first so the lockstep walk below never moves j past b's end; fields hold
    // only strings, so plain inequality is already exact for them.
    if (a.version != b.version || a.fields != b.fields || a.params.size() != b.params.size()) return false;
    for (auto i = a.params.begin(), j = b.params.begin(); i != a.params.end(); ++i, ++j) {
        // Both containers are walked in their own iteration order, so a key or value out of place
        // fails at the first pair that differs.
        if (i->first != j->first || !same_value(i->second, j->second)) return false;
    }
    return true;
}

inline ::testing::AssertionResult same_state_as(const SavedState& actual, const SavedState& expected) {
    if (same_state(actual, expected)) return ::testing::AssertionSuccess();
    // The padding lines the two encodings up, so the first differing character is easy to spot.
    return ::testing::AssertionFailure() << "got      " << encode_json(actual) << "\nexpected "
                                         << encode_json(expected);
}

// The plug-in's parameters at their defaults.
inline SavedState default_plugin_state() {
    SavedState state;
    state.params = {
        {"bends", false},
        {"bypass", false},
        {"depth", 70.0f},
        {"gate", -48.0f},
        {"harmonic", std::int32_t{4}},
        {"low_cut", 100.0f},
        {"note", std::int32_t{29}},
        {"output", 0.0f},
        {"phase", 0.0f},
        {"rate", std::string("1-8")},
        {"scale", std::string("free")},
        {"snap", false},
        {"source", std::string("audio")},
        {"width", 0.0f},
    };
    // The editor field holds a default EditorState, serialized; DEFAULT_JSON shows it as a nested,
    // escaped JSON string.
    state.fields = {{std::string(EDITOR_FIELD), serialize_editor_state({})}};
    return state;
}

// Lists the same parameters as default_plugin_state, in the same key order, each value tagged with
// its type.
inline constexpr std::string_view DEFAULT_JSON =
    R"({"version":"0.2.0","params":{"bends":{"bool":false},"bypass":{"bool":false},"depth":{"f32":70.0},)"
    R"("gate":{"f32":-48.0},"harmonic":{"i32":4},"low_cut":{"f32":100.0},"note":{"i32":29},"output":{"f32":0.0},)"
    R"("phase":{"f32":0.0},"rate":{"string":"1-8"},"scale":{"string":"free"},"snap":{"bool":false},)"
    R"("source":{"string":"audio"},"width":{"f32":0.0}},"fields":{"editor":"{\"size\":[980,716]}"}})";

// 386 = 0x182 bytes of JSON.
inline constexpr std::string_view DEFAULT_PREFIX{"\x82\x01\x00\x00\x00\x00\x00\x00", 8};

// Any finite float, weighted towards the values that break formatters:
// subnormals, signed zeros, the extremes and whole numbers.
inline float random_finite_float(std::mt19937& rng) {
    using limits = std::numeric_limits<float>;
    const float edge_values[] = {0.0f,
                                 -0.0f,
                                 limits::denorm_min(),
                                 -limits::denorm_min(),
                                 limits::min(),
                                 limits::max(),
                                 limits::lowest(),
                                 0.1f,
                                 1e-10f,
                                 8388607.5f,
                                 70.0f,
                                 -48.0f};
    // Residues 0, 1 and 2 pick an edge value, a subnormal and a whole number, each one time in
    // five; the other two residues fall to a random bit pattern.
    switch (rng() % 5) {
        case 0: return edge_values[rng() % std::size(edge_values)];
        case 1:  // subnormal
            // The mask keeps the sign and mantissa bits and clears the exponent; setting the
            // lowest bit keeps the mantissa nonzero, so the result is never a zero.
            return std::bit_cast<float>(static_cast<std::uint32_t>((rng() & 0x807FFFFFu) | 1u));
        case 2:  // whole number
            // Shifting by 0 to 30 bits spreads the magnitude across scales, e.g. a shift of 30
            // leaves only -2 to 1; values beyond 2^24 may round on conversion but stay whole.
            return static_cast<float>(static_cast<std::int32_t>(rng()) >> (rng() % 31));
        default:
            // Patterns with an all-ones exponent are infinities or NaNs and are drawn again; that
            // is 1 pattern in 256, so the loop ends quickly.
            for (;;) {
                const float f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
                if (std::isfinite(f)) return f;
            }
    }
}

// Valid UTF-8 with every character JSON must escape or that a byte-order
// comparison could get wrong.
inline std::string random_text(std::mt19937& rng, std::size_t max_pieces) {
    static constexpr std::string_view pieces[] = {"a",
                                                  "Z",
                                                  "0",
                                                  "_",
                                                  "-",
                                                  " ",
                                                  "\"",
                                                  "\\",
                                                  "/",
                                                  "\n",
                                                  "\t",
                                                  "\x01",
                                                  "\x1f",
                                                  "\x7f",
                                                  "\xc3\xa9",
                                                  "\xe2\x82\xac",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xef\xbf\xbf",
                                                  "\xe2\x80\xa8",
                                                  "{",
                                                  "}",
                                                  "[",
                                                  ":",
                                                  ","};
    std::string text;
    // count runs from 0 to max_pieces inclusive, so the result can be empty; with max_pieces 3 it
    // has 0 to 3 pieces.
    const std::size_t count = rng() % (max_pieces + 1);
    // Only whole pieces are appended, so multi-byte sequences are never split.
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    return text;
}

inline SavedState random_state(std::mt19937& rng) {
    SavedState state;
    state.version = random_text(rng, 3);
    // Up to 19 draws; insert_or_assign lets a repeated random key overwrite the earlier value, so
    // the state can hold fewer parameters.
    const std::size_t params = rng() % 20;
    for (std::size_t i = 0; i < params; ++i) {
        SavedValue value;
        switch (rng() % 4) {
            case 0: value = random_finite_float(rng); break;
            case 1: value = static_cast<std::int32_t>(rng()); break;
            // The parity of the draw gives the bool.
            case 2: value = rng() % 2 == 0; break;
            default: value = random_text(rng, 6); break;
        }
        state.params.insert_or_assign(random_text(rng, 4), std::move(value));
    }
    // Zero to two fields with random names and contents; as with the params, repeated names
    // collapse into one.
    const std::size_t fields = rng() % 3;
    for (std::size_t i = 0; i < fields; ++i) state.fields.insert_or_assign(random_text(rng, 4), random_text(rng, 10));
    return state;
}

}  // namespace testing
}  // namespace tarvo::state
