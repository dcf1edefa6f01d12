#pragma once
// Chevron flags: stacks of nested chevrons painted right to left from a design's left edge.
#include <vector>

#include "paint/conventions.h"
#include "render/canvas.h"

// The rainbow with five chevrons of width 135 over it.
void paint_five_chevrons(Canvas& canvas, float x);

// Six chevrons of width 90 and a purple ring on the last one; no background of its own.
void paint_six_chevrons(Canvas& canvas, float x);

// The rainbow and the six chevrons, both at offset 0: the background of the later phases.
void paint_progress_flag(Canvas& canvas);
std::vector<Shape> progress_flag_shapes();

// The progress flag without the shapes that the star chevron's blue, painted next from left
// edge x, hides completely: the picture is the same once the blue is on it, and the blue
// covers most of the flag.
void paint_progress_flag_under(Canvas& canvas, float x);
