#include "paint/star_chevron.h"

#include <bit>

#include "paint/walker.h"

namespace {

constexpr Rgba chevron_blue{0x00, 0x33, 0x99, 255};
constexpr Rgba figure_yellow{0xFF, 0xCC, 0x00, 255};

// The ring's centre sits one float step below 450 right of the chevron's left edge.
constexpr float ring_offset = 449.99997f;
static_assert(std::bit_cast<std::uint32_t>(ring_offset) == 0x43E0FFFFu);

// 360 cos 30 degrees, and 540 plus and minus it, each as the nearest 32-bit float.
constexpr float ring_dx = 311.76913f;
constexpr float ring_low = 851.76917f;
constexpr float ring_high = 228.23087f;

} // namespace

std::array<Point, 12> ring_positions(float x) {
    const float c = x + ring_offset;
    // Each x is one addition to c. The order is the painting order: 9, 3, 12 and 6 o'clock
    // first, then the lower and upper pairs.
    return {{
        {c + -360.0f, 540.0f},
        {c + 360.0f, 540.0f},
        {c, 180.0f},
        {c, 900.0f},
        {c + ring_dx, 720.0f},
        {c + 180.0f, ring_low},
        {c + -ring_dx, 720.0f},
        {c + -180.0f, ring_low},
        {c + ring_dx, 360.0f},
        {c + 180.0f, ring_high},
        {c + -ring_dx, 360.0f},
        {c + -180.0f, ring_high},
    }};
}

Path star_chevron_outline(float x) {
    return chevron_path(x, 540.0f);
}

namespace {

// The blue chevron, which both forms paint first; gives where its figures stand.
std::array<Point, 12> paint_chevron(Canvas& canvas, float x) {
    fill_solid(canvas, star_chevron_outline(x), chevron_blue);
    return ring_positions(x);
}

} // namespace

void paint_star_chevron_with_stars(Canvas& canvas, float x) {
    for (const Point p : paint_chevron(canvas, x))
        fill_solid(canvas, star_path(p.x, p.y), figure_yellow);
}

void paint_star_chevron_with_walkers(Canvas& canvas, std::uint8_t pose, float x,
                                     float walker_size) {
    for (const Point p : paint_chevron(canvas, x))
        paint_walker(canvas, pose, figure_yellow, p.x, p.y, walker_size);
}
