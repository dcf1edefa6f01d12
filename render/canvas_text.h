#pragma once
// Text on the canvas: glyphs of an open face rendered by FreeType and composited onto the
// pixels.
#include <string_view>

#include "render/canvas.h"
#include "render/fonts.h"

// Draws UTF-8 text at `pixels_per_em` canvas units, the first glyph's origin at the pen (y is
// the baseline), unhinted, with the pen kept to 1/64 of the canvas's pixels and never snapped;
// on a scaled canvas the size and the pen are scaled and the glyph rendered at that size. Each
// glyph's grayscale coverage weights the opaque colour, source-over, clipped to the canvas. Throws
// Failure when the text is not UTF-8, the face lacks a character, or FreeType fails.
void draw_text(Canvas& canvas, FontFace& face, float pixels_per_em, std::string_view text,
               Point pen, Rgba colour);
