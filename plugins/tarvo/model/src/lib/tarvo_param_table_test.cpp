// The parameter table against the engine it feeds.
#include <tarvo/model/tarvo_param_table.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarvo {
namespace {

using plugfw::ParamKind;

constexpr float inf = std::numeric_limits<float>::infinity();

// Which of the fields validate() range-checks a parameter feeds, found by
// storing a value no setting starts at and seeing where it lands: the harmonic
// is 0, the float fields follow in their order, and anything else (choices,
// switches, the root note, whose check is the family's own) is none.
constexpr float MARKER = 1234.0f;
constexpr std::size_t NO_FIELD = FLOAT_FIELDS.size() + 1;

constexpr std::size_t checked_field(const ParamInfo& p) {
    Settings s;
    p.store(s, MARKER);
    if (s.*HARMONIC_FIELD.field == static_cast<std::uint32_t>(MARKER)) return 0;
    for (std::size_t i = 0; i < FLOAT_FIELDS.size(); ++i)
        if (s.*FLOAT_FIELDS[i].field == MARKER) return i + 1;
    return NO_FIELD;
}

template <class T>
constexpr bool offers(const ParamInfo& p, SettingRange<T> range) {
    return p.min == static_cast<float>(range.min) && p.max == static_cast<float>(range.max) &&
           p.def == static_cast<float>(range.def);
}

static_assert(
    [] {
        for (const ParamInfo& p : PARAMS) {
            const std::size_t f = checked_field(p);
            if (f == 0 && !offers(p, HARMONIC_FIELD.range)) return false;
            if (f > 0 && f < NO_FIELD && !offers(p, FLOAT_FIELDS[f - 1].range)) return false;
        }
        return true;
    }(),
    "a parameter offers exactly the range and default validate() holds its field to");
static_assert(
    [] {
        std::array<std::size_t, NO_FIELD> fed{};
        for (const ParamInfo& p : PARAMS) {
            const std::size_t f = checked_field(p);
            const bool number = p.kind == ParamKind::Float || p.kind == ParamKind::Integer;
            if (f < NO_FIELD) ++fed[f];
            else if (number && p.field != ParamField::Note) return false;
        }
        for (const std::size_t n : fed)
            if (n != 1) return false;
        return true;
    }(),
    "every range-checked field is fed by exactly one parameter, and every number but the root note feeds one");
static_assert(offers(param_info(ParamField::Note), ROOT_RANGE), "the root note offers the family's note range");

// The ranges are the same records on both sides (above); what validate() does
// with them at the bounds only a run can show, as it is not constexpr.
TEST(ParamTable, EngineAcceptsExactlyEveryParametersRange) {
    for (const ParamInfo& p : PARAMS) {
        for (const float v : {p.min, p.max, p.def}) {
            Settings s;
            p.store(s, v);
            EXPECT_EQ(validate(s), std::nullopt) << p.id << " at " << v;
        }
        // Choices and switches hold nothing outside their range once stored (below).
        float below = 0.0f;
        float above = 0.0f;
        if (p.kind == ParamKind::Float) {
            below = std::nextafter(p.min, -inf);
            above = std::nextafter(p.max, inf);
        } else if (p.kind == ParamKind::Integer) {
            below = p.min - 1.0f;
            above = p.max + 1.0f;
        } else {
            continue;
        }
        for (const float v : {below, above}) {
            Settings s;
            p.store(s, v);
            EXPECT_NE(validate(s), std::nullopt) << p.id << " at " << v;
        }
    }
}

TEST(ParamTable, EveryParameterFeedsAFieldOfItsOwn) {
    const Settings defaults;
    for (const ParamInfo& p : PARAMS) {
        // The far end of the range from the default, so the field visibly changes.
        const float other = p.def == p.max ? p.min : p.max;
        Settings s;
        p.store(s, other);
        EXPECT_EQ(p.load(s), other) << p.id;
        for (const ParamInfo& q : PARAMS) {
            if (&q == &p) continue;
            EXPECT_EQ(q.load(s), q.load(defaults)) << p.id << " also changed " << q.id;
        }
    }
}

TEST(ParamTable, ChoiceIndicesPastTheListStoreTheFirstChoice) {
    for (const ParamInfo& p : PARAMS) {
        if (p.kind != ParamKind::Choice) continue;
        for (const float index : {p.max + 1.0f, 200.0f, -1.0f}) {
            Settings s;
            p.store(s, p.max);
            p.store(s, index);
            EXPECT_EQ(p.load(s), 0.0f) << p.id << " index " << index;
        }
    }
}

TEST(ParamTable, ChoicesInTheEnginesOrderWithStableIds) {
    EXPECT_EQ(param_info(ParamField::Rate).variants.size(), RATE_COUNT);
    EXPECT_EQ(RATE_CHOICES[8].name, "1/16T");
    EXPECT_EQ(RATE_CHOICES[8].id, "1-16t");
    Settings s;
    param_info(ParamField::Rate).store(s, 6.0f);
    EXPECT_EQ(s.rate, Rate::QuarterTriplet);
    param_info(ParamField::Source).store(s, 1.0f);
    EXPECT_EQ(s.source, Source::Midi);
    param_info(ParamField::Scale).store(s, 3.0f);
    EXPECT_EQ(s.pitch.scale, Scale::RootOnly);
    EXPECT_EQ(SCALE_CHOICES[3].name, "Root only");
    EXPECT_EQ(SCALE_CHOICES[0].id, "free");
}

TEST(ParamTable, LookupByFieldAndHostOrder) {
    for (std::size_t i = 0; i < PARAM_COUNT; ++i) EXPECT_EQ(&param_info(PARAMS[i].field), &PARAMS[i]);
    EXPECT_EQ(param_info(ParamField::LowCut).id, "low_cut");
}

}  // namespace
}  // namespace tarvo
