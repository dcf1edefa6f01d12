#pragma once
// The star-ring chevron: a dark-blue chevron of width 540 carrying a ring of twelve yellow
// figures, stars or walkers.
#include <array>
#include <cstdint>

#include "paint/conventions.h"

// The twelve figure centres about (x + 449.99997, 540), in painting order.
std::array<Point, 12> ring_positions(float x);

// The blue chevron's outline, painted first: width 540 from left edge x.
Path star_chevron_outline(float x);

// Stars when show_walkers is false (pose and walker_size then change nothing), otherwise
// walkers of the given pose and size.
void paint_star_chevron(Canvas& canvas, bool show_walkers, std::uint8_t pose, float x,
                        float walker_size);
