/*
 * Checks the parameters as a host sees them: declaration order, names, groups, kinds, ranges,
 * defaults and the texts shown for them, and CLAP ids. Also checks host values turned into text,
 * typed text turned back into host values, and the editor size set and read back as a pair. Each
 * table row is one parameter's or one text's expectation, traced through the real TarvoParams.
 */
#include <tarvo/model/tarvo_params.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace tarvo {
namespace {

using plugfw::ParamKind;

// One parameter's expected facts in host units. For example, note runs 0 to 60 with default 17,
// shown as "F1".
struct Declared {
    const char* id;
    const char* name;
    const char* group;
    ParamKind kind;
    double host_max;
    double host_default;
    const char* default_text;
};

TEST(TarvoParams, DeclarationOrderNamesGroupsRangesAndDefaults) {
    const Declared expected[] = {
        {"source", "Pitch source", "", ParamKind::Choice, 2, 0, "Audio"},
        {"note", "Note", "Pitch", ParamKind::Integer, 60, 17, "F1"},
        {"scale", "Key lock", "Pitch", ParamKind::Choice, 3, 0, "Off"},
        {"bends", "Follow bends", "Pitch", ParamKind::Switch, 1, 0, "Off"},
        {"rate", "Rate", "", ParamKind::Choice, 8, 3, "1/8"},
        {"harmonic", "Harmonic", "", ParamKind::Integer, 7, 3, "4"},
        {"depth", "Depth", "", ParamKind::Float, 1, 0.7, "70 %"},
        {"low_cut", "Low cut", "", ParamKind::Float, 1, 0.5, "100 Hz"},
        {"width", "Width", "", ParamKind::Float, 1, 0, "0 %"},
        {"phase", "Phase", "", ParamKind::Float, 1, 0, "0\u00b0"},
        {"gate", "Gate", "", ParamKind::Float, 1, 0.3, "-48 dB"},
        {"snap", "Snap to semitone", "", ParamKind::Switch, 1, 0, "Off"},
        {"output", "Output", "", ParamKind::Float, 1, 0.5, "0 dB"},
        {"bypass", "Bypass", "", ParamKind::Switch, 1, 0, "Off"},
    };
    const TarvoParams params;
    const auto entries = params.entries();
    // Stops here on a count mismatch, so the loop below never indexes past `expected`.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& p = *entries[i].param;
        const auto& e = expected[i];
        EXPECT_EQ(p.id(), e.id);
        EXPECT_EQ(p.name(), e.name) << e.id;
        EXPECT_EQ(entries[i].group, e.group) << e.id;
        EXPECT_EQ(p.kind(), e.kind) << e.id;
        EXPECT_EQ(p.host_max(), e.host_max) << e.id;
        // Compared with a tolerance because defaults such as 0.7 are not exact in binary.
        EXPECT_NEAR(p.default_host_value(), e.host_default, 1e-6) << e.id;
        EXPECT_EQ(p.host_value_to_text(p.default_host_value()), e.default_text) << e.id;
        EXPECT_EQ(p.host_value(), p.default_host_value()) << e.id;
        // Only the bypass parameter carries the bypass flag.
        EXPECT_EQ(p.is_bypass(), std::string_view(e.id) == "bypass");
        EXPECT_EQ(p.clap_id(), plugfw::clap_param_id(e.id));
    }
    // The rate id is pinned as a literal, so any change to how clap_param_id hashes ids shows up
    // here.
    EXPECT_EQ(params.rate.clap_id(), 3493088u);
    // A new instance starts at a 980 by 716 editor.
    EXPECT_EQ(params.editor_size().width, 980u);
    EXPECT_EQ(params.editor_size().height, 716u);
}

TEST(TarvoParams, HostValuesToText) {
    const TarvoParams p;
    // Host value 0.25 reads as 25 Hz and 1.0 as 400 Hz; the default 0.5 is 100 Hz.
    EXPECT_EQ(p.low_cut.host_value_to_text(0.25), "25 Hz");
    EXPECT_EQ(p.low_cut.host_value_to_text(1.0), "400 Hz");
    EXPECT_EQ(p.gate.host_value_to_text(0.0), "-60 dB");
    // -3 is clamped to 0 and then shown as 0's text.
    EXPECT_EQ(p.gate.host_value_to_text(-3.0), "-60 dB") << "clamped before conversion";
    // The harmonic's host value counts from zero: 0 shows "1" and 7 shows "8".
    EXPECT_EQ(p.harmonic.host_value_to_text(0.0), "1");
    EXPECT_EQ(p.harmonic.host_value_to_text(7.0), "8");
    // Host note 0 is C0 and 60 is C5, the top of the range.
    EXPECT_EQ(p.pitch.note.host_value_to_text(0.0), "C0");
    EXPECT_EQ(p.pitch.note.host_value_to_text(60.0), "C5");
    EXPECT_EQ(p.rate.host_value_to_text(8.0), "1/16T");
    EXPECT_EQ(p.pitch.scale.host_value_to_text(3.0), "Root only");
    EXPECT_EQ(p.source.host_value_to_text(1.0), "MIDI");
    EXPECT_EQ(p.snap.host_value_to_text(1.0), "On");
    EXPECT_EQ(p.depth.host_value_to_text(0.125), "12.5 %");
}

// A host_value of nullopt means the text must be refused.
struct TextCase {
    const char* id;
    const char* text;
    std::optional<double> host_value;
};

TEST(TarvoParams, TypedTextToHostValues) {
    // Numbers past a bound clamp ("-5" to 0, harmonic "12" to 7, low cut "500" to 1), but a count
    // beyond the integer range, a fraction for an integer, and notes outside C0 to C5 are refused.
    // "70%" without a space is refused while "70" and "70 %" are taken. Choice names match
    // case-exactly after trimming spaces. Switches take "ON" or "true", and "1" or "yes" give Off
    // rather than a refusal. Invalid UTF-8 is refused.
    const TextCase cases[] = {
        {"depth", "70 %", 0.7},
        {"depth", "70", 0.7},
        {"depth", "70%", std::nullopt},
        {"depth", " 12.5 % % ", 0.125},
        {"depth", "-5", 0.0},
        {"depth", "abc", std::nullopt},
        {"depth", "1e1", 0.1},
        {"phase", "90\u00b0", 0.25},
        {"low_cut", "500", 1.0},
        {"low_cut", "-3", 0.0},
        {"low_cut", "100 Hz", 0.5},
        {"gate", "-48 dB", 0.3},
        {"harmonic", "+3", 2.0},
        {"harmonic", "12", 7.0},
        {"harmonic", "0", 0.0},
        {"harmonic", "3.5", std::nullopt},
        {"harmonic", "99999999999", std::nullopt},
        {"note", "f#1", 18.0},
        {"note", "C0", 0.0},
        {"note", "C5", 60.0},
        {"note", "B-1", std::nullopt},
        {"note", "C#5", std::nullopt},
        {"note", "29", std::nullopt},
        {"scale", "Root only", 3.0},
        {"scale", "root", std::nullopt},
        {"scale", " Minor ", 1.0},
        {"rate", "1/8", 3.0},
        {"rate", "1-8", std::nullopt},
        {"rate", "1/8t", std::nullopt},
        {"source", "audio", std::nullopt},
        {"source", "MIDI", 1.0},
        {"snap", "ON", 1.0},
        {"snap", "true", 1.0},
        {"snap", "1", 0.0},
        {"snap", "yes", 0.0},
        {"bypass", " On ", 1.0},
        {"depth", "\xff\xfe", std::nullopt},
        {"note", "\xc3\x28", std::nullopt},
    };
    const TarvoParams params;
    for (const auto& c : cases) {
        const plugfw::Param* p = params.find(c.id);
        ASSERT_NE(p, nullptr) << c.id;
        const auto v = p->text_to_host_value(c.text);
        // Asserting first means *c.host_value is read below only when a value is expected.
        ASSERT_EQ(v.has_value(), c.host_value.has_value()) << c.id << " '" << c.text << "'";
        if (v) {
            EXPECT_NEAR(*v, *c.host_value, 1e-6) << c.id << " '" << c.text << "'";
        }
    }
    // Huge text is refused, not a crash.
    EXPECT_FALSE(params.depth.text_to_host_value(std::string(1 << 20, '9') + "x"));
    // 65,536 nines parse to a number far above the range and clamp to 1.0.
    EXPECT_NEAR(*params.depth.text_to_host_value(std::string(1 << 16, '9')), 1.0, 1e-9);
}

TEST(TarvoParams, EditorSizeChangesAsAPair) {
    TarvoParams p;
    // Sets both halves in one call, then reads each back.
    p.set_editor_size({1200, 800});
    EXPECT_EQ(p.editor_size().width, 1200u);
    EXPECT_EQ(p.editor_size().height, 800u);
}

}  // namespace
}  // namespace tarvo
