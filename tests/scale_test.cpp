// The scene painted at larger scales through the same painters: as exact as at 1800 x 1080,
// only finer. Each scaled frame is held against the frame at scale 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "paint/emblem.h"
#include "tests/support/scene.h"

namespace {

struct NamedScale {
    const char* name;
    Scale scale;
};
// A whole scale and one that is not.
const NamedScale scales[] = {{"Two", {2, 1}}, {"EightThirds", {8, 3}}};

// Times across all four phases: the emblem over the first flag, the procession, the
// chevrons sliding in, the star chevron sliding in, and the walker ring in two poses.
const float times[] = {600, 5000, 9000, 13000, 15500, 17000, 19000, 20500, 22000, 23300};

// Pixel `at` of the scaled picture lies on pixels first..last of the scale-1 picture.
int first_unit(int at, Scale s) {
    return at * s.denominator / s.numerator;
}
int last_unit(int at, Scale s) {
    return ((at + 1) * s.denominator - 1) / s.numerator;
}

// True when the scale-1 pixels within `reach` of (x, y) all hold its word.
bool flat_around(const Canvas& canvas, int x, int y, int reach) {
    const std::uint32_t word = pixel_at(canvas, x, y);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= 1800 || v >= 1080) continue;
            if (pixel_at(canvas, u, v) != word) return false;
        }
    return true;
}

struct ScaledFrame {
    NamedScale scale;
    float elapsed_ms;
};
void PrintTo(const ScaledFrame& frame, std::ostream* out) {
    *out << frame.scale.name << " at " << frame.elapsed_ms << " ms";
}
void PrintTo(const NamedScale& scale, std::ostream* out) {
    *out << scale.name;
}
class ScaledScene : public testing::TestWithParam<ScaledFrame> {};

TEST_P(ScaledScene, IsWholePixelsOfTheScale) {
    const Scale s = GetParam().scale.scale;
    const CanvasPtr big = scene_at(GetParam().elapsed_ms, s);
    EXPECT_EQ(canvas_width(*big), 1800 * s.numerator / s.denominator);
    EXPECT_EQ(canvas_height(*big), 1080 * s.numerator / s.denominator);
    EXPECT_EQ(canvas_scale(*big), s);
}

// Well inside a shape, where the scale-1 picture is flat two pixels each way, every pixel of
// the scaled picture over that place holds the shape's colour exactly. Only pixels within one
// scale-1 pixel count: where two shapes of one colour meet on a scale-1 pixel's side, the
// scale-1 picture shows no seam, but a scaled pixel across that side blends both shapes'
// antialiased edges, as a scale-1 pixel does where they meet inside it.
TEST_P(ScaledScene, InteriorsAreFlatAndExact) {
    const Scale s = GetParam().scale.scale;
    const CanvasPtr one = scene_at(GetParam().elapsed_ms), big = scene_at(GetParam().elapsed_ms, s);
    const int width = canvas_width(*big), height = canvas_height(*big);
    std::vector<char> flat(1800 * 1080);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1800; ++x) flat[y * 1800 + x] = flat_around(*one, x, y, 2);
    std::size_t checked = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int u = first_unit(x, s), v = first_unit(y, s);
            if (u != last_unit(x, s) || v != last_unit(y, s) || !flat[v * 1800 + u]) continue;
            ++checked;
            const std::uint32_t want = pixel_at(*one, u, v);
            ASSERT_EQ(pixel_at(*big, x, y), want)
                << "pixel (" << x << ", " << y << ") over (" << u << ", " << v << ") is "
                << hex_word(pixel_at(*big, x, y)) << ", want " << hex_word(want);
        }
    EXPECT_GT(checked, static_cast<std::size_t>(width) * height / 2) << "most of it is inside";
}

// Averaged over the pixels that show one block of the scale-1 picture (one pixel at scale 2,
// three by three at 8/3), the scaled picture is the scale-1 one: exactly where that is flat,
// and within a small tolerance on the edges, where each picture's antialiasing measures the
// same coverage at its own resolution.
TEST_P(ScaledScene, BlocksAverageToTheScaleOnePicture) {
    const Scale s = GetParam().scale.scale;
    const CanvasPtr one = scene_at(GetParam().elapsed_ms), big = scene_at(GetParam().elapsed_ms, s);
    const int n = s.numerator, d = s.denominator;
    constexpr int tolerance = 24; // of 255 per channel, about a tenth of a pixel's coverage
    int worst = 0;
    std::string where;
    for (int by = 0; by < 1080 / d; ++by)
        for (int bx = 0; bx < 1800 / d; ++bx)
            for (int c = 0; c < 4; ++c) {
                int small = 0, large = 0;
                for (int dy = 0; dy < d; ++dy)
                    for (int dx = 0; dx < d; ++dx)
                        small += channel(pixel_at(*one, bx * d + dx, by * d + dy), c);
                for (int dy = 0; dy < n; ++dy)
                    for (int dx = 0; dx < n; ++dx)
                        large += channel(pixel_at(*big, bx * n + dx, by * n + dy), c);
                // Both means in 255ths, compared without rounding either.
                const int difference = std::abs(small * n * n - large * d * d) / (n * n * d * d);
                if (difference > worst) {
                    worst = difference;
                    where = std::to_string(bx * d) + ", " + std::to_string(by * d);
                }
            }
    EXPECT_LE(worst, tolerance) << "the block at (" << where << ") in scale-1 pixels";
}

// Stripes: the rows where the colour changes down a column of stripes and nothing else fall at
// the scale times the rows of the scale-1 picture, and each run holds its stripe's colour.
struct StripeColumn {
    float elapsed_ms;
    int x; // a scale-1 column through stripes alone
    std::size_t stripes;
};
const StripeColumn stripe_columns[] = {
    {600, 100, 3},  {600, 1700, 3},  {5000, 300, 5},   {5000, 1500, 3},
    {9000, 400, 6}, {9000, 1500, 5}, {22000, 1750, 6}, {15500, 1780, 6},
};

// The runs of one word down column x: where each starts, and its word.
std::vector<std::pair<int, std::uint32_t>> runs_down(const Canvas& canvas, int x) {
    std::vector<std::pair<int, std::uint32_t>> runs;
    for (int y = 0; y < canvas_height(canvas); ++y)
        if (runs.empty() || runs.back().second != pixel_at(canvas, x, y))
            runs.emplace_back(y, pixel_at(canvas, x, y));
    return runs;
}

class AtAScale : public testing::TestWithParam<NamedScale> {};

TEST_P(AtAScale, EdgesLandAtTheScaleTimesTheirRows) {
    const Scale s = GetParam().scale;
    for (const StripeColumn& column : stripe_columns) {
        SCOPED_TRACE(testing::Message() << column.elapsed_ms << " ms, column " << column.x);
        const CanvasPtr one = scene_at(column.elapsed_ms), big = scene_at(column.elapsed_ms, s);
        auto want = runs_down(*one, column.x);
        ASSERT_EQ(want.size(), column.stripes);
        for (auto& [row, word] : want) row = row * s.numerator / s.denominator;
        // Every scaled column over that scale-1 column.
        for (int x = column.x * s.numerator / s.denominator;
             x < (column.x + 1) * s.numerator / s.denominator; ++x)
            EXPECT_EQ(runs_down(*big, x), want) << "scaled column " << x;
    }
}

// The glyph alone, drawn by the emblem on white at both scales: its inked box is the scale
// times the scale-1 box, to within the pixel the scale-1 box rounds each side out to.
struct InkedBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom included
};

InkedBox inked_box(const Canvas& canvas) {
    InkedBox box;
    for (int y = 0; y < canvas_height(canvas); ++y)
        for (int x = 0; x < canvas_width(canvas); ++x)
            if (pixel_at(canvas, x, y) != word_of(white)) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
    return box;
}

TEST_P(AtAScale, TheGlyphsInkedBoxIsTheScaleTimesItsBox) {
    const Scale s = GetParam().scale;
    const double k = scale_factor(s);
    // Whole, half and odd fractions of a pixel of pen position.
    for (const float scroll : {0.0f, 100.5f, 333.3f, -700.15625f}) {
        SCOPED_TRACE(testing::Message() << "scroll " << scroll);
        CanvasPtr one = blank_canvas(white), big = create_canvas(1800, 1080, s);
        clear_canvas(*big, white);
        draw_emblem_glyph(*one, scroll);
        draw_emblem_glyph(*big, scroll);
        const InkedBox a = inked_box(*one), b = inked_box(*big);
        ASSERT_GT(a.right - a.left, 50) << "a glyph about 240 pixels to the em";
        // A side inside scale-1 pixel p lies inside scaled pixels p × k to (p + 1) × k.
        const auto within = [&](int scaled, int unit) {
            return scaled >= static_cast<int>(unit * k) - 1 && scaled <= (unit + 1) * k;
        };
        EXPECT_TRUE(within(b.left, a.left)) << b.left << " for " << a.left;
        EXPECT_TRUE(within(b.right, a.right)) << b.right << " for " << a.right;
        EXPECT_TRUE(within(b.top, a.top)) << b.top << " for " << a.top;
        EXPECT_TRUE(within(b.bottom, a.bottom)) << b.bottom << " for " << a.bottom;
    }
}

std::vector<ScaledFrame> scaled_frames() {
    std::vector<ScaledFrame> frames;
    for (const NamedScale& scale : scales)
        for (const float ms : times) frames.push_back({scale, ms});
    return frames;
}

INSTANTIATE_TEST_SUITE_P(Frames, ScaledScene, testing::ValuesIn(scaled_frames()),
                         [](const auto& info) {
                             return std::string(info.param.scale.name) + "At" +
                                    std::to_string(static_cast<int>(info.param.elapsed_ms));
                         });
INSTANTIATE_TEST_SUITE_P(Scales, AtAScale, testing::ValuesIn(scales),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
