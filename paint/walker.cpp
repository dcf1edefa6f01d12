#include "paint/walker.h"

Path walker_path(std::uint8_t, float, float, float) {
    return {};
}
void paint_walker(Canvas&, std::uint8_t, Rgba, float, float, float) {}
