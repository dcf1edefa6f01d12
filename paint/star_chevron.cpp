#include "paint/star_chevron.h"

std::array<Point, 12> ring_positions(float) {
    return {};
}
void paint_star_chevron(Canvas&, bool, std::uint8_t, float, float) {}
