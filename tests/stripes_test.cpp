// Striped flags: whole-row stripes one canvas wide, moved sideways by an offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "paint/stripes.h"
#include "tests/support/pixels.h"

namespace {

constexpr std::uint32_t below = 0xFF405060;

constexpr std::array<Rgba, 3> three{
    {{0x00, 0x33, 0x99, 255}, {0xFF, 0x94, 0x1E, 255}, {0x06, 0xBD, 0x00, 255}}};
constexpr std::array<std::uint32_t, 3> three_words{0xFF003399, 0xFFFF941E, 0xFF06BD00};

class StripesAtOffset : public testing::TestWithParam<float> {};

// A three-stripe flag of 360 rows a stripe, from x to x + 1800. Each column holds the
// stripe colour blended over what lay below by the share of the column the flag covers.
TEST_P(StripesAtOffset, CoversItsCanvasWidthAndBlendsPartColumns) {
    const float offset = GetParam();
    CanvasPtr canvas = canvas_of(below);
    paint_stripes(*canvas, three, offset);
    const auto pixels = canvas_pixels(*canvas);
    for (int x = 0; x < 1800; ++x) {
        const float left = std::max(static_cast<float>(x), offset);
        const float right = std::min(static_cast<float>(x + 1), offset + 1800);
        const float share = std::clamp(right - left, 0.0f, 1.0f);
        for (int y = 0; y < 1080; ++y) {
            const std::uint32_t stripe = three_words[static_cast<std::size_t>(y / 360)];
            const std::uint32_t word = pixels[static_cast<std::size_t>(y) * 1800 + x];
            if (share == 1) {
                ASSERT_EQ(word, stripe) << x << ", " << y;
            } else if (share == 0) {
                ASSERT_EQ(word, below) << x << ", " << y;
            } else {
                for (int c = 0; c < 3; ++c) {
                    const float want = share * static_cast<float>(channel(stripe, c)) +
                                       (1 - share) * static_cast<float>(channel(below, c));
                    ASSERT_NEAR(channel(word, c), want, 2.0f) << x << ", " << y << " ch " << c;
                }
                ASSERT_EQ(channel(word, 3), 0xFF);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, StripesAtOffset,
                         testing::Values(0.0f, 900.0f, -900.0f, -1800.0f, 1800.0f, -2500.0f,
                                         3000.0f, 0.5f, -0.25f, 1799.5f, 700.75f));

class StripeCount : public testing::TestWithParam<unsigned> {};

// 1080 / n whole rows a stripe; the rows below the last stripe keep what lay there.
TEST_P(StripeCount, StripesAreWholeRowsHighAndTheRemainderIsUntouched) {
    const unsigned n = GetParam();
    std::vector<Rgba> colours;
    for (unsigned i = 0; i < n; ++i)
        colours.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                           static_cast<std::uint8_t>(255 - i % 200), 255});
    CanvasPtr canvas = canvas_of(below);
    paint_stripes(*canvas, colours, 0);
    const unsigned h = 1080 / n;
    for (unsigned y = 0; y < 1080; ++y) {
        const unsigned i = y / h;
        const std::uint32_t want =
            i < n ? opaque(std::uint32_t{colours[i].r} << 16 | colours[i].g << 8 | colours[i].b)
                  : below;
        for (int x : {0, 1, 900, 1799}) ASSERT_EQ(pixel_at(*canvas, x, y), want) << x << ", " << y;
    }
}

// Seven colours give 154 rows each and leave rows 1078 and 1079 alone; eleven give 98 rows
// and leave the same two.
INSTANTIATE_TEST_SUITE_P(Counts, StripeCount, testing::Values(1u, 3u, 5u, 6u, 7u, 11u, 1080u));

TEST(Stripes, NoColoursPaintNothing) {
    CanvasPtr canvas = canvas_of(below);
    paint_stripes(*canvas, {}, 0);
    for (int y : {0, 540, 1079}) EXPECT_TRUE(run_holds(*canvas, {y, 0, 1800, below}));
}

TEST(Rainbow, SixBandsOf180Rows) {
    constexpr std::array<std::uint32_t, 6> bands{0xFFFF1E26, 0xFFFF941E, 0xFFFFFF00,
                                                 0xFF06BD00, 0xFF001A98, 0xFF760088};
    CanvasPtr canvas = canvas_of(below);
    paint_rainbow(*canvas, 0);
    for (int y = 0; y < 1080; ++y)
        ASSERT_TRUE(run_holds(*canvas, {y, 0, 1800, bands[static_cast<std::size_t>(y / 180)]}));
}

TEST(Rainbow, FollowsItsOffset) {
    CanvasPtr canvas = canvas_of(below);
    paint_rainbow(*canvas, -1000);
    EXPECT_TRUE(run_holds(*canvas, {0, 0, 800, 0xFFFF1E26}));
    EXPECT_TRUE(run_holds(*canvas, {1079, 0, 800, 0xFF760088}));
    EXPECT_TRUE(run_holds(*canvas, {0, 800, 1800, below}));
    EXPECT_TRUE(run_holds(*canvas, {1079, 800, 1800, below}));
}

} // namespace
