#include "paint/stripes.h"

#include <array>

namespace {

std::vector<Shape> stripe_shapes(std::span<const Rgba> colours, float x) {
    // Whole rows per stripe, so neighbours neither overlap nor leave a gap; when the count
    // does not divide 1080 the rows below the last stripe keep what lay there.
    // Callers always pass colours; an empty list paints nothing rather than divide by zero.
    std::vector<Shape> shapes;
    if (colours.empty()) return shapes;
    const unsigned n = static_cast<unsigned>(colours.size());
    const float h = static_cast<float>(1080u / n);
    for (unsigned i = 0; i < n; ++i) {
        const float y = static_cast<float>(i) * h;
        shapes.push_back({rectangle_path(x, y, 1800.0f, h), colours[i]});
    }
    return shapes;
}

} // namespace

void paint_stripes(Canvas& canvas, std::span<const Rgba> colours, float x) {
    fill_shapes(canvas, stripe_shapes(colours, x));
}

std::vector<Shape> rainbow_shapes(float x) {
    constexpr std::array<Rgba, 6> colours{{{0xFF, 0x1E, 0x26, 255},
                                           {0xFF, 0x94, 0x1E, 255},
                                           {0xFF, 0xFF, 0x00, 255},
                                           {0x06, 0xBD, 0x00, 255},
                                           {0x00, 0x1A, 0x98, 255},
                                           {0x76, 0x00, 0x88, 255}}};
    return stripe_shapes(colours, x);
}

void paint_rainbow(Canvas& canvas, float x) {
    fill_shapes(canvas, rainbow_shapes(x));
}
