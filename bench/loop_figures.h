#pragma once
// The real frame loop run for a while in a window, and what it cost the program.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/frame_loop.h"
#include "bench/process_cpu.h"
#include "tests/support/scene.h"

struct PerPicture {
    double cpu_ms = 0;   // the program's CPU milliseconds per picture
    double pictures = 0; // pictures per second
    int width = 0;       // the pictures' width, to show which path ran
};

// The frame loop from `from_ms` into the animation, for `seconds` after one second to
// settle, in a window opened for it, as the environment and the seams now choose.
inline PerPicture run_loop_for(std::int64_t from_ms, double seconds) {
    AppWindowPtr opened = open_window("Tessaline", 1800, 1080);
    AppWindow& window = *opened;
    CanvasPtr canvas;
    SceneTimeline timeline = timeline_started_ago(from_ms);
    const auto run_for = [&](double span, auto&& each) {
        const double end = monotonic_seconds() + span;
        while (monotonic_seconds() < end) {
            run_frame_iteration(window, canvas, {1800, 1080}, timeline);
            each();
        }
    };
    run_for(1.0, [] {});
    const double own = own_cpu_seconds();
    const double start = monotonic_seconds();
    double point = last_pacing_point(window);
    int pictures = 0;
    run_for(seconds, [&] {
        if (last_pacing_point(window) != point) ++pictures, point = last_pacing_point(window);
    });
    const double span = monotonic_seconds() - start;
    const PerPicture result{(own_cpu_seconds() - own) * 1000.0 / std::max(pictures, 1),
                            pictures / span, canvas_width(*canvas)};
    canvas.reset(); // the canvas goes first, then the window
    close_window(std::move(opened));
    return result;
}
