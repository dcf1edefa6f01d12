#pragma once
// Reading pixels of a canvas in tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "render/canvas.h"

// The premultiplied word 0xAARRGGBB at column x, row y.
inline std::uint32_t pixel_at(const Canvas& canvas, int x, int y) {
    return canvas_pixels(canvas)[static_cast<std::size_t>(y) * canvas_width(canvas) + x];
}

// The word an opaque #RRGGBB leaves where it covers a pixel completely.
constexpr std::uint32_t opaque(std::uint32_t rrggbb) {
    return 0xFF000000u | rrggbb;
}

// The word a pixel holds when an opaque colour covers it completely.
constexpr std::uint32_t word_of(Rgba c) {
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

inline constexpr Rgba white{0xFF, 0xFF, 0xFF, 255};
inline constexpr Rgba black{0x00, 0x00, 0x00, 255};

// A 1800 x 1080 canvas of one colour.
inline CanvasPtr blank_canvas(Rgba background) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, background);
    return canvas;
}

// A 1800 x 1080 canvas whose every pixel holds one word, premultiplied or not.
inline CanvasPtr canvas_of(std::uint32_t word) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    auto pixels = canvas_pixels_mut(*canvas);
    std::fill(pixels.begin(), pixels.end(), word);
    return canvas;
}

// A canvas whose words are given row by row.
inline CanvasPtr canvas_of(std::int32_t width, std::int32_t height,
                           const std::vector<std::uint32_t>& words) {
    CanvasPtr canvas = create_canvas(width, height);
    std::copy(words.begin(), words.end(), canvas_pixels_mut(*canvas).begin());
    return canvas;
}

// How much of a pixel a white figure painted over black covers, from 0 to 1.
inline double coverage_at(const Canvas& canvas, int x, int y) {
    return ((pixel_at(canvas, x, y) >> 16) & 0xFF) / 255.0;
}

// One 8-bit channel of a pixel word: 0 blue, 1 green, 2 red, 3 alpha.
constexpr int channel(std::uint32_t word, int which) {
    return static_cast<int>(word >> (8 * which) & 0xFF);
}

inline std::string hex_word(std::uint32_t word) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

// Columns from..to-1 of row y all hold one word.
struct PixelRun {
    int y, from, to;
    std::uint32_t word;
};

inline testing::AssertionResult run_holds(const Canvas& canvas, const PixelRun& run) {
    const auto pixels = canvas_pixels(canvas);
    const int width = canvas_width(canvas);
    for (int x = run.from; x < run.to; ++x) {
        const std::uint32_t word = pixels[static_cast<std::size_t>(run.y) * width + x];
        if (word != run.word)
            return testing::AssertionFailure() << "pixel (" << x << ", " << run.y << ") is "
                                               << hex_word(word) << ", want " << hex_word(run.word);
    }
    return testing::AssertionSuccess();
}
