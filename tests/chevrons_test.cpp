// Chevron flags: nested chevrons painted right to left, the ring, and the progress flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "paint/chevrons.h"
#include "tests/support/pixels.h"

namespace {

constexpr std::uint32_t below = 0xFF405060;
constexpr std::uint32_t black = 0xFF000000, brown = 0xFF945516, light_blue = 0xFF74D7EE,
                        pink = 0xFFFFAFC8, white = 0xFFFFFFFF, yellow = 0xFFFDD817,
                        purple = 0xFF760088, red = 0xFFFF1E26, green = 0xFF06BD00;

struct RunsCase {
    std::string name;
    std::function<void(Canvas&)> paint;
    std::vector<PixelRun> runs; // partly covered pixels at the bands' edges are left out
};
class ChevronRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(ChevronRuns, BandsLieWhereTheyShould) {
    CanvasPtr canvas = canvas_of(below);
    GetParam().paint(*canvas);
    for (const PixelRun& run : GetParam().runs)
        EXPECT_TRUE(run_holds(*canvas, run)) << "row " << run.y << " from " << run.from;
}

// A run of one pixel.
PixelRun at(int x, int y, std::uint32_t word) {
    return {y, x, x + 1, word};
}

// The ring is centred at (180, 540) on the six-chevron flag at offset 0: yellow inside
// radius 108, purple to 135, and the yellow chevron around it.
std::vector<PixelRun> ring_probes() {
    std::vector<PixelRun> runs{at(180, 540, yellow)};
    for (int k = 0; k < 12; ++k) {
        const double angle = k * 3.14159265358979 / 6;
        for (const auto& [d, word] : {std::pair{60, yellow},
                                      {100, yellow},
                                      {115, purple},
                                      {120, purple},
                                      {130, purple},
                                      {142, yellow},
                                      {150, yellow}})
            runs.push_back(at(static_cast<int>(std::floor(180.5 + d * std::cos(angle))),
                              static_cast<int>(std::floor(540.5 + d * std::sin(angle))), word));
    }
    return runs;
}

std::vector<PixelRun> concat(std::vector<PixelRun> a, const std::vector<PixelRun>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, ChevronRuns,
    testing::Values(
        // Tips at 810, 675, 540, 405 and 270 on the centre line; along the top row black
        // covers 135 to 270 and brown 0 to 135 (the light blue edge just grazes column 0);
        // the rainbow shows right of them.
        RunsCase{"FiveAtZero",
                 [](Canvas& c) { paint_five_chevrons(c, 0); },
                 {{540, 0, 269, white},
                  {540, 270, 404, pink},
                  {540, 405, 539, light_blue},
                  {540, 540, 674, brown},
                  {540, 675, 809, black},
                  {540, 810, 1800, green},
                  {539, 810, 1800, 0xFFFFFF00},
                  {0, 1, 135, brown},
                  {0, 136, 270, black},
                  {0, 271, 1800, red},
                  {1079, 1, 135, brown},
                  {1079, 136, 270, black},
                  {1079, 271, 1800, purple}}},
        // Moved left by 405: the white and pink chevrons lie off the canvas, the light blue
        // one's tip is at 135, and no chevron reaches the top row.
        RunsCase{"FiveAtMinus405",
                 [](Canvas& c) { paint_five_chevrons(c, -405); },
                 {{540, 0, 134, light_blue},
                  {540, 135, 269, brown},
                  {540, 270, 404, black},
                  {540, 405, 1395, green},
                  {540, 1395, 1800, below},
                  {0, 0, 1395, red}}},
        // Tips at 900, 810, 720, 630, 540 and 450 on the centre line; no background.
        RunsCase{"SixAtZero", [](Canvas& c) { paint_six_chevrons(c, 0); },
                 concat({{540, 810, 899, black},
                         {540, 900, 1800, below},
                         {0, 1, 90, pink},
                         {0, 91, 180, light_blue},
                         {0, 181, 270, brown},
                         {0, 271, 360, black},
                         {0, 361, 1800, below}},
                        ring_probes())},
        RunsCase{"SixAtMinus450",
                 [](Canvas& c) { paint_six_chevrons(c, -450); },
                 {{540, 0, 89, white},
                  {540, 90, 179, pink},
                  {540, 180, 269, light_blue},
                  {540, 270, 359, brown},
                  {540, 360, 449, black},
                  {540, 450, 1800, below}}},
        // Row 540 belongs to the green stripe, row 0 to the red one.
        RunsCase{"Progress", [](Canvas& c) { paint_progress_flag(c); },
                 concat({{540, 810, 899, black},
                         {540, 900, 1800, green},
                         {0, 271, 360, black},
                         {0, 361, 1800, red},
                         {1079, 361, 1800, purple}},
                        ring_probes())}),
    [](const auto& info) { return info.param.name; });

struct NothingCase {
    std::string name;
    std::function<void(Canvas&)> paint;
};
class PaintsNothing : public testing::TestWithParam<NothingCase> {};

TEST_P(PaintsNothing, LeavesEveryPixel) {
    CanvasPtr canvas = canvas_of(below);
    GetParam().paint(*canvas);
    const auto pixels = canvas_pixels(*canvas);
    const auto changed = std::find_if(pixels.begin(), pixels.end(),
                                      [](std::uint32_t word) { return word != below; });
    EXPECT_EQ(changed, pixels.end()) << "pixel " << (changed - pixels.begin()) << " changed";
}

// The six-chevron flag's black tip lies at x + 900 and its ring ends at x + 315. The
// chevrons reach left of a design's left edge: the five-chevron flag's from x - 405.
INSTANTIATE_TEST_SUITE_P(
    Offsets, PaintsNothing,
    testing::Values(NothingCase{"SixAtMinus900", [](Canvas& c) { paint_six_chevrons(c, -900); }},
                    NothingCase{"SixFarLeft", [](Canvas& c) { paint_six_chevrons(c, -5000); }},
                    NothingCase{"SixRight", [](Canvas& c) { paint_six_chevrons(c, 1980); }},
                    NothingCase{"FiveRight", [](Canvas& c) { paint_five_chevrons(c, 2205); }},
                    NothingCase{"FiveFarLeft", [](Canvas& c) { paint_five_chevrons(c, -2610); }}),
    [](const auto& info) { return info.param.name; });

class Ring : public testing::TestWithParam<int> {};

// Along each axis from the ring's centre (x + 180, 540) the yellow share of the pixels adds
// up to the inner radius 108 before the purple band, and the purple share to the band's
// 27 pixels; the yellow chevron lies beyond it. Green tells the two apart: 0xD8 and 0.
TEST_P(Ring, RadiiAlongTheAxes) {
    const int x = GetParam(), cx = x + 180;
    CanvasPtr canvas = canvas_of(below);
    paint_six_chevrons(*canvas, static_cast<float>(x));
    auto yellow_share = [&](int px, int py) {
        const std::uint32_t word = pixel_at(*canvas, px, py);
        const float share = static_cast<float>(channel(word, 1)) / 0xD8;
        EXPECT_NEAR(channel(word, 2), 0x76 + share * (0xFD - 0x76), 2)
            << "neither yellow nor purple nor a blend at " << px << ", " << py;
        return share;
    };
    // Pixel i steps from the centre: right and down start at the centre's own pixel.
    const std::function<float(int)> steps[] = {
        [&](int i) { return yellow_share(cx + i, 540); },
        [&](int i) { return yellow_share(cx - 1 - i, 540); },
        [&](int i) { return yellow_share(cx, 540 + i); },
        [&](int i) { return yellow_share(cx, 539 - i); },
    };
    for (const auto& step : steps) {
        float inner = 0, band = 0;
        for (int i = 0; i < 122; ++i) inner += step(i);
        for (int i = 95; i < 175; ++i) band += 1 - step(i);
        EXPECT_NEAR(inner, 108, 0.1f);
        EXPECT_NEAR(band, 27, 0.1f);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, Ring, testing::Values(0, 300, 1000));

// At -810 the black tip reaches only x = 0: no chevron pixel shows, but the rainbow under it
// still covers every column left of 990.
TEST(FiveChevrons, AtMinus810OnlyTheRainbowShows) {
    constexpr std::uint32_t bands[] = {red, 0xFFFF941E, 0xFFFFFF00, green, 0xFF001A98, purple};
    CanvasPtr canvas = canvas_of(below);
    paint_five_chevrons(*canvas, -810);
    for (int y = 0; y < 1080; ++y) {
        ASSERT_TRUE(run_holds(*canvas, {y, 0, 990, bands[y / 180]}));
        ASSERT_TRUE(run_holds(*canvas, {y, 990, 1800, below}));
    }
}

// At offset 0 the white chevron's tip is (270, 540) and everything left of the white edge
// is white: the triangle (0, 270), (270, 540), (0, 810). No other pixel is white.
TEST(FiveChevrons, WhiteRegionIsTheTriangleAtTheLeftEdge) {
    CanvasPtr canvas = canvas_of(below);
    paint_five_chevrons(*canvas, 0);
    const auto pixels = canvas_pixels(*canvas);
    int whole = 0;
    for (int y = 0; y < 1080; ++y) {
        // The white edge x = 270 - |y - 540| at the pixel row's top and bottom.
        const int near = std::min(std::abs(y - 540), std::abs(y + 1 - 540));
        const int far = std::max(std::abs(y - 540), std::abs(y + 1 - 540));
        for (int x = 0; x < 1800; ++x) {
            const std::uint32_t word = pixels[static_cast<std::size_t>(y) * 1800 + x];
            const bool all_inside = x + 1 <= 270 - far;
            const bool all_outside = x >= 270 - near;
            if (all_inside) {
                ASSERT_EQ(word, white) << x << ", " << y;
                ++whole;
            } else if (all_outside) {
                ASSERT_NE(word, white) << x << ", " << y;
            }
        }
    }
    // Half of 270 * 540, less the half-covered pixels along the two slanted edges.
    EXPECT_EQ(whole, 270 * 540 / 2 - 270);
}

} // namespace
