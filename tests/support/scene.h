#pragma once
// The scene at a chosen time, for tests and benchmarks: as a picture, and as a timeline
// that the frame loop runs from anywhere in the animation.
#include <cstdint>

#include "app/frame_loop.h"
#include "app/scene_timeline.h"
#include "platform/clock.h"
#include "tests/support/pixels.h"

// The canvas the program presents at that time: cleared to white, then the scene.
inline CanvasPtr scene_at(float elapsed_ms) {
    CanvasPtr canvas = blank_canvas(white);
    paint_scene(*canvas, elapsed_ms);
    return canvas;
}

// `ms` whole milliseconds after `start`.
inline WallInstant instant_after(WallInstant start, std::int64_t ms) {
    std::int64_t nanos = start.nanoseconds + (ms % 1000) * 1'000'000;
    std::int64_t seconds = start.seconds + ms / 1000;
    if (nanos >= 1'000'000'000) nanos -= 1'000'000'000, seconds += 1;
    if (nanos < 0) nanos += 1'000'000'000, seconds -= 1;
    return {seconds, nanos};
}

// A timeline that began `elapsed_ms` ago on the real-time clock, so that the loop runs
// from inside any phase.
inline SceneTimeline timeline_started_ago(std::int64_t elapsed_ms) {
    return SceneTimeline{instant_after(*read_realtime(), -elapsed_ms), 0.0f};
}

// Runs the real frame loop until it has presented one more picture, and waits until the X
// server has drawn it. The picture shows elapsed milliseconds timeline.scroll × 2.
inline void present_next_frame(WindowShell& shell, Canvas& canvas, SceneTimeline& timeline) {
    const double point = last_pacing_point(shell);
    while (last_pacing_point(shell) == point)
        run_frame_iteration(shell, canvas, {1800, 1080}, timeline);
    sync_window(shell);
}
