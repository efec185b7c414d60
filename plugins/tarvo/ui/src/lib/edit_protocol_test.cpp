/*
 * Tests the edit protocol that turns a change in Settings into host parameter edits.
 * `diff_settings` compares the current and edited settings field by field and returns an
 * `EditList` of Begin, Set and End edits. It updates, in place, an array of open-gesture flags
 * with one slot per float field, so a float drag can span many frames while the pointer is held.
 * `send_edits` then plays a list into a `plugfw::ParamSetter`, converting each plain value with
 * that parameter's own normalization. The cases are tables, so each row reads as input, expected
 * edits and expected open state.
 */
#include "edit_protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tarvo {
namespace {

using Open = std::array<bool, FLOAT_FIELD_COUNT>;

// Copies the list into a vector so that gtest can compare sizes and index the edits.
std::vector<Edit> edits_of(const EditList& list) { return {list.begin(), list.end()}; }

// Begin and End carry only a field; Set also carries the plain value, in the parameter's own
// units.
Edit begin(ParamField f) { return {EditKind::Begin, f}; }
Edit set(ParamField f, float v) { return {EditKind::Set, f, v}; }
Edit end(ParamField f) { return {EditKind::End, f}; }

// Each row gives the old and new low cut, the pointer state and whether the gesture was already
// open. It then gives the edits expected and whether the gesture is open afterwards. Together the
// rows cover opening, continuing and closing a drag, and a one-shot change.
TEST(EditProtocol, FloatGesturesStayOpenWhileThePointerIsHeld) {
    struct Case {
        const char* what;
        float current;
        float edited;
        bool pointer_down;
        bool open_before;
        std::vector<Edit> expected;
        bool open_after;
    };
    // Low cut is a float field; the tests read its open flag from slot 1 of the array.
    const auto f = ParamField::LowCut;
    const Case cases[] = {
        {"held, first change begins", 100, 120, true, false, {begin(f), set(f, 120)}, true},
        {"held, later change only sets", 120, 130, true, true, {set(f, 130)}, true},
        {"held, no change, nothing", 130, 130, true, true, {}, true},
        {"released, no change, the open gesture ends", 130, 130, false, true, {end(f)}, false},
        {"released with a change: set then end", 130, 140, false, true, {set(f, 140), end(f)}, false},
        {"a change without pointer: one whole gesture", 100, 90, false, false, {begin(f), set(f, 90), end(f)}, false},
        {"nothing at all", 100, 100, false, false, {}, false},
        {"NaN counts as changed", NAN, NAN, false, false, {begin(f), set(f, NAN), end(f)}, false},
    };
    // Every case starts from default settings and an all-closed array, so no state carries over
    // from the case before.
    for (const Case& c : cases) {
        Settings current;
        current.low_cut = c.current;
        Settings edited = current;
        edited.low_cut = c.edited;
        // Only the low cut slot takes the case's prior state; the check below then confirms that
        // no other slot was touched.
        Open open{};
        open[1] = c.open_before;
        // `open` is passed by reference; `diff_settings` opens or closes the low cut slot as it
        // emits Begin or End.
        const auto got = edits_of(diff_settings(current, edited, c.pointer_down, open));
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.expected[i].kind) << c.what;
            EXPECT_EQ(got[i].field, c.expected[i].field) << c.what;
            // NaN never compares equal, so NaN values are matched with isnan. The NaN row expects
            // a whole gesture, so a NaN edit is emitted, not dropped.
            if (std::isnan(c.expected[i].plain)) {
                EXPECT_TRUE(std::isnan(got[i].plain)) << c.what;
            } else {
                EXPECT_EQ(got[i].plain, c.expected[i].plain) << c.what;
            }
        }
        EXPECT_EQ(open[1], c.open_after) << c.what;
        // Only slot 1 may be set; a low cut edit must leave every other field's gesture flag
        // closed.
        for (std::size_t i = 0; i < open.size(); ++i) EXPECT_TRUE(i == 1 || !open[i]) << c.what;
    }
}

// Rate, bypass and note root are stepped values, so each change is a complete Begin, Set, End even
// with the pointer down. The plain values are the rate's choice index (6 here), 1 for true and the
// root note number.
TEST(EditProtocol, SteppedFieldsAreWholeGesturesEvenWithThePointerHeld) {
    Settings current;
    Settings edited = current;
    edited.rate = Rate::QuarterTriplet;
    edited.bypass = true;
    edited.pitch.root = 33;
    Open open{};
    const auto got = edits_of(diff_settings(current, edited, true, open));
    const std::vector<Edit> expected = {
        begin(ParamField::Rate),   set(ParamField::Rate, 6),   end(ParamField::Rate),
        begin(ParamField::Bypass), set(ParamField::Bypass, 1), end(ParamField::Bypass),
        begin(ParamField::Note),   set(ParamField::Note, 33),  end(ParamField::Note),
    };
    EXPECT_EQ(got, expected);
}

// Changes every field at once, with the pointer up. The edits must come out as 14 whole gestures
// in a fixed order. The enum values arrive as their indices (rate 8, source 2, scale 3), booleans
// as 1, and the pitch triple splits into the note, scale and bends fields.
TEST(EditProtocol, EveryFieldInProtocolOrder) {
    Settings current;
    Settings edited;
    edited.depth = 10;
    edited.low_cut = 20;
    edited.width = 30;
    edited.phase = 40;
    edited.gate = -50;
    edited.output = 6;
    edited.harmonic = 2;
    edited.rate = Rate::SixteenthTriplet;
    edited.snap = true;
    edited.bypass = true;
    edited.source = Source::Note;
    edited.pitch = {40, Scale::RootOnly, true};
    Open open{};
    const auto got = edits_of(diff_settings(current, edited, false, open));
    const std::vector<std::pair<ParamField, float>> order = {
        {ParamField::Depth, 10}, {ParamField::LowCut, 20}, {ParamField::Width, 30},   {ParamField::Phase, 40},
        {ParamField::Gate, -50}, {ParamField::Output, 6},  {ParamField::Harmonic, 2}, {ParamField::Rate, 8},
        {ParamField::Snap, 1},   {ParamField::Bypass, 1},  {ParamField::Source, 2},   {ParamField::Note, 40},
        {ParamField::Scale, 3},  {ParamField::Bends, 1},
    };
    // Three edits per field: 14 fields give 42 edits.
    ASSERT_EQ(got.size(), order.size() * 3);
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(got[3 * i], begin(order[i].first)) << i;
        EXPECT_EQ(got[3 * i + 1], set(order[i].first, order[i].second)) << i;
        EXPECT_EQ(got[3 * i + 2], end(order[i].first)) << i;
    }
}

// One captured setter call; begin and end have no value, so they record 0.
struct Recorded {
    std::string kind;
    std::string id;
    float normalized;
};

// Stands in for the host side of the protocol and records every call in arrival order, with the
// parameter's id.
struct Recorder final : plugfw::ParamSetter {
    std::vector<Recorded> calls;
    void begin_gesture(const plugfw::Param& p) override { calls.push_back({"begin", std::string(p.id()), 0}); }
    void set_normalized(plugfw::Param& p, float n) override { calls.push_back({"set", std::string(p.id()), n}); }
    void end_gesture(const plugfw::Param& p) override { calls.push_back({"end", std::string(p.id()), 0}); }
};

// The expected normalized values pin the mapping at sample points for each parameter. Low cut is
// skewed, so it is not a linear fraction of its range. Comparison uses a 1e-6 tolerance because
// the conversion is done in float.
TEST(EditProtocol, SentValuesUseEachParametersOwnNormalization) {
    struct Case {
        ParamField field;
        float plain;
        const char* id;
        float normalized;
    };
    const Case cases[] = {
        {ParamField::Depth, 25, "depth", 0.25f},
        {ParamField::LowCut, 100, "low_cut", 0.5f},  // skewed: a quarter of the range sits half way
        {ParamField::Gate, -40, "gate", 0.5f},
        {ParamField::Output, -12, "output", 0.0f},
        {ParamField::Harmonic, 5, "harmonic", 4.0f / 7.0f},
        {ParamField::Rate, 6, "rate", 6.0f / 8.0f},
        {ParamField::Source, 1, "source", 0.5f},
        {ParamField::Note, 33, "note", 21.0f / 60.0f},
        {ParamField::Scale, 3, "scale", 1.0f},
        {ParamField::Bends, 1, "bends", 1.0f},
        {ParamField::Snap, 1, "snap", 1.0f},
        {ParamField::Bypass, 0, "bypass", 0.0f},
    };
    // One parameter set serves all cases; `send_edits` looks up each field's parameter in it to
    // get the id and the normalization.
    TarvoParams params;
    for (const Case& c : cases) {
        EditList list;
        list.push(begin(c.field));
        list.push(set(c.field, c.plain));
        list.push(end(c.field));
        Recorder recorder;
        // A fresh recorder per case, so the three recorded calls belong to this field only.
        send_edits(list, params, recorder);
        ASSERT_EQ(recorder.calls.size(), 3u) << c.id;
        EXPECT_EQ(recorder.calls[0].kind, "begin");
        EXPECT_EQ(recorder.calls[1].kind, "set");
        EXPECT_EQ(recorder.calls[2].kind, "end");
        // All three calls of a gesture must address the same parameter id.
        for (const Recorded& r : recorder.calls) EXPECT_EQ(r.id, c.id);
        EXPECT_NEAR(recorder.calls[1].normalized, c.normalized, 1e-6) << c.id;
    }
}

}  // namespace
}  // namespace tarvo
