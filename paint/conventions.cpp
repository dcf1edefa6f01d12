#include "paint/conventions.h"

#include <cmath>
#include <numeric>

std::optional<Scale> picture_scale(std::int64_t width, std::int64_t height) {
    // The 5:3 shape, from 1800 x 1080 up to four times that.
    if (width < 1800 || width > 4 * 1800 || height < 1080 || height > 4 * 1080 ||
        width * 1080 != height * 1800)
        return std::nullopt;
    const std::int64_t common = std::gcd(width, std::int64_t{1800});
    // The height, 3/5 of the width, is whole with it.
    return Scale{static_cast<std::int32_t>(width / common),
                       static_cast<std::int32_t>(1800 / common)};
}

void fill_solid(Canvas& canvas, const Path& path, Rgba colour) {
    fill_path(canvas, path, colour);
}

void fill_shapes(Canvas& canvas, std::span<const Shape> shapes) {
    for (const Shape& shape : shapes) fill_solid(canvas, shape.path, shape.colour);
}

Path rectangle_path(float x, float y, float w, float h) {
    Path path;
    path_rectangle(path, x, y, w, h);
    return path;
}

Path chevron_path(float a, float w) {
    Path path;
    path_move_to(path, {a, 0.0f});
    path_line_to(path, {a + w, 0.0f});
    path_line_to(path, {(a + 540.0f) + w, 540.0f});
    path_line_to(path, {a + w, 1080.0f});
    path_line_to(path, {a, 1080.0f});
    path_line_to(path, {a, 0.0f});
    return path;
}

Path circle_path(float cx, float r) {
    Path path;
    path_arc(path, {cx, 540.0f}, r, 0.0f, 6.2831855f);
    return path;
}

Path star_path(float px, float py) {
    constexpr float pi = 3.1415927f;
    constexpr float half_pi = 1.5707964f;
    Path path;
    // The first vertex as 32-bit arithmetic places it: cos(half_pi) is -4.371139e-8, so it
    // lies 2.6226833e-6 right of px, and the first line below has zero length.
    path_move_to(path, {px + 2.6226833e-6f, py - 60.0f});
    for (unsigned k = 0; k < 5; ++k) {
        const auto m = static_cast<float>((4 * k) % 10); // 0, 4, 8, 2, 6: every other point
        const float angle = (m * pi) / 5.0f + half_pi;
        path_line_to(path, {px - 60.0f * std::cos(angle), py - 60.0f * std::sin(angle)});
    }
    return path;
}
