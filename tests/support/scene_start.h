#pragma once
// Starting the scene anywhere in its timeline, for tests and benchmarks of the frame loop.
#include <cstdint>

#include "app/frame_loop.h"
#include "app/scene_timeline.h"

// A timeline that began `elapsed_ms` ago on the real-time clock, so that the loop runs
// from inside any phase.
inline SceneTimeline timeline_started_ago(std::int64_t elapsed_ms) {
    const WallInstant now = *read_realtime();
    std::int64_t nanos = now.nanoseconds - (elapsed_ms % 1000) * 1'000'000;
    std::int64_t seconds = now.seconds - elapsed_ms / 1000;
    if (nanos < 0) nanos += 1'000'000'000, seconds -= 1;
    return SceneTimeline{{seconds, nanos}, 0.0f};
}

// Runs the real frame loop until it has presented one more picture, and waits until the X
// server has drawn it. The picture shows elapsed milliseconds timeline.scroll × 2.
inline void present_next_frame(WindowShell& shell, Canvas& canvas, SceneTimeline& timeline) {
    const double point = last_pacing_point(shell);
    while (last_pacing_point(shell) == point)
        run_frame_iteration(shell, canvas, {1800, 1080}, timeline);
    sync_window(shell);
}
