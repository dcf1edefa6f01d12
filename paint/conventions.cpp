#include "paint/conventions.h"

void fill_solid(Canvas& canvas, const Path& path, Rgba colour) {
    fill_path(canvas, path, colour);
}
