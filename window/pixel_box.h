#pragma once
// Where two pictures differ: what each shell hands the server or compositor as the part of
// the window to update, so that the rest is not copied again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// A rectangle of pixels: columns x to x + width, rows y to y + height.
struct PixelBox {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    bool operator==(const PixelBox&) const = default;
};

// The smallest box holding every pixel in which two pictures of width times height words
// differ; nothing when they are equal.
std::optional<PixelBox> changed_box(std::span<const std::uint32_t> before,
                                    std::span<const std::uint32_t> after, std::size_t width,
                                    std::size_t height);
