// The parameter table against the engine it feeds.
#include <tarvo/model/tarvo_param_table.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvo {
namespace {

using clapfw::ParamKind;

constexpr float inf = std::numeric_limits<float>::infinity();

// `validate` keeps its own ranges; they must be the parameters' own, bounds included.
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
        EXPECT_EQ(p.load(defaults), p.def) << p.id << ": the engine's default is the parameter's";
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
