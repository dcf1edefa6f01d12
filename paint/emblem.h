#pragma once
// The emblem of the first flag: a yellow "π" in the system's sans-serif font.
#include "paint/conventions.h"
#include "render/canvas.h"

// Finds the font afresh, and draws the glyph with its origin at (scroll + 810, 600).
// Throws Failure when the font or the glyph cannot be found or rendered.
void draw_emblem_glyph(Canvas& canvas, float scroll);
