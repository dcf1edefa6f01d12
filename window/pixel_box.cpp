#include "window/pixel_box.h"

#include <algorithm>
#include <cstring>

std::optional<PixelBox> changed_box(std::span<const std::uint32_t> before,
                                    std::span<const std::uint32_t> after, std::size_t width,
                                    std::size_t height) {
    std::size_t left = width, right = 0, top = height, bottom = 0;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint32_t* a = before.data() + y * width;
        const std::uint32_t* b = after.data() + y * width;
        if (std::memcmp(a, b, width * 4) == 0) continue; // most rows, in most frames
        std::size_t first = 0;
        while (a[first] == b[first]) ++first;
        std::size_t last = width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (top == height) return std::nullopt;
    return PixelBox{left, top, right - left, bottom - top};
}
