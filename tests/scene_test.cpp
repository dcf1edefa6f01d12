// The whole picture at chosen elapsed times: which flags lie where, and where the emblem
// glyph stands. The flag probes keep clear of antialiased edges, of the lone walker at
// x = 1125 and of the emblem glyph right of scroll + 810 around the baseline y = 600.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/scene.h"

namespace {

constexpr std::uint32_t blue = 0xFF0000FF, red = 0xFFFF0000, black = 0xFF000000, white = 0xFFFFFFFF;
// The second and third flags of the procession.
constexpr std::uint32_t b_pink = 0xFFFF21B1, b_yellow = 0xFFFFD800, b_blue = 0xFF21B1FF;
constexpr std::uint32_t c_blue = 0xFF74D7EE, c_pink = 0xFFFFAFC8;
// The rainbow and the chevrons.
constexpr std::uint32_t r_red = 0xFFFF1E26, r_orange = 0xFFFF941E, r_yellow = 0xFFFFFF00,
                        r_green = 0xFF06BD00, r_purple = 0xFF760088;
constexpr std::uint32_t brown = 0xFF945516, light_blue = 0xFF74D7EE, pink = 0xFFFFAFC8,
                        yellow = 0xFFFDD817, purple = 0xFF760088;

struct SceneCase {
    std::string name;
    float elapsed_ms;
    std::vector<PixelRun> runs;
};
class SceneAt : public testing::TestWithParam<SceneCase> {};

TEST_P(SceneAt, ShowsTheExpectedFlags) {
    CanvasPtr canvas = scene_at(GetParam().elapsed_ms);
    for (const PixelRun& run : GetParam().runs)
        EXPECT_TRUE(run_holds(*canvas, run)) << "row " << run.y << " from " << run.from;
}

INSTANTIATE_TEST_SUITE_P(
    Times, SceneAt,
    testing::Values(
        // Scroll 0.5: the first flag from x = 0.5, the walker at (1125, 690).
        SceneCase{"FirstFrame",
                  1,
                  {{100, 1, 1800, blue},
                   {300, 1, 1800, blue},
                   {500, 1, 770, red},
                   {500, 1060, 1800, red},
                   {700, 1, 1070, red},
                   {700, 1180, 1800, red},
                   {900, 1, 1800, black}}},
        // Scroll 2500: the second flag from column 700, the five-stripe flag left of it.
        SceneCase{"FiveSeconds",
                  5000,
                  {{100, 0, 700, c_blue},
                   {100, 700, 1800, b_pink},
                   {300, 0, 700, c_pink},
                   {300, 700, 1800, b_pink},
                   {500, 0, 700, white},
                   {500, 700, 1800, b_yellow},
                   {700, 0, 700, c_pink},
                   {700, 700, 1070, b_yellow},
                   {700, 1180, 1800, b_yellow},
                   {1000, 0, 700, c_blue},
                   {1000, 700, 1800, b_blue}}},
        // Scroll 4500: the rainbow up to column 900, the five-stripe flag from there; the
        // walker has stepped up to 510.
        SceneCase{"NineSeconds",
                  9000,
                  {{90, 0, 900, r_red},
                   {90, 900, 1800, c_blue},
                   {300, 0, 900, r_orange},
                   {300, 900, 1800, c_pink},
                   {500, 0, 900, r_yellow},
                   {500, 900, 1070, white},
                   {500, 1180, 1800, white},
                   {600, 0, 900, r_green},
                   {600, 900, 1800, white},
                   {1000, 0, 900, r_purple},
                   {1000, 900, 1800, c_blue}}},
        // Scroll 7200, the end of the procession: the five-chevron flag fills the canvas.
        SceneCase{"EndOfProcession",
                  14400,
                  {{540, 0, 269, white},
                   {540, 270, 404, pink},
                   {540, 405, 539, light_blue},
                   {540, 540, 674, brown},
                   {540, 675, 809, black},
                   {540, 810, 1070, r_green},
                   {540, 1180, 1800, r_green},
                   {0, 1, 135, brown},
                   {0, 136, 270, black},
                   {0, 271, 1800, r_red},
                   {1079, 1, 135, brown},
                   {1079, 136, 270, black},
                   {1079, 271, 1800, r_purple}}},
        // Scroll 9000: the six chevrons with the ring stand at 0 over the five-chevron flag.
        SceneCase{"SixChevronsInPlace",
                  18000,
                  {{540, 180, 181, yellow},
                   {540, 60, 61, purple},
                   {540, 300, 301, purple},
                   {540, 316, 449, yellow},
                   {540, 450, 539, white},
                   {540, 540, 629, pink},
                   {540, 630, 719, light_blue},
                   {540, 720, 809, brown},
                   {540, 810, 899, black},
                   {540, 900, 1070, r_green},
                   {540, 1180, 1800, r_green},
                   {0, 1, 90, pink},
                   {0, 91, 180, light_blue},
                   {0, 181, 270, brown},
                   {0, 271, 360, black},
                   {0, 361, 1800, r_red},
                   {1079, 271, 360, black},
                   {1079, 361, 1800, r_purple}}}),
    [](const auto& info) { return info.param.name; });

// At scroll 0.5 the first flag covers the right half of column 0 and the second flag, painted
// after it, the left half.
TEST(Scene, FirstFrameSharesColumnZeroBetweenTheFirstTwoFlags) {
    CanvasPtr canvas = scene_at(1);
    struct Probe {
        int y;
        int r, g, b; // half the second flag over half the first over white
    };
    for (const Probe& p :
         {Probe{100, 191, 80, 216}, Probe{500, 255, 172, 64}, Probe{900, 80, 152, 191}}) {
        const std::uint32_t word = pixel_at(*canvas, 0, p.y);
        EXPECT_NEAR(channel(word, 2), p.r, 3) << p.y;
        EXPECT_NEAR(channel(word, 1), p.g, 3) << p.y;
        EXPECT_NEAR(channel(word, 0), p.b, 3) << p.y;
        EXPECT_EQ(channel(word, 3), 0xFF);
    }
}

// Half a millisecond of scroll into the second phase the six chevrons enter at -899.5: only
// their black tip, reaching x = 0.5 on the centre line, adds to the last procession frame.
TEST(Scene, SixChevronsEnterWithTheirTipAtTheLeftEdge) {
    CanvasPtr before = scene_at(14400);
    CanvasPtr after = scene_at(14401);
    const auto old_pixels = canvas_pixels(*before);
    const auto new_pixels = canvas_pixels(*after);
    std::vector<std::pair<int, int>> changed;
    for (std::size_t i = 0; i < new_pixels.size(); ++i)
        if (new_pixels[i] != old_pixels[i])
            changed.emplace_back(static_cast<int>(i % 1800), static_cast<int>(i / 1800));
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{0, 539}, {0, 540}}));
    for (const int y : {539, 540}) {
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(channel(pixel_at(*after, 0, y), c), channel(pixel_at(*before, 0, y), c));
    }
}

// The pixels where a frame differs from the same frame without the emblem glyph.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // inclusive
    int yellow = 0;                                             // pixels of pure #FFFF00
    bool empty() const { return right < 0; }
};

Box glyph_box(float elapsed_ms) {
    const CanvasPtr with = scene_at(elapsed_ms);
    CanvasPtr without = blank_canvas({0xFF, 0xFF, 0xFF, 255});
    paint_scene_without_emblem(*without, elapsed_ms);
    Box box;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1800; ++x) {
            if (pixel_at(*with, x, y) == pixel_at(*without, x, y)) continue;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            box.yellow += pixel_at(*with, x, y) == 0xFFFFFF00;
        }
    return box;
}

// The yellow "π" stands with its pen at (scroll + 810, 600) and moves with the scroll: a
// pixel for every two milliseconds, the same glyph each time.
TEST(Scene, TheEmblemGlyphStandsWhereTheScrollPutsItsPen) {
    const Box first = glyph_box(1); // scroll 0.5: the pen at x = 810.5
    ASSERT_FALSE(first.empty());
    EXPECT_GE(first.left, 810);
    EXPECT_LT(first.left, 830);               // right of the pen, by the glyph's bearing
    EXPECT_GT(first.right - first.left, 100); // a glyph of 240 pixels to the em
    EXPECT_GE(first.bottom, 595);             // the baseline; the curled leg a little below
    EXPECT_LE(first.bottom, 606);
    EXPECT_GT(first.yellow, 1000);
    for (const int later : {201, 1001}) {
        SCOPED_TRACE(testing::Message() << "at " << later << " ms");
        const Box box = glyph_box(static_cast<float>(later));
        const int moved = (later - 1) / 2;
        EXPECT_EQ(box.left, first.left + moved);
        EXPECT_EQ(box.right, first.right + moved);
        EXPECT_EQ(box.top, first.top);
        EXPECT_EQ(box.bottom, first.bottom);
        EXPECT_EQ(box.yellow, first.yellow);
    }
    // Past x = 1800 the glyph has left the canvas.
    EXPECT_TRUE(glyph_box(2000).empty());
}

} // namespace
