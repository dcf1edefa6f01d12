// The box in which two pictures differ: the part of the window a presentation hands over,
// so it must hold every changed pixel and no more, on any row and at either edge.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/pixel_box.h"

namespace {

constexpr std::size_t box_width = 5, box_height = 4;

struct BoxCase {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> changed; // (x, y) of each changed pixel
    std::optional<PixelBox> box;
};

class ChangedBox : public testing::TestWithParam<BoxCase> {};

TEST_P(ChangedBox, HoldsEveryChangedPixelAndNoMore) {
    const std::vector<std::uint32_t> before(box_width * box_height, 0xFFFFFFFF);
    std::vector<std::uint32_t> after = before;
    for (const auto& [x, y] : GetParam().changed) after[y * box_width + x] = 0xFF000000;
    EXPECT_EQ(changed_box(before, after, box_width, box_height), GetParam().box);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ChangedBox,
    testing::Values(
        BoxCase{"Equal", {}, std::nullopt},
        BoxCase{"OnePixelInside", {{2, 1}}, PixelBox{2, 1, 1, 1}},
        BoxCase{"TheFirstPixel", {{0, 0}}, PixelBox{0, 0, 1, 1}},
        BoxCase{"TheLastPixel", {{4, 3}}, PixelBox{4, 3, 1, 1}},
        BoxCase{"TwoCorners", {{4, 0}, {0, 3}}, PixelBox{0, 0, 5, 4}},
        BoxCase{"MiddleRows", {{1, 1}, {3, 1}, {3, 2}}, PixelBox{1, 1, 3, 2}},
        BoxCase{"OneRow", {{1, 2}, {2, 2}}, PixelBox{1, 2, 2, 1}},
        BoxCase{"EdgeToEdgeOverTwoRows", {{0, 1}, {4, 2}}, PixelBox{0, 1, 5, 2}},
        // The row below a changed one begins with a change of its own, which is
        // not the upper row's.
        BoxCase{"ARowAboveOneChangedAtItsStart", {{1, 0}, {2, 0}, {0, 1}}, PixelBox{0, 0, 3, 2}},
        BoxCase{"RowsApart", {{3, 0}, {1, 3}}, PixelBox{1, 0, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
