#pragma once
// The star-ring chevron: a dark-blue chevron of width 540 carrying a ring of twelve yellow
// figures, stars or walkers.
#include <array>
#include <cstdint>

#include "paint/conventions.h"
#include "render/canvas.h"

// The twelve figure centres about (x + 449.99997, 540), in painting order.
std::array<Point, 12> ring_positions(float x);

// The blue chevron's outline, painted first: width 540 from left edge x.
Path star_chevron_outline(float x);

// The chevron with twelve yellow stars on its ring, as it slides in from left edge x.
void paint_star_chevron_with_stars(Canvas& canvas, float x);

// The chevron with twelve yellow walkers on its ring, each of the given pose and size.
void paint_star_chevron_with_walkers(Canvas& canvas, std::uint8_t pose, float x, float walker_size);
