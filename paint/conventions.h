#pragma once
// What every painter shares: the canvas types, the one way a shape is filled, and the
// outlines the flags are built from. The canvas is 1800 x 1080 with its centre line at
// y = 540; painters never ask it for its size.
#include "platform/canvas.h"

// Fills the path with the opaque colour (non-zero rule, source-over, antialiased).
void fill_solid(Canvas& canvas, const Path& path, Rgba colour);
