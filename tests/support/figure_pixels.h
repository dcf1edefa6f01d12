#pragma once
// Pixel probes for the figure painters' tests, on an in-memory 1800 x 1080 canvas.
#include <cstdint>

#include "platform/canvas.h"

namespace figure_pixels {

inline constexpr Rgba white{0xFF, 0xFF, 0xFF, 255};
inline constexpr Rgba black{0x00, 0x00, 0x00, 255};

// The word a pixel holds when an opaque colour covers it completely.
constexpr std::uint32_t word_of(Rgba c) {
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

inline CanvasPtr blank_canvas(Rgba background) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, background);
    return canvas;
}

inline std::uint32_t pixel_at(const Canvas& canvas, int x, int y) {
    return canvas_pixels(canvas)[static_cast<std::size_t>(y) * canvas_width(canvas) + x];
}

// How much of a pixel a white figure painted over black covers, from 0 to 1.
inline double coverage_at(const Canvas& canvas, int x, int y) {
    return ((pixel_at(canvas, x, y) >> 16) & 0xFF) / 255.0;
}

} // namespace figure_pixels
