#include "paint/icon.h"

#include "paint/star_chevron.h"
#include "paint/stripes.h"

void paint_icon(Canvas& canvas) {
    // The six chevrons the window also shows there lie wholly under the star-ring chevron.
    paint_rainbow(canvas, 0.0f);
    paint_star_chevron(canvas, false, 2, 0.0f, 0.0f);
}
