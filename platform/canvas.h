#pragma once
// The 2D vector canvas: 32-bit premultiplied pixels (0xAARRGGBB), paths of move, line,
// quadratic curve and close under the non-zero rule, solid fills and strokes with
// antialiasing and source-over. Painters reach pixels only through these functions.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct Rgba {
    std::uint8_t r, g, b, a;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct Point {
    float x, y;
    friend bool operator==(const Point&, const Point&) = default;
};

// ---- canvas lifetime and pixels ----

struct Canvas; // an image surface behind the adapter
struct CanvasDeleter {
    void operator()(Canvas* canvas) const noexcept;
};
using CanvasPtr = std::unique_ptr<Canvas, CanvasDeleter>;

// How many pixels a canvas unit spans each way: a whole-number fraction, so that a scale such
// as 8/3 is exact.
struct CanvasScale {
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;
    friend bool operator==(const CanvasScale&, const CanvasScale&) = default;
};

// Pixels per unit as one number, for measuring in pixels.
inline double scale_factor(CanvasScale scale) {
    return static_cast<double>(scale.numerator) / scale.denominator;
}

// A canvas `width` x `height` units large, of width x scale by height x scale pixels, both
// whole. What is painted on it is given in units: a device scale turns them into pixels, so
// painters never learn the scale. Every pixel 0, no clip. Throws Failure when the size is not
// whole pixels or the canvas cannot be allocated.
CanvasPtr create_canvas(std::int32_t width, std::int32_t height, CanvasScale scale = {});
// The canvas's size in pixels.
std::int32_t canvas_width(const Canvas& canvas);
std::int32_t canvas_height(const Canvas& canvas);
CanvasScale canvas_scale(const Canvas& canvas);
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

// ---- paths ----

enum class PathVerb : std::uint8_t { move, line, quad, close };

struct PathOp {
    PathVerb verb;
    Point to;      // end point (unused by close)
    Point control; // quad only
    friend bool operator==(const PathOp&, const PathOp&) = default;
};

// A path always fills with the non-zero winding rule.
struct Path {
    std::vector<PathOp> ops;
};

void path_move_to(Path& path, Point to);
// Without a current point this only starts a subpath at `to`.
void path_line_to(Path& path, Point to);
void path_quad_to(Path& path, Point control, Point to);
void path_close(Path& path);
// move (x, y), line (x + w, y), line (x + w, y + h), line (x, y + h), close.
void path_rectangle(Path& path, float x, float y, float w, float h);
// A line to the start point (centre + radius * (cos start, sin start)), then one quadratic
// curve per quarter pi of sweep, each control point where the end tangents meet.
// A positive sweep runs clockwise on screen, since y grows downwards.
void path_arc(Path& path, Point centre, float radius, float start, float sweep);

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
