#pragma once
// Painting only what shows: a shape that a later opaque shape hides completely leaves no
// trace in the picture, so it need not be painted at all.
#include <span>

#include "paint/conventions.h"
#include "render/canvas.h"

// True when every pixel of a canvas at `scale` that `shape` could touch lies wholly inside
// `cover`, so that filling `cover` with an opaque colour afterwards gives the same pixels
// whether or not `shape` was painted: those pixels take the cover's colour outright, and no
// other pixel, the cover's antialiased edges among them, ever saw the shape. `cover` must be
// a convex polygon of straight lines; for anything else the answer is false.
bool hides(const Path& cover, const Path& shape, Scale scale = {});

// fill_shapes, leaving out the shapes that `cover`, filled opaquely later, hides at the
// canvas's scale.
void fill_shapes_not_hidden(Canvas& canvas, std::span<const Shape> shapes, const Path& cover);
