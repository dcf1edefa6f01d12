#include "paint/chevrons.h"

void paint_five_chevrons(Canvas&, float) {}
void paint_six_chevrons(Canvas&, float) {}
void paint_progress_flag(Canvas&) {}
