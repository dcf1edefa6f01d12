// Paths, fills and strokes of the canvas adapter, on Cairo.
#include <cairo.h>
#include <cmath>

#include "render/canvas.h"
#include "render/canvas_internal.h"

void path_move_to(Path& path, Point to) {
    path.ops.push_back({PathVerb::move, to, {}});
}
void path_line_to(Path& path, Point to) {
    path.ops.push_back({PathVerb::line, to, {}});
}
void path_quad_to(Path& path, Point control, Point to) {
    path.ops.push_back({PathVerb::quad, to, control});
}
void path_close(Path& path) {
    path.ops.push_back({PathVerb::close, {}, {}});
}

void path_rectangle(Path& path, float x, float y, float w, float h) {
    path_move_to(path, {x, y});
    path_line_to(path, {x + w, y});
    path_line_to(path, {x + w, y + h});
    path_line_to(path, {x, y + h});
    path_close(path);
}

void path_arc(Path& path, Point centre, float radius, float start, float sweep) {
    constexpr float quarter_pi = 0.7853982f;
    // One curve per quarter pi of sweep; the small tolerance keeps a sweep of exactly
    // 2 pi in 32-bit floats at eight curves.
    const double turns = std::fabs(double{sweep}) / double{quarter_pi};
    const int curves = std::max(1, static_cast<int>(std::ceil(turns - 1e-5)));
    const double step = double{sweep} / curves;
    // The tangents at both ends of a curve meet at this distance from the centre.
    const double control_radius = double{radius} / std::cos(step / 2);
    auto at = [&](double angle, double r) {
        return Point{static_cast<float>(centre.x + r * std::cos(angle)),
                     static_cast<float>(centre.y + r * std::sin(angle))};
    };
    path_line_to(path, at(start, radius));
    for (int i = 0; i < curves; ++i) {
        const double from = start + step * i;
        path_quad_to(path, at(from + step / 2, control_radius), at(from + step, radius));
    }
}

namespace {

// Hands the path to Cairo; each quadratic curve becomes the cubic that traces it exactly.
void set_cairo_path(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
    bool has_current = false;
    for (const PathOp& op : path.ops) {
        switch (op.verb) {
        case PathVerb::move:
            cairo_move_to(cr, op.to.x, op.to.y);
            cur_x = start_x = op.to.x;
            cur_y = start_y = op.to.y;
            has_current = true;
            break;
        case PathVerb::line:
            cairo_line_to(cr, op.to.x, op.to.y); // only starts a subpath without a current point
            if (!has_current) start_x = op.to.x, start_y = op.to.y;
            cur_x = op.to.x;
            cur_y = op.to.y;
            has_current = true;
            break;
        case PathVerb::quad: {
            if (!has_current) {
                cairo_move_to(cr, op.control.x, op.control.y);
                cur_x = start_x = op.control.x;
                cur_y = start_y = op.control.y;
            }
            const double qx = op.control.x, qy = op.control.y, ex = op.to.x, ey = op.to.y;
            cairo_curve_to(cr, cur_x + 2.0 / 3.0 * (qx - cur_x), cur_y + 2.0 / 3.0 * (qy - cur_y),
                           ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey), ex, ey);
            cur_x = ex;
            cur_y = ey;
            has_current = true;
            break;
        }
        case PathVerb::close:
            cairo_close_path(cr);
            cur_x = start_x;
            cur_y = start_y;
            break;
        }
    }
}

void set_solid_source(cairo_t* cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

cairo_line_cap_t cairo_cap(LineCap cap) {
    switch (cap) {
    case LineCap::round:
        return CAIRO_LINE_CAP_ROUND;
    case LineCap::square:
        return CAIRO_LINE_CAP_SQUARE;
    case LineCap::butt:
        break;
    }
    return CAIRO_LINE_CAP_BUTT;
}

cairo_line_join_t cairo_join(LineJoin join) {
    switch (join) {
    case LineJoin::round:
        return CAIRO_LINE_JOIN_ROUND;
    case LineJoin::bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case LineJoin::miter:
        break;
    }
    return CAIRO_LINE_JOIN_MITER;
}

} // namespace

void fill_path(Canvas& canvas, const Path& path, Rgba colour) {
    cairo_t* cr = drawing_context(canvas);
    set_cairo_path(cr, path);
    set_solid_source(cr, colour);
    cairo_fill(cr);
}

void stroke_path(Canvas& canvas, const Path& path, Rgba colour, const StrokeStyle& style) {
    cairo_t* cr = drawing_context(canvas);
    set_cairo_path(cr, path);
    set_solid_source(cr, colour);
    cairo_set_line_width(cr, style.width);
    cairo_set_line_cap(cr, cairo_cap(style.cap));
    cairo_set_line_join(cr, cairo_join(style.join));
    cairo_set_miter_limit(cr, style.miter_limit);
    cairo_set_dash(cr, nullptr, 0, 0.0);
    cairo_stroke(cr);
}
