#pragma once
// The scene timeline: wall-clock time since start-up becomes elapsed milliseconds, a pose,
// a scroll offset and a phase, and the painters are called back to front.
#include <cstdint>
#include <optional>

#include "base/clock.h"
#include "render/canvas.h"

struct SceneTimeline {
    WallInstant start;
    float scroll = 0.0f; // the scroll of the last painted frame
};

// Reads the real-time clock for the start instant. Throws Failure when it cannot be read.
SceneTimeline start_scene_timeline();

// Whole milliseconds from start to now, as the nearest 32-bit float; nothing when now is
// earlier than start.
std::optional<float> elapsed_ms_between(WallInstant start, WallInstant now);

// The figures' pose cycle of 600 ms: 0 for 240 ms, 1 for 240 ms, 2 for 120 ms.
std::uint32_t pose_step_at(float elapsed_ms);
std::uint8_t pose_at(float elapsed_ms);
float scroll_at(float elapsed_ms);
// The lone walker's baseline, stepping up twice during the procession.
float walker_y_at(float scroll);

enum class Phase : std::uint8_t { procession = 1, six_chevron_entry, star_entry, walker_ring };
Phase phase_at(float scroll);

// The whole picture at an elapsed time, painted over what the canvas holds.
void paint_scene(Canvas& canvas, float elapsed_ms);

// The same picture without the emblem glyph, whose font lookup dwarfs the rest: lets
// benchmarks weigh our own painting on its own.
void paint_scene_without_emblem(Canvas& canvas, float elapsed_ms);

// One frame at the instant `now` (nothing: the clock could not be read). Returns false,
// painting nothing, unless the elapsed milliseconds exceed the last painted scroll.
bool paint_frame_at(SceneTimeline& timeline, Canvas& canvas, std::optional<WallInstant> now);

// One frame now, on the real-time clock.
bool paint_frame(SceneTimeline& timeline, Canvas& canvas);
