#pragma once
// The renderer's paths: points in canvas units (origin at the top left, y downwards) and
// outlines of move, line, quadratic curve and close, always filled under the non-zero rule.
#include <cstdint>
#include <vector>

struct Point {
    float x, y;
    friend bool operator==(const Point&, const Point&) = default;
};

enum class PathVerb : std::uint8_t { move, line, quad, close };

struct PathOp {
    PathVerb verb;
    Point to;      // end point (unused by close)
    Point control; // quad only
    friend bool operator==(const PathOp&, const PathOp&) = default;
};

// A path always fills with the non-zero winding rule.
struct Path {
    std::vector<PathOp> ops;
};

void path_move_to(Path& path, Point to);
// Without a current point this only starts a subpath at `to`.
void path_line_to(Path& path, Point to);
void path_quad_to(Path& path, Point control, Point to);
void path_close(Path& path);
// move (x, y), line (x + w, y), line (x + w, y + h), line (x, y + h), close.
void path_rectangle(Path& path, float x, float y, float w, float h);
// A line to the start point (centre + radius * (cos start, sin start)), then one quadratic
// curve per quarter pi of sweep, each control point where the end tangents meet.
// A positive sweep runs clockwise on screen, since y grows downwards.
void path_arc(Path& path, Point centre, float radius, float start, float sweep);
