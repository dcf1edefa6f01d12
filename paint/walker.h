#pragma once
// The walking stick figure: a stroked triangle on two legs, with a small square and an arm
// at each flank, in one of three poses.
#include <cstdint>

#include "paint/conventions.h"
#include "render/canvas.h"

// The figure's path: (x, y) is the centre of the triangle's base, size its half-width.
// Pose 0 and 1 bend a leg and raise an arm; every other value is the neutral pose.
Path walker_path(std::uint8_t pose, float x, float y, float size);

// Strokes the figure 3 pixels wide, butt caps, miter joins (limit 10).
void paint_walker(Canvas& canvas, std::uint8_t pose, Rgba colour, float x, float y, float size);
