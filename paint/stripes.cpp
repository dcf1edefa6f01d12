#include "paint/stripes.h"

void paint_stripes(Canvas&, std::span<const Rgba>, float) {}
void paint_rainbow(Canvas&, float) {}
