// The canvas adapter itself: clearing and shrinking.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "render/canvas.h"
#include "tests/support/pixels.h"

namespace {

// ---- clear ----

struct ClearCase {
    std::string name;
    Rgba colour;
    std::uint32_t word;
};
void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.name;
}
class Clear : public testing::TestWithParam<ClearCase> {};

TEST_P(Clear, EveryPixelHoldsTheColoursWord) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, {0x0F, 0x1E, 0x2D, 255}); // something else first
    clear_canvas(*canvas, GetParam().colour);
    const auto pixels = canvas_pixels(*canvas);
    const auto wrong = std::find_if(pixels.begin(), pixels.end(),
                                    [](std::uint32_t word) { return word != GetParam().word; });
    EXPECT_EQ(wrong, pixels.end()) << "pixel " << (wrong - pixels.begin()) << " is "
                                   << hex_word(*wrong) << ", want " << hex_word(GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, Clear,
    testing::Values(ClearCase{"White", {0xFF, 0xFF, 0xFF, 255}, 0xFFFFFFFFu},
                    ClearCase{"Black", {0x00, 0x00, 0x00, 255}, 0xFF000000u},
                    ClearCase{"FourDifferentBytes", {0x12, 0x34, 0x56, 255}, 0xFF123456u},
                    ClearCase{"HighBitsSet", {0xFE, 0x80, 0x81, 255}, 0xFFFE8081u},
                    ClearCase{
                        "HalfTransparentIsPremultiplied", {0x80, 0x40, 0x20, 0x80}, 0x80402010u},
                    ClearCase{"Transparent", {0xFF, 0xFF, 0xFF, 0}, 0x00000000u}),
    [](const auto& info) { return info.param.name; });

// An odd size: the fill must reach the last word and no further.
TEST(Clear, FillsExactlyTheCanvasOfAnOddSize) {
    CanvasPtr canvas = create_canvas(7, 3);
    clear_canvas(*canvas, {0x12, 0x34, 0x56, 255});
    const auto pixels = canvas_pixels(*canvas);
    ASSERT_EQ(pixels.size(), 21u);
    for (std::uint32_t word : pixels) EXPECT_EQ(word, 0xFF123456u);
}

// ---- shrink ----

TEST(Shrink, AWholeFactorAveragesEachBlock) {
    const CanvasPtr canvas = canvas_of(4, 2,
                                       {0xFF000000, 0xFFFFFFFF, 0xFF102030, 0xFF102030, //
                                        0xFFFFFFFF, 0xFF000000, 0xFF102030, 0x00000000});
    const CanvasPtr small = shrink_canvas(*canvas, 2, 1);
    EXPECT_EQ(hex_word(pixel_at(*small, 0, 0)), hex_word(0xFF808080)); // 127.5 rounds up
    EXPECT_EQ(hex_word(pixel_at(*small, 1, 0)), hex_word(0xBF0C1824));
}

// A whole factor's block mean is exact, whatever the factor: 18 white and 18 black pixels
// of a 6 × 6 block are 127.5, which rounds up. The frame tool's pictures are these means.
TEST(Shrink, HalvesRoundUpAtEveryWholeFactor) {
    for (const std::int32_t factor : {2, 6, 10, 12}) {
        CanvasPtr canvas = create_canvas(factor, factor);
        const auto words = canvas_pixels_mut(*canvas);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = i % 2 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
        const CanvasPtr small = shrink_canvas(*canvas, 1, 1);
        EXPECT_EQ(hex_word(pixel_at(*small, 0, 0)), hex_word(0xFF808080)) << "factor " << factor;
    }
}

// Three columns into two: each covers one column whole and half of the middle one.
TEST(Shrink, PartlyCoveredPixelsCountInProportion) {
    const CanvasPtr canvas = canvas_of(3, 1, {0xFF000000, 0xFFFFFFFF, 0xFF000000});
    const CanvasPtr small = shrink_canvas(*canvas, 2, 1);
    EXPECT_EQ(hex_word(pixel_at(*small, 0, 0)), hex_word(0xFF555555));
    EXPECT_EQ(hex_word(pixel_at(*small, 1, 0)), hex_word(0xFF555555));
}

// Opaque shapes that meet at edges between pixels of the small copy blend with each other
// and stay opaque, whatever the factor: the shares of every pixel add up to one.
TEST(Shrink, AnOpaquePictureStaysOpaqueAtAnySize) {
    CanvasPtr canvas = create_canvas(1080, 1080);
    clear_canvas(*canvas, {0x00, 0x33, 0x99, 255});
    for (std::size_t i = 0; i < 1080 * 1080; i += 7) canvas_pixels_mut(*canvas)[i] = 0xFFFFCC00;
    for (const std::int32_t size : {16, 22, 24, 48, 100, 128, 256, 1000}) {
        const CanvasPtr small = shrink_canvas(*canvas, size, size);
        const auto pixels = canvas_pixels(*small);
        const auto clear = std::find_if(pixels.begin(), pixels.end(),
                                        [](std::uint32_t word) { return word >> 24 != 0xFF; });
        EXPECT_EQ(clear, pixels.end()) << size << ": pixel " << (clear - pixels.begin());
    }
}

TEST(Shrink, AtTheSameSizeIsACopy) {
    const std::vector<std::uint32_t> words{0xFF123456, 0x80402010, 0x00000000,
                                           0xFFFFFFFF, 0x01010101, 0xFE00FF00};
    const CanvasPtr small = shrink_canvas(*canvas_of(3, 2, words), 3, 2);
    const auto pixels = canvas_pixels(*small);
    EXPECT_EQ(std::vector<std::uint32_t>(pixels.begin(), pixels.end()), words);
}

TEST(Shrink, RefusesToGrow) {
    const CanvasPtr canvas = create_canvas(16, 16);
    EXPECT_THROW(shrink_canvas(*canvas, 17, 16), Failure);
    EXPECT_THROW(shrink_canvas(*canvas, 16, 17), Failure);
    EXPECT_THROW(shrink_canvas_into(*canvas, *create_canvas(17, 16)), Failure);
}

} // namespace

// A scaled canvas has the scale's pixels for each unit, and only whole ones.
struct ScaledSize {
    std::int32_t units_wide, units_high;
    Scale scale;
    std::int32_t width, height; // 0: refused
};
class ScaledCanvas : public testing::TestWithParam<ScaledSize> {};

TEST_P(ScaledCanvas, HasWholePixelsOrIsRefused) {
    const ScaledSize& size = GetParam();
    if (size.width == 0) {
        EXPECT_THROW(create_canvas(size.units_wide, size.units_high, size.scale), Failure);
        return;
    }
    const CanvasPtr canvas = create_canvas(size.units_wide, size.units_high, size.scale);
    EXPECT_EQ(canvas_width(*canvas), size.width);
    EXPECT_EQ(canvas_height(*canvas), size.height);
    EXPECT_EQ(canvas_scale(*canvas), size.scale);
    EXPECT_EQ(canvas_pixels(*canvas).size(),
              static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaledCanvas,
    testing::Values(ScaledSize{1800, 1080, {}, 1800, 1080},
                    ScaledSize{1800, 1080, {2, 1}, 3600, 2160},
                    ScaledSize{1800, 1080, {8, 3}, 4800, 2880}, ScaledSize{30, 18, {4, 2}, 60, 36},
                    // 1801 × 8 / 3 is not whole.
                    ScaledSize{1801, 1080, {8, 3}, 0, 0}, ScaledSize{1800, 1081, {8, 3}, 0, 0},
                    ScaledSize{1800, 1080, {0, 1}, 0, 0}, ScaledSize{1800, 1080, {1, 0}, 0, 0},
                    ScaledSize{1800, 1080, {-2, -1}, 0, 0},
                    // Beyond 32-bit pixel counts.
                    ScaledSize{1800, 1080, {2'000'000, 1}, 0, 0}));

TEST(ScaledCanvas, AnUnscaledCanvasHasScaleOne) {
    EXPECT_EQ(canvas_scale(*create_canvas(16, 16)), (Scale{1, 1}));
}
