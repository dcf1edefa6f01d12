// The one way shapes are filled, and the rectangle, chevron, circle and star outlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "paint/conventions.h"
#include "tests/support/pixels.h"

namespace {

constexpr float pi = 3.14159265f;

// White over opaque black, so any channel of a pixel is its coverage times 255.
float coverage(const Canvas& canvas, int x, int y) {
    return static_cast<float>(channel(pixel_at(canvas, x, y), 2)) / 255.0f;
}

// ---- fill_solid ----

class FullCoverage : public testing::TestWithParam<std::uint32_t> {};

TEST_P(FullCoverage, LeavesTheExactWordWhateverLayBelow) {
    const std::uint32_t below = GetParam();
    CanvasPtr canvas = canvas_of(below);
    fill_solid(*canvas, rectangle_path(10, 20, 100, 50), {0x00, 0x33, 0x99, 255});
    for (const auto& [x, y] : {std::pair{10, 20}, {109, 20}, {10, 69}, {109, 69}, {60, 45}})
        EXPECT_EQ(pixel_at(*canvas, x, y), 0xFF003399u) << x << ", " << y;
    // The rectangle's own edges fall on pixel boundaries: its neighbours keep what they had.
    for (const auto& [x, y] : {std::pair{9, 20}, {110, 20}, {10, 19}, {10, 70}})
        EXPECT_EQ(pixel_at(*canvas, x, y), below) << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, FullCoverage,
                         testing::Values(0xFFFFFFFFu, 0xFF000000u, 0x00000000u, 0xFFFF941Eu,
                                         0x80402010u));

// ---- shapes outside the canvas ----

struct OutsideCase {
    std::string name;
    Path path;
};
class OutsideShape : public testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideShape, ChangesNothing) {
    CanvasPtr canvas = canvas_of(0xFF123456);
    fill_solid(*canvas, GetParam().path, {0xFF, 0xFF, 0xFF, 255});
    const auto pixels = canvas_pixels(*canvas);
    const auto changed = std::find_if(pixels.begin(), pixels.end(),
                                      [](std::uint32_t word) { return word != 0xFF123456u; });
    EXPECT_EQ(changed, pixels.end()) << "pixel " << (changed - pixels.begin()) << " changed";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OutsideShape,
    testing::Values(OutsideCase{"RectangleLeft", rectangle_path(-100, 0, 100, 1080)},
                    OutsideCase{"RectangleRight", rectangle_path(1800, 0, 50, 1080)},
                    OutsideCase{"RectangleAbove", rectangle_path(0, -30, 1800, 30)},
                    OutsideCase{"RectangleBelow", rectangle_path(0, 1080, 1800, 30)},
                    OutsideCase{"ChevronTipAtLeftEdge", chevron_path(-675, 135)},
                    OutsideCase{"ChevronFarLeft", chevron_path(-5000, 540)},
                    OutsideCase{"ChevronRight", chevron_path(1800, 90)},
                    OutsideCase{"CircleLeft", circle_path(-135, 135)},
                    OutsideCase{"CircleRight", circle_path(1935, 135)},
                    OutsideCase{"StarLeft", star_path(-57.1f, 300)},
                    OutsideCase{"StarAbove", star_path(300, -48.6f)},
                    OutsideCase{"StarBelow", star_path(300, 1140)}),
    [](const auto& info) { return info.param.name; });

// ---- chevron ----

struct ChevronPlacement {
    float a, w;
};
class ChevronCoverage : public testing::TestWithParam<ChevronPlacement> {};

// The chevron covers a <= x <= a + w + 540 - |y - 540|. Pixels whose square lies clear of
// both edges (the slanted one is at 45 degrees, so a pixel reaches 1 px across it
// horizontally) must be wholly painted or wholly untouched.
TEST_P(ChevronCoverage, CoversExactlyTheStripAndItsPoint) {
    const auto [a, w] = GetParam();
    CanvasPtr canvas = canvas_of(0xFFFFFFFF);
    fill_solid(*canvas, chevron_path(a, w), {0x94, 0x55, 0x16, 255});
    const auto pixels = canvas_pixels(*canvas);
    int inside = 0, outside = 0;
    for (int y = 0; y < 1080; y += 3) {
        for (int x = 0; x < 1800; ++x) {
            const float cx = static_cast<float>(x) + 0.5f, cy = static_cast<float>(y) + 0.5f;
            const float from_left = cx - a;
            const float from_point = a + w + 540 - std::fabs(cy - 540) - cx;
            const std::uint32_t word = pixels[static_cast<std::size_t>(y) * 1800 + x];
            if (from_left > 0.6f && from_point > 1.1f) {
                ASSERT_EQ(word, 0xFF945516u) << x << ", " << y;
                ++inside;
            } else if (from_left < -0.6f || from_point < -1.1f) {
                ASSERT_EQ(word, 0xFFFFFFFFu) << x << ", " << y;
                ++outside;
            }
        }
    }
    // Each case has both regions on the canvas.
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(Placements, ChevronCoverage,
                         testing::Values(ChevronPlacement{0, 135}, ChevronPlacement{270, 90},
                                         ChevronPlacement{-500.5f, 135},
                                         ChevronPlacement{1400, 540},
                                         ChevronPlacement{300.25f, 90}));

TEST(ChevronPath, IsAnUnclosedPentagonWithItsTipSummedFromTheLeftEdge) {
    // With these numbers (a + 540) + w rounds differently from a + (w + 540) and (a + w) + 540.
    const float a = 0.7f, w = 135.1f;
    const float tip = (a + 540.0f) + w;
    ASSERT_NE(tip, a + (w + 540.0f));
    ASSERT_NE(tip, (a + w) + 540.0f);
    const std::vector<PathOp> want{
        {PathVerb::move, {a, 0}, {}},     {PathVerb::line, {a + w, 0}, {}},
        {PathVerb::line, {tip, 540}, {}}, {PathVerb::line, {a + w, 1080}, {}},
        {PathVerb::line, {a, 1080}, {}},  {PathVerb::line, {a, 0}, {}},
    };
    EXPECT_EQ(chevron_path(a, w).ops, want);
}

// ---- circle ----

TEST(CirclePath, StartsWithALineThenEightQuarterPiCurvesClockwise) {
    const float cx = 700, r = 135;
    const Path path = circle_path(cx, r);
    ASSERT_EQ(path.ops.size(), 9u);
    EXPECT_EQ(path.ops[0].verb, PathVerb::line);
    EXPECT_EQ(path.ops[0].to, (Point{cx + r, 540}));
    const float control_r = r / std::cos(pi / 8);
    for (int k = 0; k < 8; ++k) {
        const PathOp& op = path.ops[1 + k];
        ASSERT_EQ(op.verb, PathVerb::quad);
        // y grows downwards, so the angle grows clockwise on screen.
        const float end = static_cast<float>(k + 1) * pi / 4, mid = end - pi / 8;
        EXPECT_NEAR(op.to.x, cx + r * std::cos(end), 1e-3f) << k;
        EXPECT_NEAR(op.to.y, 540 + r * std::sin(end), 1e-3f) << k;
        EXPECT_NEAR(op.control.x, cx + control_r * std::cos(mid), 1e-3f) << k;
        EXPECT_NEAR(op.control.y, 540 + control_r * std::sin(mid), 1e-3f) << k;
    }
}

struct CircleCase {
    int cx;
    float r;
};
class CircleCoverage : public testing::TestWithParam<CircleCase> {};

TEST_P(CircleCoverage, OutlineLiesWithinAFractionOfAPixelOfTheCircle) {
    const auto [cx, r] = GetParam();
    CanvasPtr canvas = canvas_of(0xFF000000);
    fill_solid(*canvas, circle_path(static_cast<float>(cx), r), {0xFF, 0xFF, 0xFF, 255});

    // In every direction: pixels wholly inside the disc are painted, pixels clear of it are
    // not. A pixel reaches 0.71 px from its centre; the curves may bulge up to 0.42 px out.
    for (int k = 0; k < 96; ++k) {
        const float angle = static_cast<float>(k) * 2 * pi / 96;
        auto pixel_towards = [&](float d) {
            return std::pair{static_cast<int>(std::floor(cx + d * std::cos(angle))),
                             static_cast<int>(std::floor(540 + d * std::sin(angle)))};
        };
        for (float d : {0.0f, r / 2, r - 1.6f}) {
            const auto [x, y] = pixel_towards(d);
            EXPECT_EQ(pixel_at(*canvas, x, y), 0xFFFFFFFFu) << x << ", " << y;
        }
        const auto [x, y] = pixel_towards(r + 2.2f);
        EXPECT_EQ(pixel_at(*canvas, x, y), 0xFF000000u) << x << ", " << y;
    }

    // Along the four axes the curves meet the circle exactly; the coverage of the pixels
    // from the centre outwards adds up to the radius.
    float right = 0, left = 0, down = 0, up = 0;
    const int reach = static_cast<int>(r) + 3;
    for (int i = 0; i < reach; ++i) {
        right += coverage(*canvas, cx + i, 540);
        left += coverage(*canvas, cx - 1 - i, 540);
        down += coverage(*canvas, cx, 540 + i);
        up += coverage(*canvas, cx, 539 - i);
    }
    for (float sum : {right, left, down, up}) EXPECT_NEAR(sum, r, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Discs, CircleCoverage,
                         testing::Values(CircleCase{180, 135}, CircleCase{180, 108.00001f},
                                         CircleCase{1400, 37.5f}, CircleCase{900, 250}));

// ---- star ----

TEST(StarPath, StartsAtTheTopWithAZeroLengthLineAndStaysOpen) {
    for (const auto& [px, py] : {std::pair{0.0f, 0.0f}, {300.5f, 300.2f}, {-57.1f, 1140.0f}}) {
        const Path path = star_path(px, py);
        ASSERT_EQ(path.ops.size(), 6u);
        EXPECT_EQ(path.ops[0].verb, PathVerb::move);
        // cos of the 32-bit half pi is -4.371139e-8, so the top lies just right of px.
        EXPECT_EQ(path.ops[0].to, (Point{px + 2.6226833e-6f, py - 60}));
        EXPECT_EQ(path.ops[1].verb, PathVerb::line);
        EXPECT_EQ(path.ops[1].to, path.ops[0].to) << "the first line has length zero";
        // Top, lower right, upper left, upper right, lower left: each edge skips a point.
        const Point corners[] = {
            {0, -60}, {35.27f, 48.54f}, {-57.06f, -18.54f}, {57.06f, -18.54f}, {-35.27f, 48.54f}};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(path.ops[1 + k].verb, PathVerb::line);
            EXPECT_NEAR(path.ops[1 + k].to.x - px, corners[k].x, 0.01f) << k;
            EXPECT_NEAR(path.ops[1 + k].to.y - py, corners[k].y, 0.01f) << k;
        }
    }
}

TEST(StarFill, IsSolidWithinItsBoundingBox) {
    const float px = 300.5f, py = 300.2f;
    CanvasPtr canvas = canvas_of(0xFF000000);
    fill_solid(*canvas, star_path(px, py), {0xFF, 0xFF, 0xFF, 255});

    // Touched pixels span px - 57.06 .. px + 57.06 and py - 60 .. py + 48.54.
    int left = 1800, right = -1, top = 1080, bottom = -1;
    const auto pixels = canvas_pixels(*canvas);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1800; ++x) {
            if (pixels[static_cast<std::size_t>(y) * 1800 + x] == 0xFF000000u) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(left, 243);
    EXPECT_EQ(right, 357);
    EXPECT_EQ(top, 240);
    EXPECT_EQ(bottom, 348);

    // The inner pentagon (radius about 22.9) is filled too: no hole in the middle.
    for (int y = 280; y <= 320; ++y) {
        for (int x = 280; x <= 320; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - px;
            const float dy = static_cast<float>(y) + 0.5f - py;
            if (std::hypot(dx, dy) < 21) {
                EXPECT_EQ(pixel_at(*canvas, x, y), 0xFFFFFFFFu) << x << ", " << y;
            }
        }
    }
    // Well out along each of the five points it is painted; between the points it is not.
    for (int k = 0; k < 5; ++k) {
        const float point = -pi / 2 + static_cast<float>(k) * 2 * pi / 5;
        const float gap = point + pi / 5;
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(px + 45 * std::cos(point)),
                           static_cast<int>(py + 45 * std::sin(point))),
                  0xFFFFFFFFu)
            << "point " << k;
        EXPECT_EQ(pixel_at(*canvas, static_cast<int>(px + 40 * std::cos(gap)),
                           static_cast<int>(py + 40 * std::sin(gap))),
                  0xFF000000u)
            << "gap " << k;
    }
}

} // namespace

// The scale that paints the picture at a size: 5:3, from 1800 x 1080 to four times that, both
// sides whole; in lowest terms.
struct SizeScale {
    std::int64_t width, height;
    std::optional<Scale> scale;
};
class PictureScale : public testing::TestWithParam<SizeScale> {};

TEST_P(PictureScale, FillsTheSizeExactly) {
    const auto scale = picture_scale(GetParam().width, GetParam().height);
    EXPECT_EQ(scale, GetParam().scale);
    if (scale) {
        EXPECT_EQ(1800 * scale->numerator, GetParam().width * scale->denominator);
        EXPECT_EQ(1080 * scale->numerator, GetParam().height * scale->denominator);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureScale,
    testing::Values(SizeScale{1800, 1080, Scale{1, 1}}, SizeScale{3600, 2160, Scale{2, 1}},
                    SizeScale{4800, 2880, Scale{8, 3}}, SizeScale{2700, 1620, Scale{3, 2}},
                    SizeScale{7200, 4320, Scale{4, 1}}, SizeScale{1805, 1083, Scale{361, 360}},
                    // Beyond four times, below once, another shape, or no whole height.
                    SizeScale{7205, 4323, std::nullopt}, SizeScale{900, 540, std::nullopt},
                    SizeScale{3600, std::int64_t{1} << 62, std::nullopt},
                    SizeScale{3840, 2160, std::nullopt}, SizeScale{3600, 2161, std::nullopt},
                    SizeScale{1801, 1080, std::nullopt}, SizeScale{0, 0, std::nullopt}));
