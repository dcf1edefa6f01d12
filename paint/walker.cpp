#include "paint/walker.h"

Path walker_path(std::uint8_t pose, float x, float y, float size) {
    const float s = size;
    // Every coordinate is measured from the left end of the base, computed first, so the
    // figure rounds the same way wherever it stands.
    const float l = x - s;
    const float t = 0.2f * s; // side of the small squares
    const float three_fifths = 3.0f * s / 5.0f;
    // The squares sit 2 pixels lower than 0.6 s above the base, whatever the size.
    const float yq = y - (three_fifths - 2.0f);
    const float a = l + three_fifths;  // left square's outer lower corner
    const float b = l + 1.4f * s;      // right square's outer lower corner
    const float r = 0.8f * (0.8f * s); // both offsets of a raised arm

    Path path;
    // The triangle returns to its start by a line, not a close, so that corner gets no join.
    path_move_to(path, {l, y});
    path_line_to(path, {l + s, y - s});
    path_line_to(path, {l + 2.0f * s, y});
    path_line_to(path, {l, y});

    path_move_to(path, {l + 0.75f * s, y});
    if (pose == 0)
        path_line_to(path, {l + 0.6f * s, y + 0.8f * s});
    else
        path_line_to(path, {l + 0.75f * s, y + s});

    path_move_to(path, {l + 1.25f * s, y});
    if (pose == 1)
        path_line_to(path, {l + 1.1f * s, y + 0.8f * s});
    else
        path_line_to(path, {l + 1.25f * s, y + s});

    // Each square and its arm are one open polyline: the square's last side joins the arm.
    path_move_to(path, {a, yq});
    path_line_to(path, {a + t, yq});
    path_line_to(path, {a + t, yq - t});
    path_line_to(path, {a, yq - t});
    path_line_to(path, {a, yq});
    if (pose == 1)
        path_line_to(path, {a - r, yq - r});
    else
        path_line_to(path, {a - 0.8f * s, yq});

    path_move_to(path, {b, yq});
    path_line_to(path, {b - t, yq});
    path_line_to(path, {b - t, yq - t});
    path_line_to(path, {b, yq - t});
    path_line_to(path, {b, yq});
    if (pose == 0)
        path_line_to(path, {b + r, yq - r});
    else
        path_line_to(path, {b + 0.8f * s, yq});
    return path;
}

void paint_walker(Canvas& canvas, std::uint8_t pose, Rgba colour, float x, float y, float size) {
    // The line width does not grow with the figure.
    constexpr StrokeStyle style{3.0f, LineCap::butt, LineJoin::miter, 10.0f};
    stroke_path(canvas, walker_path(pose, x, y, size), colour, style);
}
