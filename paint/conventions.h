#pragma once
// What every painter shares: the one way a shape is filled, and the outlines the flags are
// built from, as the renderer's paths. The canvas is 1800 x 1080 with its centre line at
// y = 540; painters never ask it for its size and never set a transform.
#include <cstdint>
#include <optional>
#include <span>

#include "render/canvas.h"

// The scale at which the 1800 x 1080 picture fills exactly `width` x `height` pixels, in
// lowest terms: any scale from 1 to 4 at which both sides are whole (2 for 3600 x 2160, 8/3
// for 4800 x 2880). Nothing for any other size.
std::optional<Scale> picture_scale(std::int64_t width, std::int64_t height);

// Fills the path with the opaque colour (non-zero rule, opacity 1, source-over,
// antialiased). Every flag shape is painted by exactly one such fill.
void fill_solid(Canvas& canvas, const Path& path, Rgba colour);

// One flag shape and its colour, for painters that hand their shapes on to be filled.
struct Shape {
    Path path;
    Rgba colour;
};

// Each shape by fill_solid, in order.
void fill_shapes(Canvas& canvas, std::span<const Shape> shapes);

// A path holding only the rectangle with corner (x, y), width w and height h.
Path rectangle_path(float x, float y, float w, float h);

// A chevron of width w from left edge a: a full-height strip with a 45-degree point on its
// right whose tip lies on the centre line at x = (a + 540) + w. Not closed: the last line
// returns to the start.
Path chevron_path(float a, float w);

// The disc of radius r about (cx, 540): an arc from angle 0 sweeping 2 pi clockwise.
Path circle_path(float cx, float r);

// A solid five-point star of circumradius 60 about (px, py), one point straight up: a
// pentagram (each edge skips a point) under the non-zero rule. Not closed.
Path star_path(float px, float py);
