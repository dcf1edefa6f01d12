// The best regular match over described faces: stretch narrows first, then style, then
// weight, and the first candidate left in list order wins.
#include <gtest/gtest.h>
#include <random>
#include <tuple>
#include <vector>

#include "render/fonts.h"
#include "tests/support/test_name.h"

namespace {

constexpr FontStyle normal = FontStyle::normal;
constexpr FontStyle italic = FontStyle::italic;
constexpr FontStyle oblique = FontStyle::oblique;

struct MatchCase {
    const char* what;
    std::vector<FaceTraits> candidates;
    std::size_t chosen;
};
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.what;
}
class BestMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(BestMatchTest, ChoosesTheExpectedCandidate) {
    EXPECT_EQ(best_regular_match(GetParam().candidates), GetParam().chosen) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BestMatchTest,
    testing::Values(
        MatchCase{"single face", {{700, 2.0f, italic}}, 0},
        MatchCase{"regular over bold and italic",
                  {{700, 1, normal}, {400, 1, italic}, {400, 1, normal}},
                  2},
        MatchCase{"400 over 500", {{500, 1, normal}, {400, 1, normal}}, 1},
        MatchCase{"500 over lighter and heavier",
                  {{300, 1, normal}, {600, 1, normal}, {500, 1, normal}},
                  2},
        MatchCase{"nearest lighter over heavier",
                  {{700, 1, normal}, {200, 1, normal}, {350, 1, normal}, {450, 1, normal}},
                  2},
        MatchCase{"nearest heavier when none is lighter",
                  {{900, 1, normal}, {600, 1, normal}, {800, 1, normal}},
                  1},
        MatchCase{"450 counts as heavier, after 500", {{450, 1, normal}, {500, 1, normal}}, 1},
        MatchCase{"normal width before style", {{400, 0.875f, normal}, {700, 1, italic}}, 1},
        MatchCase{"widest of the narrower",
                  {{400, 0.5f, normal}, {400, 0.875f, normal}, {400, 0.75f, normal}},
                  1},
        MatchCase{"narrower before wider", {{400, 1.125f, normal}, {400, 0.75f, normal}}, 1},
        MatchCase{"narrowest of the wider",
                  {{400, 2.0f, normal}, {400, 1.25f, normal}, {400, 1.5f, normal}},
                  1},
        MatchCase{"oblique before italic", {{400, 1, italic}, {400, 1, oblique}}, 1},
        MatchCase{"style before weight", {{400, 1, italic}, {900, 1, normal}}, 1},
        MatchCase{"weight only among what stretch and style left",
                  {{400, 1, italic}, {700, 1, normal}, {400, 0.875f, normal}},
                  1},
        MatchCase{"first of equals in list order",
                  {{700, 1, normal}, {400, 1, normal}, {400, 1, normal}},
                  1}),
    [](const auto& info) { return test_name(info.param.what); });

// An independent statement of the same order: the candidate with the least rank tuple.
float stretch_rank(float stretch) {
    if (stretch == 1.0f) return 0.0f;
    return stretch < 1.0f ? 1.0f + (1.0f - stretch) : 10.0f + stretch;
}
int style_rank(FontStyle style) {
    return style == normal ? 0 : style == oblique ? 1 : 2;
}
float weight_rank(float weight) {
    if (weight == 400.0f) return 0.0f;
    if (weight == 500.0f) return 1.0f;
    return weight < 400.0f ? 2.0f + (400.0f - weight) / 1000.0f : 3.0f + weight / 1000.0f;
}

TEST(BestMatchProperty, AgreesWithTheRankOrderOnRandomFamilies) {
    constexpr float weights[] = {100, 200, 300, 350, 400, 450, 500, 600, 700, 900};
    constexpr float stretches[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.5f, 2.0f};
    constexpr FontStyle styles[] = {normal, italic, oblique};
    std::mt19937 random(20240611);
    // Small families drawn from few values, so that ties at every step are common.
    std::uniform_int_distribution<std::size_t> size(1, 8), weight(0, 9), stretch(0, 8), style(0, 2);
    for (int round = 0; round < 5000; ++round) {
        std::vector<FaceTraits> family(size(random));
        for (FaceTraits& face : family)
            face = {weights[weight(random)], stretches[stretch(random)], styles[style(random)]};
        std::size_t expected = 0;
        auto rank = [&](std::size_t i) {
            return std::tuple(stretch_rank(family[i].stretch), style_rank(family[i].style),
                              weight_rank(family[i].weight), i);
        };
        for (std::size_t i = 1; i < family.size(); ++i)
            if (rank(i) < rank(expected)) expected = i;
        ASSERT_EQ(best_regular_match(family), expected) << "round " << round;
    }
}

} // namespace
