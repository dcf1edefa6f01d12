#include "paint/chevrons.h"

#include <array>
#include <bit>
#include <cstdint>

#include "paint/cover.h"
#include "paint/star_chevron.h"
#include "paint/stripes.h"

namespace {

// Outermost (rightmost) chevron first; the six-chevron flag adds the yellow one.
constexpr std::array<Rgba, 6> chevron_colours{{{0x00, 0x00, 0x00, 255},
                                               {0x94, 0x55, 0x16, 255},
                                               {0x74, 0xD7, 0xEE, 255},
                                               {0xFF, 0xAF, 0xC8, 255},
                                               {0xFF, 0xFF, 0xFF, 255},
                                               {0xFD, 0xD8, 0x17, 255}}};
constexpr Rgba ring_purple{0x76, 0x00, 0x88, 255};
constexpr Rgba ring_yellow{0xFD, 0xD8, 0x17, 255};
// The inner radius is one float step above 108, not 108 itself.
constexpr float inner_radius = 108.00001f;
static_assert(std::bit_cast<std::uint32_t>(inner_radius) == 0x42D80001);

// Chevrons painted right to left, each one width further left than the one before, so a
// later one covers all of an earlier one but a band along its pointed edge.
void add_chevron_stack(std::vector<Shape>& shapes, float first_left, float width, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const float a = first_left - static_cast<float>(i) * width;
        shapes.push_back({chevron_path(a, width), chevron_colours[i]});
    }
}

// Outermost chevron first, then the ring on the last one.
std::vector<Shape> six_chevron_shapes(float x) {
    std::vector<Shape> shapes;
    add_chevron_stack(shapes, x + 270.0f, 90.0f, 6);
    const float cx = x + 180.0f;
    shapes.push_back({circle_path(cx, 135.0f), ring_purple});
    shapes.push_back({circle_path(cx, inner_radius), ring_yellow});
    return shapes;
}

} // namespace

void paint_five_chevrons(Canvas& canvas, float x) {
    std::vector<Shape> shapes = rainbow_shapes(x);
    add_chevron_stack(shapes, x + 135.0f, 135.0f, 5);
    fill_shapes(canvas, shapes);
}

void paint_six_chevrons(Canvas& canvas, float x) {
    fill_shapes(canvas, six_chevron_shapes(x));
}

std::vector<Shape> progress_flag_shapes() {
    std::vector<Shape> shapes = rainbow_shapes(0.0f);
    for (Shape& shape : six_chevron_shapes(0.0f)) shapes.push_back(std::move(shape));
    return shapes;
}

void paint_progress_flag(Canvas& canvas) {
    fill_shapes(canvas, progress_flag_shapes());
}

void paint_progress_flag_under(Canvas& canvas, float x) {
    fill_shapes_not_hidden(canvas, progress_flag_shapes(), star_chevron_outline(x));
}
