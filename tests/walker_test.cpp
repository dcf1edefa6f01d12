// The walking figure: its path in each pose, and the stroked pixels (feet, joins, the
// unfilled insides, overlaps).
#include <gtest/gtest.h>

#include <vector>

#include "paint/walker.h"
#include "tests/support/pixels.h"

namespace {

constexpr Rgba walker_blue{0x14, 0x00, 0xF0, 255};

// Where the pose-dependent ends of a size-30 figure lie, relative to (x, y).
struct PoseEnds {
    std::uint8_t pose;
    Point left_foot, right_foot, left_hand, right_hand;
};

std::vector<PathOp> size_30_figure(const PoseEnds& e) {
    auto m = [](float x, float y) { return PathOp{PathVerb::move, {x, y}, {}}; };
    auto l = [](float x, float y) { return PathOp{PathVerb::line, {x, y}, {}}; };
    auto lp = [](Point p) { return PathOp{PathVerb::line, p, {}}; };
    return {
        // The triangle ends where it began, by a line.
        m(-30, 0),       l(0, -30),   l(30, 0),         l(-30, 0),       m(-7.5f, 0),
        lp(e.left_foot), m(7.5f, 0),  lp(e.right_foot), m(-12, -16),     l(-6, -16),
        l(-6, -22),      l(-12, -22), l(-12, -16),      lp(e.left_hand), m(12, -16),
        l(6, -16),       l(6, -22),   l(12, -22),       l(12, -16),      lp(e.right_hand),
    };
}

class WalkerPathTest : public testing::TestWithParam<PoseEnds> {};

TEST_P(WalkerPathTest, FollowsTheFigureTableWhereverItStands) {
    const std::vector<PathOp> expected = size_30_figure(GetParam());
    for (const Point origin : {Point{0, 0}, Point{1125, 690}, Point{1125, 510},
                               Point{761.7691f, 720}, Point{-899.5f, 851.76917f}}) {
        SCOPED_TRACE(testing::Message() << "at (" << origin.x << ", " << origin.y << ")");
        const Path path = walker_path(GetParam().pose, origin.x, origin.y, 30.0f);
        ASSERT_EQ(path.ops.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "operation " << i);
            EXPECT_EQ(path.ops[i].verb, expected[i].verb);
            EXPECT_NEAR(path.ops[i].to.x - origin.x, expected[i].to.x, 1e-3);
            EXPECT_NEAR(path.ops[i].to.y - origin.y, expected[i].to.y, 1e-3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, WalkerPathTest,
                         testing::Values(
                             // Left leg bent, right arm raised.
                             PoseEnds{0, {-12, 24}, {7.5f, 30}, {-36, -16}, {31.2f, -35.2f}},
                             // Right leg bent, left arm raised.
                             PoseEnds{1, {-7.5f, 30}, {3, 24}, {-31.2f, -35.2f}, {36, -16}},
                             // Neutral: both legs straight, both arms level.
                             PoseEnds{2, {-7.5f, 30}, {7.5f, 30}, {-36, -16}, {36, -16}}));

TEST(WalkerPath, EveryPoseOtherThanZeroAndOneIsTheNeutralFigure) {
    const Path neutral = walker_path(2, 1125, 690, 30);
    for (const std::uint8_t pose : {3, 4, 128, 255}) {
        SCOPED_TRACE(testing::Message() << "pose " << int{pose});
        EXPECT_EQ(walker_path(pose, 1125, 690, 30).ops, neutral.ops);
    }
}

TEST(WalkerPath, RaisedArmOffsetIsEightTenthsOfEightTenthsOfTheSize) {
    // 0.8 x (0.8 x 30) is 19.200001 in floats, where 0.64 x 30 would give 19.199999.
    const Path pose_1 = walker_path(1, 0, 0, 30);
    EXPECT_EQ(pose_1.ops[13].to, (Point{-31.200001f, -35.200001f}));
    const Path pose_0 = walker_path(0, 0, 0, 30);
    EXPECT_EQ(pose_0.ops[19].to, (Point{31.200001f, -35.200001f}));
}

struct SquareCase {
    float size;
    float bottom; // the squares' lower side, relative to y
    float side;
};
class WalkerSquaresTest : public testing::TestWithParam<SquareCase> {};

TEST_P(WalkerSquaresTest, SitTwoPixelsBelowThreeFifthsOfTheSize) {
    const auto [size, bottom, side] = GetParam();
    const Path path = walker_path(2, 400, 500, size);
    for (const std::size_t first : {8u, 14u}) { // the two squares' move-tos
        SCOPED_TRACE(testing::Message() << "square starting at operation " << first);
        ASSERT_EQ(path.ops[first].verb, PathVerb::move);
        EXPECT_FLOAT_EQ(path.ops[first].to.y - 500, bottom);
        EXPECT_FLOAT_EQ(path.ops[first + 2].to.y - 500, bottom - side);
        EXPECT_FLOAT_EQ(std::abs(path.ops[first + 1].to.x - path.ops[first].to.x), side);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, WalkerSquaresTest,
                         testing::Values(SquareCase{10, -4, 2}, SquareCase{30, -16, 6},
                                         SquareCase{60, -34, 12}, SquareCase{100, -58, 20}));

// ---- stroked pixels ----

struct FootCase {
    std::uint8_t pose;
    float x, y, size;
    int column;    // the leg's centre column
    bool straight; // whether that leg reaches the full length
};
class WalkerFeetTest : public testing::TestWithParam<FootCase> {};

TEST_P(WalkerFeetTest, StraightLegsEndFlushAtTheFullLength) {
    const FootCase c = GetParam();
    CanvasPtr canvas = blank_canvas(white);
    paint_walker(*canvas, c.pose, walker_blue, c.x, c.y, c.size);
    const int foot_row = static_cast<int>(c.y + c.size); // the first row below a straight foot
    // Just below the base a straight leg covers its column fully; a bent one, slanting
    // away from it, still touches it.
    const std::uint32_t top = pixel_at(*canvas, c.column, static_cast<int>(c.y) + 2);
    if (c.straight)
        EXPECT_EQ(top, word_of(walker_blue));
    else
        EXPECT_NE(top, word_of(white));
    EXPECT_EQ(pixel_at(*canvas, c.column, foot_row - 1),
              c.straight ? word_of(walker_blue) : word_of(white));
    // Butt caps add nothing below the end.
    EXPECT_EQ(pixel_at(*canvas, c.column, foot_row), word_of(white));
    EXPECT_EQ(pixel_at(*canvas, c.column, foot_row + 1), word_of(white));
}

INSTANTIATE_TEST_SUITE_P(
    PosesAndSizes, WalkerFeetTest,
    testing::Values(
        // The lone walker's first height: legs at 1117.5 and 1132.5, feet at 720.
        FootCase{0, 1125, 690, 30, 1117, false}, FootCase{0, 1125, 690, 30, 1132, true},
        FootCase{1, 1125, 690, 30, 1117, true}, FootCase{1, 1125, 690, 30, 1132, false},
        FootCase{2, 1125, 690, 30, 1117, true}, FootCase{2, 1125, 690, 30, 1132, true},
        FootCase{255, 1125, 510, 30, 1117, true}, FootCase{255, 1125, 510, 30, 1132, true},
        // A larger figure keeps the 3-pixel line: legs at 875 and 925, feet at 600.
        FootCase{0, 900, 500, 100, 875, false}, FootCase{2, 900, 500, 100, 875, true},
        FootCase{1, 900, 500, 100, 925, false}, FootCase{2, 900, 500, 100, 925, true}));

TEST(WalkerStroke, LineStaysThreePixelsWideAtAnySize) {
    for (const float size : {30.0f, 100.0f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        CanvasPtr canvas = blank_canvas(black);
        paint_walker(*canvas, 2, white, 900, 500, size);
        // The left leg's centre line is x - size / 4; count the covered columns across it.
        const int row = static_cast<int>(500 + size / 2);
        double width = 0;
        for (int col = 700; col < 900; ++col) width += coverage_at(*canvas, col, row);
        EXPECT_NEAR(width, 3.0, 0.02);
    }
}

struct InsideCase {
    float size;
    int dx, dy; // a pixel relative to (x, y)
};
class WalkerInsideTest : public testing::TestWithParam<InsideCase> {};

TEST_P(WalkerInsideTest, ShowsWhatLiesBeneath) {
    const InsideCase c = GetParam();
    constexpr Rgba beneath{0x33, 0xAA, 0x55, 255};
    for (const std::uint8_t pose : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "pose " << int{pose});
        CanvasPtr canvas = blank_canvas(beneath);
        paint_walker(*canvas, pose, walker_blue, 900, 500, c.size);
        EXPECT_EQ(pixel_at(*canvas, 900 + c.dx, 500 + c.dy), word_of(beneath));
    }
}

INSTANTIATE_TEST_SUITE_P(TriangleAndSquares, WalkerInsideTest,
                         testing::Values(
                             // The triangle's inside, between the legs' tops.
                             InsideCase{30, 0, -10}, InsideCase{30, -15, -5},
                             InsideCase{100, 0, -20},
                             // Both squares at size 100 (20 pixels a side), on either side of the
                             // triangle's slanted side that crosses each of them.
                             InsideCase{100, -36, -72}, InsideCase{100, -26, -64},
                             InsideCase{100, 35, -72}, InsideCase{100, 25, -64}));

struct JoinCase {
    const char* what;
    int x, y;
    double min_coverage, max_coverage;
};
class WalkerJoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(WalkerJoinTest, CornersOfTheLoneWalker) {
    const JoinCase c = GetParam();
    CanvasPtr canvas = blank_canvas(black);
    paint_walker(*canvas, 2, white, 1125, 690, 30);
    const double coverage = coverage_at(*canvas, c.x, c.y);
    EXPECT_GE(coverage, c.min_coverage) << c.what;
    EXPECT_LE(coverage, c.max_coverage) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    TriangleCorners, WalkerJoinTest,
    testing::Values(
        // The start corner (1095, 690): base and first side end flush, and a miter would
        // reach out to (1091.4, 691.5) over these two pixels.
        JoinCase{"notch, outer corner", 1094, 690, 0, 0.02},
        JoinCase{"notch, below the base's end", 1093, 691, 0, 0.02},
        JoinCase{"base's end, flush at 1095", 1095, 690, 1, 1},
        // The apex (1125, 660): the miter's tip reaches up to 657.9; a bevel would stop at
        // 658.9 and leave row 658 nearly empty.
        JoinCase{"apex miter, left of the tip", 1124, 658, 0.4, 0.8},
        JoinCase{"apex miter, right of the tip", 1125, 658, 0.4, 0.8},
        JoinCase{"above the apex miter", 1124, 656, 0, 0},
        // The bottom-right corner (1155, 690): the miter reaches out to (1158.6, 691.5).
        JoinCase{"bottom-right miter", 1157, 691, 0.3, 0.7}));

TEST(WalkerStroke, OverlapsWithinOneSubpathCoverOnce) {
    CanvasPtr canvas = blank_canvas(black);
    paint_walker(*canvas, 2, white, 1125, 690, 30);
    // Row 675 is the lower half-covered edge of the right square's bottom side (from
    // 1131 to 1137) and, past 1137, of the level arm. At 1135 and 1136 the square's last
    // side and its join with the arm cover the same half row again: a second coat would
    // show there as a brighter pixel.
    const double half = coverage_at(*canvas, 1133, 675);
    EXPECT_NEAR(half, 0.5, 0.07);
    for (const int col : {1134, 1135, 1136, 1137, 1145, 1155}) {
        SCOPED_TRACE(testing::Message() << "column " << col);
        EXPECT_EQ(coverage_at(*canvas, col, 675), half);
    }
    // Mirrored on the left square (from 1113 to 1119), its last side and join at 1113/1114.
    for (const int col : {1113, 1114, 1116, 1100, 1095}) {
        SCOPED_TRACE(testing::Message() << "column " << col);
        EXPECT_EQ(coverage_at(*canvas, col, 675), half);
    }
}

TEST(WalkerStroke, CrossingSubpathsCoverTheirUnionOnce) {
    CanvasPtr canvas = blank_canvas(black);
    paint_walker(*canvas, 2, white, 1125, 690, 30);
    // In pixel (1107, 675) the left arm covers the upper half and the triangle's side
    // (x + y >= 1782.88 there) covers 0.61; their union is 0.93. Painting the two as
    // separate coats would blend 1 - 0.5 x 0.39 = 0.80.
    EXPECT_NEAR(coverage_at(*canvas, 1107, 675), 0.928, 0.03);
    // Where the side alone crosses the same band of rows further down, for comparison.
    EXPECT_NEAR(coverage_at(*canvas, 1106, 676), 0.613, 0.03);
}

TEST(WalkerStroke, PixelsUnderTwoStrokesHoldTheExactColour) {
    CanvasPtr canvas = blank_canvas(white);
    paint_walker(*canvas, 2, walker_blue, 1125, 690, 30);
    // The left leg meets the base; the left arm crosses the triangle's side; the right
    // square's first side meets its last.
    for (const Point p : {Point{1117, 690}, Point{1111, 674}, Point{1137, 674}}) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(p.x), static_cast<int>(p.y)),
                  word_of(walker_blue));
    }
}

} // namespace
