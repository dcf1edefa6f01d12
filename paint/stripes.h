#pragma once
// Striped flags: n equal horizontal stripes one canvas wide, moved sideways by an offset.
#include <span>
#include <vector>

#include "paint/conventions.h"
#include "render/canvas.h"

// Stripe i (colour i, top first) spans x to x + 1800 and rows i * h to (i + 1) * h, where h
// is 1080 / n in whole numbers. When n does not divide 1080 the bottom rows stay unpainted.
void paint_stripes(Canvas& canvas, std::span<const Rgba> colours, float x);

// The six-colour rainbow, 180 rows a stripe: red, orange, yellow, green, blue, purple.
void paint_rainbow(Canvas& canvas, float x);
std::vector<Shape> rainbow_shapes(float x);
