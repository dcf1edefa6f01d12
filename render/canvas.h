#pragma once
// The 2D vector canvas: 32-bit premultiplied pixels (0xAARRGGBB), paths of move, line,
// quadratic curve and close under the non-zero rule, solid fills and strokes with
// antialiasing and source-over. Painters reach pixels only through these functions.
#include <cstdint>
#include <span>

#include "base/opaque.h"
#include "base/scale.h"
#include "render/path.h"

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// ---- canvas lifetime and pixels ----

struct Canvas; // an image surface behind the adapter
template <> void DeleteOpaque<Canvas>::operator()(Canvas* canvas) const noexcept;
using CanvasPtr = OpaquePtr<Canvas>;

// A canvas `width` x `height` units large, of width x scale by height x scale pixels, both
// whole. What is painted on it is given in units: a device scale turns them into pixels, so
// painters never learn the scale. Every pixel 0, no clip. Throws Failure when the size is not
// whole pixels or the canvas cannot be allocated.
CanvasPtr create_canvas(std::int32_t width, std::int32_t height, Scale scale = {});
// The canvas's size in pixels.
std::int32_t canvas_width(const Canvas& canvas);
std::int32_t canvas_height(const Canvas& canvas);
Scale canvas_scale(const Canvas& canvas);
// Every pixel becomes the colour, with one straight fill.
void clear_canvas(Canvas& canvas, Rgba colour);
// width * height words, row by row from the top, each row exactly width words.
std::span<const std::uint32_t> canvas_pixels(const Canvas& canvas);
std::span<std::uint32_t> canvas_pixels_mut(Canvas& canvas);
// A smaller copy: each of its pixels is the mean of the area of the canvas it covers,
// pixels partly covered counting in proportion. When the canvas's width and height are
// whole multiples of the copy's, each pixel is the mean of its block, rounded exactly
// (halves up). Width and height are at most the canvas's own.
CanvasPtr shrink_canvas(const Canvas& canvas, std::int32_t width, std::int32_t height);
// The same into `small`, at its size, for callers that shrink picture after picture.
void shrink_canvas_into(const Canvas& canvas, Canvas& small);
// True when every pixel is opaque: then the premultiplied words are also the straight ones.
bool canvas_is_opaque(const Canvas& canvas);

// ---- fills and strokes (opacity 1, source-over, antialiased, clipped to the canvas) ----

// Open subpaths count as closed by a straight edge back to their first point.
void fill_path(Canvas& canvas, const Path& path, Rgba colour);

enum class LineCap : std::uint8_t { butt, round, square };
enum class LineJoin : std::uint8_t { miter, round, bevel };

struct StrokeStyle {
    float width;
    LineCap cap;
    LineJoin join;
    float miter_limit;
};

// The widened outline of the whole path is filled once, so overlapping strokes cover once.
void stroke_path(Canvas& canvas, const Path& path, Rgba colour, const StrokeStyle& style);
