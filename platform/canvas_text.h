#pragma once
// Text on the canvas: glyphs of an open face rendered by FreeType and composited onto the
// pixels.
#include <string_view>

#include "platform/canvas.h"
#include "platform/fonts.h"

// Draws UTF-8 text at `pixels_per_em`, the first glyph's origin at the pen (y is the
// baseline), unhinted, with the pen kept to 1/64 pixel and never snapped. Each glyph's
// grayscale coverage weights the opaque colour, source-over, clipped to the canvas.
// Throws Failure when the text is not UTF-8, the face lacks a character, or FreeType fails.
void draw_text(Canvas& canvas, FontFace& face, float pixels_per_em, std::string_view text,
               Point pen, Rgba colour);
