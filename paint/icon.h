#pragma once
// The program's icon: its own picture, framed square.
#include "paint/conventions.h"
#include "render/canvas.h"

// Paints the icon into the square from (0, 0) to (1080, 1080): the blue chevron with its
// ring of yellow stars at rest over the rainbow, as the window shows them between 19.8 and
// 21.6 seconds. The rainbow reaches on to x = 1800, beyond the square.
void paint_icon(Canvas& canvas);
