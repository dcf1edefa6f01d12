// The star-ring chevron: its ring positions, the chevron itself, and the twelve stars or
// walkers on it.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "paint/star_chevron.h"
#include "tests/support/pixels.h"

namespace {

constexpr Rgba chevron_blue{0x00, 0x33, 0x99, 255};
constexpr Rgba figure_yellow{0xFF, 0xCC, 0x00, 255};
constexpr Rgba beneath{0x40, 0x80, 0x40, 255};

// The ring at x = 0, in painting order: 9, 3, 12 and 6 o'clock, then 4, 5, 8, 7, 2, 1,
// 10 and 11 o'clock, on a circle of radius 360 about (449.99997, 540).
constexpr std::array<Point, 12> ring_at_0{{
    {89.99997f, 540},
    {809.99997f, 540},
    {449.99997f, 180},
    {449.99997f, 900},
    {761.7691f, 720},
    {629.99997f, 851.76917f},
    {138.23084f, 720},
    {269.99997f, 851.76917f},
    {761.7691f, 360},
    {629.99997f, 228.23087f},
    {138.23084f, 360},
    {269.99997f, 228.23087f},
}};

TEST(RingPositions, TwelveClockPositionsInPaintingOrder) {
    for (const float x : {0.0f, -899.5f, -450.25f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << "x = " << x);
        const std::array<Point, 12> ring = ring_positions(x);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "position " << i + 1);
            EXPECT_NEAR(ring[i].x, ring_at_0[i].x + x, 1e-3);
            EXPECT_EQ(ring[i].y, ring_at_0[i].y);
        }
    }
}

TEST(RingPositions, CentreIsOneFloatStepBelow450) {
    const std::array<Point, 12> ring = ring_positions(0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ring[2].x), 0x43E0FFFFu);
    // With 450 itself the 9 o'clock figure would stand at 90.
    EXPECT_EQ(ring[0].x, 89.99997f);
    EXPECT_NE(ring[0].x, 90.0f);
}

// Whether a pixel lies wholly inside or wholly outside the chevron with left edge x:
// x <= px and px + 1 <= x + 1080 - |y - 540| over the whole pixel.
enum class Side { inside, outside, edge };
Side chevron_side(float x, int px, int py) {
    const float top = std::abs(static_cast<float>(py) - 540.0f);
    const float bottom = std::abs(static_cast<float>(py + 1) - 540.0f);
    const float far = std::max(top, bottom);
    const float near = (py < 540 && py + 1 > 540) ? 0.0f : std::min(top, bottom);
    if (px >= x && px + 1 <= x + 1080.0f - far) return Side::inside;
    if (px + 1 <= x || px >= x + 1080.0f - near) return Side::outside;
    return Side::edge;
}

// The chevron's two forms, the walkers of size 30.
enum class Figures { stars, walkers };
void paint_with(Canvas& canvas, Figures figures, std::uint8_t pose, float x) {
    if (figures == Figures::walkers)
        paint_star_chevron_with_walkers(canvas, pose, x, 30);
    else
        paint_star_chevron_with_stars(canvas, x);
}

struct ChevronCase {
    float x;
    Figures figures;
};
class StarChevronShapeTest : public testing::TestWithParam<ChevronCase> {};

TEST_P(StarChevronShapeTest, BlueInsideUntouchedOutsideAwayFromTheFigures) {
    const auto [x, figures] = GetParam();
    CanvasPtr canvas = blank_canvas(beneath);
    paint_with(*canvas, figures, 2, x);
    const std::array<Point, 12> ring = ring_positions(x);
    int wrong = 0;
    for (int py = 0; py < 1080; ++py) {
        for (int px = 0; px < 1800; ++px) {
            bool near_figure = false;
            for (const Point p : ring)
                near_figure |= std::hypot(px + 0.5f - p.x, py + 0.5f - p.y) < 70.0f;
            if (near_figure) continue;
            const Side side = chevron_side(x, px, py);
            const std::uint32_t pixel = pixel_at(*canvas, px, py);
            if ((side == Side::inside && pixel != word_of(chevron_blue)) ||
                (side == Side::outside && pixel != word_of(beneath))) {
                if (++wrong <= 5) ADD_FAILURE() << "pixel (" << px << ", " << py << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Offsets, StarChevronShapeTest,
                         testing::Values(
                             // Only the point shows: the triangle (0, 360), (180, 540), (0, 720);
                             // every figure is still left of the canvas.
                             ChevronCase{-900, Figures::stars}, ChevronCase{-900, Figures::walkers},
                             ChevronCase{-899.5f, Figures::stars},
                             ChevronCase{-450, Figures::stars}, ChevronCase{0, Figures::stars},
                             ChevronCase{0, Figures::walkers}, ChevronCase{720, Figures::walkers}));

TEST(StarChevron, LeftOfTheCanvasChangesNothing) {
    // The tip lies at x + 1080; stars reach x + 867.06 and walkers less.
    const CanvasPtr untouched = blank_canvas(beneath);
    for (const float x : {-1080.0f, -1500.0f, -100000.0f}) {
        for (const Figures figures : {Figures::stars, Figures::walkers}) {
            SCOPED_TRACE(testing::Message()
                         << "x = " << x << ", walkers " << (figures == Figures::walkers));
            CanvasPtr canvas = blank_canvas(beneath);
            paint_with(*canvas, figures, 1, x);
            EXPECT_TRUE(std::ranges::equal(canvas_pixels(*canvas), canvas_pixels(*untouched)));
        }
    }
}

TEST(StarChevron, StarsStandSeparateOnTheRing) {
    CanvasPtr canvas = blank_canvas(beneath);
    paint_star_chevron_with_stars(*canvas, 0);
    for (const Point p : ring_at_0) {
        SCOPED_TRACE(testing::Message() << "star at (" << p.x << ", " << p.y << ")");
        const int cx = static_cast<int>(p.x), cy = static_cast<int>(p.y);
        // The solid middle, and below it between the two lower points.
        EXPECT_EQ(pixel_at(*canvas, cx, cy), word_of(figure_yellow));
        EXPECT_EQ(pixel_at(*canvas, cx + 1, cy), word_of(figure_yellow));
        EXPECT_EQ(pixel_at(*canvas, cx, cy + 20), word_of(figure_yellow));
        // Blue chevron all round, just beyond the star's reach of 60.
        EXPECT_EQ(pixel_at(*canvas, cx, cy - 64), word_of(chevron_blue));
        EXPECT_EQ(pixel_at(*canvas, cx, cy + 64), word_of(chevron_blue));
        EXPECT_EQ(pixel_at(*canvas, cx - 64, cy), word_of(chevron_blue));
        EXPECT_EQ(pixel_at(*canvas, cx + 64, cy), word_of(chevron_blue));
    }
    // Halfway between neighbouring stars on the ring (93 pixels from each) it is blue.
    for (int k = 0; k < 12; ++k) {
        const double angle = (15.0 + 30.0 * k) * std::acos(-1.0) / 180.0;
        const double reach = 360.0 * std::cos(15.0 * std::acos(-1.0) / 180.0);
        const int px = static_cast<int>(449.99997 + reach * std::cos(angle));
        const int py = static_cast<int>(540.0 + reach * std::sin(angle));
        SCOPED_TRACE(testing::Message() << "between stars at (" << px << ", " << py << ")");
        EXPECT_EQ(pixel_at(*canvas, px, py), word_of(chevron_blue));
    }
}

TEST(StarChevron, TwelveOClockStarPointsUpTo120) {
    CanvasPtr canvas = blank_canvas(beneath);
    paint_star_chevron_with_stars(*canvas, 0);
    // The point lies at (449.99997, 120), on the boundary of columns 449 and 450.
    for (const int col : {449, 450}) {
        SCOPED_TRACE(testing::Message() << "column " << col);
        EXPECT_EQ(pixel_at(*canvas, col, 119), word_of(chevron_blue));
        EXPECT_NE(pixel_at(*canvas, col, 120), word_of(chevron_blue));
        EXPECT_EQ(pixel_at(*canvas, col, 130), word_of(figure_yellow));
    }
    EXPECT_EQ(pixel_at(*canvas, 446, 121), word_of(chevron_blue));
    EXPECT_EQ(pixel_at(*canvas, 453, 121), word_of(chevron_blue));
}

struct WalkerRingCase {
    std::uint8_t pose;
    float size;
    bool left_leg_straight, right_leg_straight;
};
class StarChevronWalkersTest : public testing::TestWithParam<WalkerRingCase> {};

TEST_P(StarChevronWalkersTest, WalkersInTheCallersPoseAndSizeAndNoStars) {
    const WalkerRingCase c = GetParam();
    CanvasPtr canvas = blank_canvas(beneath);
    paint_star_chevron_with_walkers(*canvas, c.pose, 0, c.size);
    const std::uint32_t blue = word_of(chevron_blue), yellow = word_of(figure_yellow);
    for (const Point p : ring_at_0) {
        SCOPED_TRACE(testing::Message() << "figure at (" << p.x << ", " << p.y << ")");
        // Where a star would be solid: inside the walker's triangle and between its legs.
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x), static_cast<int>(p.y - 10)), blue);
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x), static_cast<int>(p.y + 20)), blue);
        // A straight leg reaches down to y + size; a bent one stops at y + 0.8 size.
        const int foot_row = static_cast<int>(p.y + c.size - 2);
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x - c.size / 4), foot_row),
                  c.left_leg_straight ? yellow : blue);
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x + c.size / 4), foot_row),
                  c.right_leg_straight ? yellow : blue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PosesAndSizes, StarChevronWalkersTest,
    testing::Values(WalkerRingCase{0, 30, false, true}, WalkerRingCase{1, 30, true, false},
                    WalkerRingCase{2, 30, true, true}, WalkerRingCase{255, 30, true, true},
                    WalkerRingCase{2, 60, true, true}, WalkerRingCase{0, 60, false, true}));

} // namespace
