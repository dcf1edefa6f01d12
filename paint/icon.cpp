#include "paint/icon.h"

#include "paint/chevrons.h"
#include "paint/star_chevron.h"

void paint_icon(Canvas& canvas) {
    paint_progress_flag_under(canvas, 0.0f);
    paint_star_chevron_with_stars(canvas, 0.0f);
}
