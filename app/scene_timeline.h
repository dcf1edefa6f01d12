#pragma once
// The scene timeline: the real-time clock since start-up becomes elapsed milliseconds, and
// a frame is painted for each instant later than the last one painted.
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

// The picture (paint_picture) at the instant `now` (nothing: the clock could not be read).
// Returns false, painting nothing, unless the elapsed milliseconds exceed the last painted
// scroll.
bool paint_frame_at(SceneTimeline& timeline, Canvas& canvas, std::optional<WallInstant> now);

// One frame now, on the real-time clock.
bool paint_frame(SceneTimeline& timeline, Canvas& canvas);
