#include "paint/cover.h"

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

// A straight edge of the cover, seen as the half-plane on the cover's side of it.
struct HalfPlane {
    double x, y, dx, dy; // a point on the edge and the edge's direction

    // Positive inside: the distance from the edge's line times the edge's length.
    double side(double px, double py) const { return dx * (py - y) - dy * (px - x); }
};

bool near(Point a, Point b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f;
}

// The edges of a convex polygon made of one move and lines (a close, or a last line back to
// the start, is allowed), turned so that inside is positive; nothing for any other path.
std::optional<std::vector<HalfPlane>> convex_edges(const Path& path) {
    std::vector<Point> corners;
    for (std::size_t i = 0; i < path.ops.size(); ++i) {
        const PathOp& op = path.ops[i];
        if (op.verb == PathVerb::close && i + 1 == path.ops.size()) break;
        if (op.verb != (i == 0 ? PathVerb::move : PathVerb::line)) return std::nullopt;
        // A line of no length (or next to none) has no direction to bound anything with.
        if (corners.empty() || !near(op.to, corners.back())) corners.push_back(op.to);
    }
    if (corners.size() > 1 && near(corners.front(), corners.back())) corners.pop_back();
    if (corners.size() < 3) return std::nullopt;

    std::vector<HalfPlane> edges;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const Point a = corners[i], b = corners[(i + 1) % corners.size()];
        edges.push_back({a.x, a.y, double{b.x} - a.x, double{b.y} - a.y});
    }
    // Convex: every corner turns the same way, and all of them together once round, not
    // twice as a pentagram's do.
    int turns = 0;
    double turned = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const HalfPlane& e = edges[i];
        const HalfPlane& next = edges[(i + 1) % edges.size()];
        const double cross = e.dx * next.dy - e.dy * next.dx;
        const int sign = (cross > 0) - (cross < 0);
        if (sign != 0 && turns != 0 && sign != turns) return std::nullopt;
        if (sign != 0) turns = sign;
        turned += std::atan2(cross, e.dx * next.dx + e.dy * next.dy);
    }
    if (std::fabs(std::fabs(turned) - 2 * std::numbers::pi) > 1e-6) return std::nullopt;
    if (turns < 0)
        for (HalfPlane& e : edges) e.dx = -e.dx, e.dy = -e.dy;
    return edges;
}

// Every point the shape's outline passes through or bends towards: the shape lies within
// their convex hull, curves included.
std::vector<Point> outline_points(const Path& path) {
    std::vector<Point> points;
    for (const PathOp& op : path.ops) {
        if (op.verb == PathVerb::close) continue;
        points.push_back(op.to);
        if (op.verb == PathVerb::quad) points.push_back(op.control);
    }
    return points;
}

// True when every pixel the shape could touch lies inside the convex cover whose edges these
// are (see `hides`). Everything is measured in the canvas's pixels: the cover's edges and the
// shape's points are scaled to them first (exactly so at scale 1).
bool inside_edges(const std::vector<HalfPlane>& edges, const Path& shape, Scale scale) {
    // A pixel the shape could touch meets the hull of its points, so it lies within one pixel
    // of that hull in both directions; the rest of the margin is room for the rasteriser's
    // fixed-point rounding of both outlines. Both are a matter of pixels, whatever the scale.
    constexpr double reach = 1.0 + 1.0 / 16.0;
    constexpr std::array<double, 2> signs{-1.0, 1.0};
    const double factor = scale_factor(scale);
    const auto pixels = [&](float units) { return units * factor; };
    const std::array<Point, 4> canvas_corners{
        {{0.0f, 0.0f}, {1800.0f, 0.0f}, {0.0f, 1080.0f}, {1800.0f, 1080.0f}}};
    const std::vector<Point> points = outline_points(shape);
    for (const HalfPlane& units : edges) {
        const HalfPlane edge{units.x * factor, units.y * factor, units.dx * factor,
                             units.dy * factor};
        // An edge that has the whole canvas on its inside cuts nothing on the canvas: what
        // lies beyond it is off the canvas and shows nowhere.
        bool cuts_canvas = false;
        for (const Point c : canvas_corners) cuts_canvas |= edge.side(pixels(c.x), pixels(c.y)) < 0;
        if (!cuts_canvas) continue;
        for (const Point p : points)
            for (const double sx : signs)
                for (const double sy : signs)
                    if (edge.side(pixels(p.x) + sx * reach, pixels(p.y) + sy * reach) < 0)
                        return false;
    }
    return true;
}

} // namespace

bool hides(const Path& cover, const Path& shape, Scale scale) {
    const auto edges = convex_edges(cover);
    return edges && inside_edges(*edges, shape, scale);
}

void fill_shapes_not_hidden(Canvas& canvas, std::span<const Shape> shapes, const Path& cover) {
    // The cover's edges once for all the shapes.
    const auto edges = convex_edges(cover);
    for (const Shape& shape : shapes)
        if (!edges || !inside_edges(*edges, shape.path, canvas_scale(canvas)))
            fill_solid(canvas, shape.path, shape.colour);
}
