#include "paint/emblem.h"

void draw_emblem_glyph(Canvas&, float) {}
