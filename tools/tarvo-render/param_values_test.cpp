// Typed parameter values against text conversions shaped like real plug-ins': units,
// stepped numbers, lax switches, displays in another unit and ends without a number.
#include "param_values.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

#include "options.hpp"

namespace tarvo_render {
namespace {

// Strips only plain spaces from both ends and returns a view into the caller's text, so the result
// lives only as long as that text does.
std::string_view trim(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

// Reads the whole trimmed text as one number or refuses it, so "70 %" gives no value because of
// what follows the digits. A single leading '+' is dropped first, since std::from_chars does not
// accept one; "1e3" and "-0.5" pass as written.
std::optional<double> number(std::string_view t) {
    t = trim(t);
    if (t.starts_with('+')) t.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// The unit is removed only when the text ends with it, so both "100 %" and plain "100" reach
// number(), which trims the space left before the unit.
std::optional<double> without_unit(std::string_view t, std::string_view unit) {
    t = trim(t);
    if (t.ends_with(unit)) t.remove_suffix(unit.size());
    return number(t);
}

// A parameter's description and its two text conversions, bundled the way value_of_text and
// is_switch take them.
struct Fake {
    host::ParamInfo info;
    ParamTexts texts;
};

// A stepped parameter gets the param_is_stepped flag and nothing else; an unstepped one gets no
// flags.
host::ParamInfo info_of(std::string name, double min, double max, bool stepped) {
    host::ParamInfo info;
    info.name = std::move(name);
    info.min_value = min;
    info.max_value = max;
    info.flags = stepped ? clap_abi::param_is_stepped : 0;
    return info;
}

// A linear parameter shown in `unit`, whose host value is 0..1 and whose text conversion
// clamps, as CLAP plug-ins commonly do.
Fake linear(std::string name, double low, double high, std::string unit) {
    // Whatever the display shows, the host range is 0..1. E.g. Depth 0..100 with " %" maps host
    // 0.5 to 50 on display, and "50" back to (50 - 0) / 100 = 0.5.
    return {info_of(std::move(name), 0.0, 1.0, false),
            {[=](double v) -> std::optional<std::string> { return plain_number(low + v * (high - low)) + unit; },
             [=](std::string_view t) -> std::optional<double> {
                 // Matching against the trimmed unit lets "100 %" and "100%" both through.
                 const auto v = without_unit(t, trim(unit));
                 if (!v) return std::nullopt;
                 // The clamp quietly turns "150" into 1.0, so value_of_text has to find the
                 // overshoot itself. With low 0 and high -40, "-40" gives -40 / -40 = 1.0.
                 return std::clamp((*v - low) / (high - low), 0.0, 1.0);
             }}};
}

// The display is the host value plus one, so host 0..7 shows as 1..8.
Fake harmonic() {  // 1 .. 8 in steps, host values 0 .. 7
    return {info_of("Harmonic", 0.0, 7.0, true),
            {[](double v) -> std::optional<std::string> { return std::to_string(static_cast<int>(v) + 1); },
             [](std::string_view t) -> std::optional<double> {
                 const auto v = number(t);
                 // A fractional text such as "2.5" is refused outright, which leads to a message
                 // listing the eight steps.
                 if (!v || *v != std::floor(*v)) return std::nullopt;
                 // "9" is clamped to 8 and then stored as host 7, so only a comparison with the
                 // range can refuse it.
                 return std::clamp(*v, 1.0, 8.0) - 1.0;
             }}};
}

// The read never fails: "yes" or "" becomes Off. The expected values for "TRUE", "1" and "false"
// therefore come from value_of_text's own switch spellings, not from this conversion.
Fake lax_switch() {  // reads every text it does not know as Off
    return {info_of("Bypass", 0.0, 1.0, true),
            {[](double v) -> std::optional<std::string> { return v > 0.5 ? "On" : "Off"; },
             [](std::string_view t) -> std::optional<double> {
                 return t == "On" || t == "on" || t == "true" ? 1.0 : 0.0;
             }}};
}

// Two steps that do not read as Off/On, so "1" is not taken as a switch spelling and is refused.
Fake two_modes() {  // two steps that are not a switch
    return {info_of("Mode", 0.0, 1.0, true),
            {[](double v) -> std::optional<std::string> { return v > 0.5 ? "Wide" : "Narrow"; },
             [](std::string_view t) -> std::optional<double> {
                 if (t == "Narrow") return 0.0;
                 if (t == "Wide") return 1.0;
                 return std::nullopt;
             }}};
}

// Plain hertz host values, shown in Hz or kHz.
Fake frequency() {
    // Host values are hertz. From 1000 upward the display uses one decimal in kHz (20000 shows as
    // "20.0 kHz"); below that it shows whole Hz.
    return {info_of("Cutoff", 20.0, 20000.0, false),
            {[](double v) -> std::optional<std::string> {
                 if (v >= 1000.0) {
                     char b[32];
                     std::snprintf(b, sizeof b, "%.1f kHz", v / 1000.0);
                     return std::string(b);
                 }
                 return plain_number(std::round(v)) + " Hz";
             },
             [](std::string_view t) -> std::optional<double> {
                 t = trim(t);
                 double scale = 1.0;
                 // "kHz" is checked before "Hz" because "20 kHz" also ends with "Hz" and would
                 // otherwise leave "20 k", which cannot be read. Matching is case-sensitive, so
                 // "20khz" is refused here.
                 if (t.ends_with("kHz")) {
                     t.remove_suffix(3);
                     scale = 1000.0;
                 } else if (t.ends_with("Hz")) {
                     t.remove_suffix(2);
                 }
                 const auto v = number(t);
                 if (!v) return std::nullopt;
                 // A bare "25000" is read as hertz and clamped to 20000, and the test accepts this
                 // because the kHz display cannot be compared by number.
                 return std::clamp(*v * scale, 20.0, 20000.0);
             }}};
}

// Shows its lowest value as "-inf dB".
Fake gain_to_silence() {
    // Host 0..1 maps linearly to -100..6 dB, but host 0 itself shows as "-inf dB", so the
    // display's low end has no number.
    return {info_of("Gain", 0.0, 1.0, false),
            {[](double v) -> std::optional<std::string> {
                 if (v == 0.0) return std::string("-inf dB");
                 return plain_number(-100.0 + v * 106.0) + " dB";
             },
             [](std::string_view t) -> std::optional<double> {
                 if (trim(t) == "-inf dB") return 0.0;
                 const auto v = without_unit(t, "dB");
                 if (!v) return std::nullopt;
                 // "-200 dB" gives -100 / 106, which is clamped to 0, and it is accepted because
                 // the low end "-inf dB" cannot be compared.
                 return std::clamp((*v + 100.0) / 106.0, 0.0, 1.0);
             }}};
}

TEST(RenderParamValues, TypedTextsAreReadOrRefusedWithTheRange) {
    const Fake depth = linear("Depth", 0.0, 100.0, " %");
    const Fake gate = linear("Gate", -60.0, -20.0, " dB");
    // Host 0 shows 0 dB and host 1 shows -40 dB, so the range in messages follows the display's
    // order, "0 dB .. -40 dB", and not numeric order.
    const Fake inverted = linear("Attenuation", 0.0, -40.0, " dB");  // host 0..1 shows 0 .. -40
    const Fake steps = harmonic(), bypass = lax_switch(), modes = two_modes(), cutoff = frequency(),
               gain = gain_to_silence();
    struct Case {
        const Fake* param;
        std::string text;
        std::optional<double> value;  // none: refused
        std::string message;          // part of the refusal
    };
    const std::vector<Case> cases = {
        {&depth, "50", 0.5, ""},
        {&depth, "100", 1.0, ""},
        {&depth, "100 %", 1.0, ""},
        {&depth, "100.0%", 1.0, ""},
        {&depth, " 0 ", 0.0, ""},
        {&depth, "150", {}, "150 is outside 0 % .. 100 %"},
        {&depth, "150 %", {}, "150 % is outside 0 % .. 100 %"},
        {&depth, "1e3", {}, "1e3 is outside 0 % .. 100 %"},
        {&depth, "-0.5", {}, "-0.5 is outside"},
        {&depth, "lots", {}, "'Depth' refuses 'lots' (it takes 0 % .. 100 %)"},
        {&gate, "-70 dB", {}, "-70 dB is outside -60 dB .. -20 dB"},
        {&gate, "-10", {}, "-10 is outside"},
        {&gate, "-60", 0.0, ""},
        {&gate, "-20 dB", 1.0, ""},
        {&inverted, "-50 dB", {}, "-50 dB is outside 0 dB .. -40 dB"},
        {&inverted, "5", {}, "5 is outside"},
        {&inverted, "-40", 1.0, ""},
        {&steps, "8", 7.0, ""},
        {&steps, "1", 0.0, ""},
        {&steps, "9", {}, "9 is outside 1 .. 8"},
        {&steps, "0", {}, "0 is outside 1 .. 8"},
        {&steps, "2.5", {}, "'Harmonic' refuses '2.5' (it takes: 1, 2, 3, 4, 5, 6, 7, 8)"},
        {&bypass, "On", 1.0, ""},
        {&bypass, "on", 1.0, ""},
        {&bypass, "TRUE", 1.0, ""},
        {&bypass, "1", 1.0, ""},
        {&bypass, "Off", 0.0, ""},
        {&bypass, "false", 0.0, ""},
        {&bypass, "0", 0.0, ""},
        {&bypass, "yes", {}, "'Bypass' refuses 'yes' (it takes: Off, On, or on/off, true/false, 1/0)"},
        {&bypass, "maybe", {}, "refuses 'maybe'"},
        {&bypass, "", {}, "refuses ''"},
        {&modes, "Wide", 1.0, ""},
        {&modes, "1", {}, "'Mode' refuses '1' (it takes: Narrow, Wide)"},
        {&cutoff, "25 kHz", {}, "25 kHz is outside 20 Hz .. 20.0 kHz"},
        {&cutoff, "20 kHz", 20000.0, ""},
        {&cutoff, "10 Hz", {}, "10 Hz is outside 20 Hz .. 20.0 kHz"},
        // Hertz typed against a display in kilohertz cannot be compared by number, so the
        // plug-in's own reading stands.
        {&cutoff, "20000", 20000.0, ""},
        {&cutoff, "25000", 20000.0, ""},
        // An end without a number ("-inf dB") cannot be compared either.
        {&gain, "-inf dB", 0.0, ""},
        {&gain, "-200 dB", 0.0, ""},
        {&gain, "9 dB", {}, "9 dB is outside -inf dB .. 6 dB"},
    };
    // Every accepted case must be taken as typed (read_as empty). For every refused case, only a
    // substring of the error is checked.
    for (const auto& c : cases) {
        const auto got = value_of_text(c.param->info, c.text, c.param->texts);
        const std::string where = c.param->info.name + " '" + c.text + "'";
        if (c.value) {
            // gtest evaluates the streamed message only on failure, so got.error() is read only
            // when there is no value.
            ASSERT_TRUE(got.has_value()) << where << ": " << got.error();
            EXPECT_DOUBLE_EQ(got->value, *c.value) << where;
            EXPECT_EQ(got->read_as, "") << where << ": the plug-in took it as typed";
        } else {
            // Likewise, got->value is streamed only when a value was unexpectedly returned.
            ASSERT_FALSE(got.has_value()) << where << " gave " << got->value;
            EXPECT_NE(got.error().find(c.message), std::string::npos) << where << ": '" << got.error() << "'";
        }
    }
}

// Text conversions as strict as Tarvo's: a choice's label only as it is spelled, a number
// only with its unit exactly as the display writes it, or with none.
Fake strict_choice(std::string name, std::vector<std::string> labels) {
    // Label i has host value i. The display indexes with at(), and the read accepts only an exact
    // label after trimming spaces.
    return {info_of(std::move(name), 0.0, static_cast<double>(labels.size() - 1), true),
            {[=](double v) -> std::optional<std::string> { return labels.at(static_cast<std::size_t>(v)); },
             [=](std::string_view t) -> std::optional<double> {
                 for (std::size_t i = 0; i < labels.size(); ++i)
                     if (labels[i] == trim(t)) return static_cast<double>(i);
                 return std::nullopt;
             }}};
}

// The host value is the displayed number itself. The read accepts the unit only when it is spelled
// exactly, leading space included, so "70%" against " %" leaves "70%", which from_chars rejects.
Fake strict_unit(std::string name, double low, double high, std::string unit) {
    Fake f{info_of(std::move(name), low, high, false),
           {[=](double v) -> std::optional<std::string> { return plain_number(v) + unit; },
            [=](std::string_view t) -> std::optional<double> {
                t = trim(t);
                if (t.ends_with(unit)) t.remove_suffix(unit.size());
                double v = 0.0;
                const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
                if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
                return std::clamp(v, low, high);
            }}};
    f.info.default_value = low;
    return f;
}

// Here read_as holds the respelling the plug-in finally took; for a refused case it holds part of
// the error instead.
TEST(RenderParamValues, ATextThePluginRefusesIsTriedAgainAsItsDisplaySpellsIt) {
    const Fake source = strict_choice("Pitch source", {"Audio", "MIDI", "Note"});
    const Fake scale = strict_choice("Key lock", {"Off", "Minor", "Major", "Root only"});
    const Fake depth = strict_unit("Depth", 0.0, 100.0, " %");
    const Fake phase = strict_unit("Phase", 0.0, 360.0, "\u00b0");
    const Fake low_cut = strict_unit("Low cut", 0.0, 400.0, " Hz");
    const Fake gate = strict_unit("Gate", -60.0, -20.0, " dB");
    // This linear parameter accepts "70%" on the first try, so no respelling is made and read_as
    // stays empty.
    const Fake lax = linear("Depth", 0.0, 100.0, " %");  // takes "70%" itself
    const Fake cutoff = frequency();
    struct Case {
        const Fake* param;
        std::string text;
        std::optional<double> value;  // none: refused
        std::string read_as;          // or the refusal's words
    };
    // U+2212 as UTF-8, which from_chars does not read as a minus, so each such text reaches the
    // plug-in only after being respelled with '-'.
    const std::string minus = "\u2212";
    const std::vector<Case> cases = {
        {&source, "NOTE", 2.0, "Note"},
        {&source, "midi", 1.0, "MIDI"},
        {&source, "Note", 2.0, ""},
        {&source, "Notes", {}, "'Pitch source' refuses 'Notes' (it takes: Audio, MIDI, Note)"},
        {&scale, "minor", 1.0, "Minor"},
        {&scale, "ROOT ONLY", 3.0, "Root only"},
        {&scale, "rootonly", {}, "refuses 'rootonly'"},
        {&depth, "70%", 70.0, "70 %"},
        {&depth, "70 %", 70.0, ""},
        {&depth, "70", 70.0, ""},
        {&depth, "70  PERCENT", {}, "refuses"},
        {&depth, "150%", {}, "150% is outside 0 % .. 100 %"},
        {&phase, "90 \u00b0", 90.0, "90\u00b0"},
        {&phase, "90\u00b0", 90.0, ""},
        {&low_cut, "80Hz", 80.0, "80 Hz"},
        {&low_cut, "80hz", 80.0, "80 Hz"},
        {&low_cut, "80 kHz", {}, "refuses '80 kHz'"},
        {&gate, minus + "50 dB", -50.0, "-50 dB"},
        {&gate, minus + "50dB", -50.0, "-50 dB"},
        {&gate, minus + "70 dB", {}, minus + "70 dB is outside -60 dB .. -20 dB"},
        {&lax, "70%", 0.7, ""},
        {&cutoff, "20khz", 20000.0, "20 kHz"},
        {&cutoff, "500hz", 500.0, "500 Hz"},
    };
    for (const auto& c : cases) {
        const auto got = value_of_text(c.param->info, c.text, c.param->texts);
        const std::string where = c.param->info.name + " '" + c.text + "'";
        if (c.value) {
            ASSERT_TRUE(got.has_value()) << where << ": " << got.error();
            EXPECT_DOUBLE_EQ(got->value, *c.value) << where;
            EXPECT_EQ(got->read_as, c.read_as) << where;
        } else {
            ASSERT_FALSE(got.has_value()) << where << " gave " << got->value << " as '" << got->read_as << "'";
            EXPECT_NE(got.error().find(c.read_as), std::string::npos) << where << ": '" << got.error() << "'";
        }
    }
}

// Each call builds a fresh Fake, so info and texts in one check come from separate but identical
// instances.
TEST(RenderParamValues, OnlyOffOnPairsAreSwitches) {
    EXPECT_TRUE(is_switch(lax_switch().info, lax_switch().texts));
    EXPECT_FALSE(is_switch(two_modes().info, two_modes().texts));
    EXPECT_FALSE(is_switch(harmonic().info, harmonic().texts));
    Fake unstepped = lax_switch();
    // With the stepped flag cleared, the Off/On texts alone do not make a switch.
    unstepped.info.flags = 0;
    EXPECT_FALSE(is_switch(unstepped.info, unstepped.texts)) << "a continuous 0..1 is not a switch";
}

}  // namespace
}  // namespace tarvo_render
