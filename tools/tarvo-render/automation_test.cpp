// Automation as written, as a plug-in reads it, and the values it gives over the song.
#include "automation.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>

#include "options.hpp"
#include "plugin_setup.hpp"

namespace tarvo_render {
namespace {

// Builds a step as parse_automation gives it, field by field in AutomationLine's order: the end
// beat repeats the start, ramp is false and the end text stays empty.
AutomationLine step(std::string where, double beat, std::string key, std::string text) {
    return {std::move(where), beat, beat, false, std::move(key), std::move(text), ""};
}

// The ramp counterpart: both beats, ramp set, and the two texts that become `text` and `end_text`.
AutomationLine ramp(std::string where, double from, double to, std::string key, std::string a, std::string b) {
    return {std::move(where), from, to, true, std::move(key), std::move(a), std::move(b)};
}

TEST(Automation, LinesAreReadByLineOrItem) {
    struct Case {
        std::string text;
        std::vector<AutomationLine> lines;
    };
    // Each text's lines in order; an empty item between two ';' is skipped yet still counted, so
    // the third line in the third case is "item 4". Newline-separated text is named by "line N",
    // and a '#' comment or blank line gives no line of its own but still counts.
    const std::vector<Case> cases = {
        {"", {}},
        {"2 depth=100 %", {step("item 1", 2.0, "depth", "100 %")}},
        {"0 depth=0; 2..4 width=0 %..50 %;; 8 note=C#2",
         {step("item 1", 0.0, "depth", "0"), ramp("item 2", 2.0, 4.0, "width", "0 %", "50 %"),
          step("item 4", 8.0, "note", "C#2")}},
        {"# the drop\n16 Low cut = 80 Hz   # under the kick\n\n16.5..24 gate=-60 dB..-20 dB\n",
         {step("line 2", 16.0, "Low cut", "80 Hz"), ramp("line 4", 16.5, 24.0, "gate", "-60 dB", "-20 dB")}},
        // Commas belong to the text: some plug-ins write "1,5 dB".
        {"1 output=1,5 dB", {step("item 1", 1.0, "output", "1,5 dB")}},
        {"-4 depth=", {step("item 1", -4.0, "depth", "")}},
        {"0..0.5 rate=1/4..1/16T", {ramp("item 1", 0.0, 0.5, "rate", "1/4", "1/16T")}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_automation(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.lines) << c.text;
        // Each parsed line is written back with automation_text and read again; the round trip
        // must give the same beats, key and texts, with only `where` differing since the written
        // line reads back alone as "item 1".
        for (const auto& line : *parsed) {
            const auto again = parse_automation(automation_text(line));
            ASSERT_TRUE(again.has_value() && again->size() == 1) << automation_text(line);
            AutomationLine back = again->front();
            back.where = line.where;
            EXPECT_EQ(back, line) << automation_text(line);
        }
    }
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"2", "item 1 '2': expected BEAT PARAM=TEXT or BEAT..BEAT PARAM=TEXT..TEXT"},
        {"2 depth", "expected PARAM=TEXT after the beat, not 'depth'"},
        {"2 =100", "expected PARAM=TEXT"},
        {"two depth=1", "beat 'two' is not a position"},
        {"nan depth=1", "beat 'nan'"},
        {"1e7 depth=1", "within -1000000 .. 1000000"},
        {"4..2 depth=0..1", "the ramp '4..2' does not end after it starts"},
        {"2..2 depth=0..1", "does not end after it starts"},
        {"2..x depth=0..1", "beats '2..x' are not two positions"},
        {"2..4 depth=50", "a ramp needs two values, TEXT..TEXT, not '50'"},
        {"0 depth=1\n1 depth=2\nbad\n", "line 3 'bad'"},
    };
    for (const auto& [text, message] : bad) {
        const auto parsed = parse_automation(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_NE(parsed.error().find(message), std::string::npos) << parsed.error();
    }
}

// Three parameters shaped like a plug-in's: a percentage, a stepped choice and a switch,
// plus one that is read-only and one that cannot be automated.
struct FakePlugin {
    std::vector<host::ParamInfo> params;
    std::map<clap_abi::clap_id, double> values;

    // Each parameter keeps the minimum ParamInfo gives it and a default of 0; `values` holds what
    // current_value reports, so Depth starts at 25 and Rate at step 3.
    FakePlugin() {
        const auto add = [&](std::string_view id, std::string name, double max, std::uint32_t flags, double value) {
            host::ParamInfo info;
            info.id = clap_id_of(id);
            info.name = std::move(name);
            info.max_value = max;
            info.default_value = 0.0;
            info.flags = flags;
            params.push_back(info);
            values[info.id] = value;
        };
        add("depth", "Depth", 100.0, clap_abi::param_is_automatable, 25.0);
        add("rate", "Rate", 8.0, clap_abi::param_is_automatable | clap_abi::param_is_stepped, 3.0);
        add("bypass", "Bypass", 1.0, clap_abi::param_is_automatable | clap_abi::param_is_stepped, 0.0);
        add("meter", "Meter", 1.0, clap_abi::param_is_readonly, 0.0);
        add("mode", "Mode", 1.0, clap_abi::param_is_stepped, 0.0);
    }

    // The texts function captures nothing, but current_value captures `this`, so the target is
    // usable only while this FakePlugin lives.
    AutomationTarget target() const {
        return {params,
                [](const host::ParamInfo& info) {
                    static const char* rates[] = {"1/1", "1/2", "1/4", "1/4T", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
                    // Rate's value is an index into `rates`, so "1/16" reads as 6; the reader
                    // matches only these exact spellings.
                    if (info.name == "Rate") {
                        return ParamTexts{
                            [](double v) -> std::optional<std::string> { return rates[static_cast<int>(v)]; },
                            [](std::string_view t) -> std::optional<double> {
                                for (int i = 0; i < 9; ++i)
                                    if (t == rates[i]) return i;
                                return std::nullopt;
                            }};
                    }
                    if (info.name == "Bypass" || info.name == "Mode") {
                        return ParamTexts{[](double v) -> std::optional<std::string> { return v > 0.5 ? "On" : "Off"; },
                                          [](std::string_view t) -> std::optional<double> {
                                              if (t == "On") return 1.0;
                                              if (t == "Off") return 0.0;
                                              return std::nullopt;
                                          }};
                    }
                    // Depth and Meter take a number with "%", " %" or nothing after it, clamped to
                    // 0..100; so 150 reads as 100 here, and the refusal of 150 as out of range
                    // does not come from this reader.
                    return ParamTexts{[](double v) -> std::optional<std::string> { return plain_number(v) + " %"; },
                                      [](std::string_view t) -> std::optional<double> {
                                          double v = 0.0;
                                          const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
                                          if (ec != std::errc{}) return std::nullopt;
                                          const std::string_view rest(end, t.data() + t.size() - end);
                                          if (!rest.empty() && rest != " %" && rest != "%") return std::nullopt;
                                          return std::clamp(v, 0.0, 100.0);
                                      }};
                },
                [this](const host::ParamInfo& info) -> std::optional<double> { return values.at(info.id); }};
    }
};

TEST(Automation, ThePluginReadsTheTextsAndRefusalsNameTheLine) {
    const FakePlugin plugin;
    // The four lines touch three parameters; Depth is named both "depth" and "Depth", and both
    // reach one ParamAutomation with two points.
    const auto lines = parse_automation("2 depth=100 %\n4..8 Depth=100..0\n0 rate=1/16\n1..2 bypass=Off..On\n");
    ASSERT_TRUE(lines.has_value()) << lines.error();
    const auto resolved = resolve_automation(*lines, plugin.target());
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    ASSERT_EQ(resolved->size(), 3u);
    const ParamAutomation& depth = (*resolved)[0];
    EXPECT_EQ(depth.info.name, "Depth");
    EXPECT_EQ(depth.initial, 25.0) << "the value the plug-in holds before the first point";
    ASSERT_EQ(depth.points.size(), 2u);
    // "100 %" reads as 100, and the ramp's "100..0" reads without units because the reader takes a
    // bare number.
    EXPECT_EQ(depth.points[0].to, 100.0);
    EXPECT_TRUE(depth.points[1].ramp);
    EXPECT_EQ(depth.points[1].from, 100.0);
    EXPECT_EQ(depth.points[1].to, 0.0);
    // Rate's "1/16" is index 6 in the fake's list.
    EXPECT_EQ((*resolved)[1].points[0].to, 6.0);

    // Each text parses but resolve_automation refuses it; the messages name the item or line and,
    // for overlaps, the earlier item, whichever of the two is the ramp.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"2 dept=100", "--automation item 1: no parameter 'dept' (the plug-in has: Depth, Rate, Bypass, Meter, Mode)"},
        {"2 dept=100", "--automation takes the id or the name"},
        {"0 depth=1\n3 depth=lots\n", "--automation line 2: 'Depth' refuses 'lots' (it takes 0 % .. 100 %)"},
        {"3 depth=150", "--automation item 1: 150 is outside 0 % .. 100 %"},
        {"3..4 depth=0..150 %", "150 % is outside 0 % .. 100 %"},
        {"3 rate=fast", "'Rate' refuses 'fast' (it takes: 1/1, 1/2"},
        {"3 bypass=maybe", "'Bypass' refuses 'maybe' (it takes: Off, On, or on/off, true/false, 1/0)"},
        {"3 meter=1", "'Meter' is read-only"},
        {"3 mode=On", "'Mode' cannot be automated"},
        {"2..6 depth=0..100; 4 depth=50", "item 2: 'Depth' is already automated there (item 1)"},
        {"4 depth=50; 2..6 depth=0..100", "item 2: 'Depth' is already automated there (item 1)"},
        {"4 depth=50; 4 depth=60", "already automated there (item 1)"},
        {"2..6 depth=0..100; 5..8 depth=0..100", "already automated there"},
    };
    for (const auto& [text, message] : bad) {
        const auto parsed = parse_automation(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        const auto r = resolve_automation(*parsed, plugin.target());
        ASSERT_FALSE(r.has_value()) << text;
        EXPECT_NE(r.error().find(message), std::string::npos) << r.error();
    }
    // Points may touch: a ramp ending where a step starts, and one starting where another ends.
    const auto touching = parse_automation("2..4 depth=0..100; 4 depth=20; 4..6 rate=1/1..1/8; 6..8 rate=1/8..1/1");
    ASSERT_TRUE(touching.has_value());
    EXPECT_TRUE(resolve_automation(*touching, plugin.target()).has_value());
}

TEST(Automation, ATextTakenInAnotherSpellingIsToldOnceWithTheFirstLineThatUsedIt) {
    const FakePlugin plugin;
    // Item 2 repeats "1/16t" and item 4 repeats "1/8t" with the key spelled "Rate", so four uses
    // give only two notices.
    const auto lines = parse_automation("0 rate=1/16t; 2 rate=1/16t; 4..6 rate=1/4T..1/8t; 8 Rate=1/8t");
    ASSERT_TRUE(lines.has_value()) << lines.error();
    std::vector<std::string> respelled;
    const auto resolved = resolve_automation(*lines, plugin.target(), &respelled);
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    ASSERT_EQ(resolved->size(), 1u);
    std::vector<std::pair<double, double>> values;
    for (const auto& p : (*resolved)[0].points) values.emplace_back(p.from, p.to);
    // The fake reads only "1/16T" and "1/8T", so 1/16t gives 7 and the ramp 1/4T..1/8t gives 3..5;
    // the step at beat 8 holds 5.
    EXPECT_EQ(values, (std::vector<std::pair<double, double>>{{7, 7}, {7, 7}, {3, 5}, {5, 5}}));
    EXPECT_EQ(respelled, (std::vector<std::string>{"--automation item 1: '1/16t' read as '1/16T'",
                                                   "--automation item 3: '1/8t' read as '1/8T'"}));
}

TEST(Automation, ValuesFollowStepsAndStraightRamps) {
    ParamAutomation a;
    a.info.min_value = -60.0;
    a.info.max_value = 0.0;
    a.initial = -20.0;
    // Initial -20 before beat 2, a step to -10 at beat 2, a ramp from -60 to 0 over beats 4..8,
    // and a step to -30 at beat 10.
    a.points = {{2.0, 2.0, -10.0, -10.0, false}, {4.0, 8.0, -60.0, 0.0, true}, {10.0, 10.0, -30.0, -30.0, false}};
    // Min -60 and max 0 make normalized units a linear map of the value, so at beat 5, a quarter
    // into the ramp, -60 + 0.25 * 60 = -45, and at 7 it is -15; after the ramp ends at 8 the value
    // holds 0 until the step at 10, which then holds to the end.
    const std::vector<std::pair<double, double>> expected = {
        {-1.0, -20.0}, {1.999, -20.0}, {2.0, -10.0}, {3.99, -10.0}, {4.0, -60.0}, {5.0, -45.0},
        {7.0, -15.0},  {8.0, 0.0},     {9.0, 0.0},   {10.0, -30.0}, {1e6, -30.0},
    };
    for (const auto& [beat, value] : expected) EXPECT_DOUBLE_EQ(a.value_at(beat), value) << beat;

    // A stepped parameter's ramp takes whole steps.
    ParamAutomation stepped;
    stepped.info.max_value = 8.0;
    stepped.info.flags = clap_abi::param_is_stepped;
    // A ramp 0..8 over beats 0..8 passes through value = beat, so 0.4 rounds to step 0, 0.6 to 1,
    // 3.5 to 4 and 7.9 to 8.
    stepped.points = {{0.0, 8.0, 0.0, 8.0, true}};
    EXPECT_EQ(stepped.value_at(0.4), 0.0);
    EXPECT_EQ(stepped.value_at(0.6), 1.0);
    EXPECT_EQ(stepped.value_at(3.5), 4.0);
    EXPECT_EQ(stepped.value_at(7.9), 8.0);
}

}  // namespace
}  // namespace tarvo_render
