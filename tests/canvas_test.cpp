// The canvas adapter itself: clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "platform/canvas.h"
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

} // namespace
