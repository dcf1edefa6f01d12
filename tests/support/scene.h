#pragma once
// The scene at a chosen time, for tests and benchmarks: as a picture, and as a timeline
// that the frame loop runs from anywhere in the animation.
#include <cstdint>
#include <string_view>

#include "app/frame_loop.h"
#include "app/scene_timeline.h"
#include "base/clock.h"
#include "paint/scene.h"
#include "tests/support/pixels.h"
#include "tests/support/wait.h"

// The canvas the program presents at that time: cleared to white, then the scene; painted
// at a scale, 1800 x scale by 1080 x scale pixels.
inline CanvasPtr scene_at(float elapsed_ms, Scale scale = {}) {
    CanvasPtr canvas = create_canvas(1800, 1080, scale);
    paint_picture(*canvas, elapsed_ms);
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

// Runs the real frame loop until it has presented one more picture (10 s at most), and
// waits until the X server has drawn it. The picture shows elapsed milliseconds
// timeline.scroll × 2. Fails when the loop ends or presents nothing in that time.
[[nodiscard]] inline testing::AssertionResult
present_next_frame(AppWindow& shell, CanvasPtr& canvas, SceneTimeline& timeline) {
    const double point = last_pacing_point(shell);
    bool ended = false;
    // Each iteration paints, so there is nothing to sleep between them.
    testing::AssertionResult presented = wait_until(
        "the frame loop to present a picture", std::chrono::seconds(10),
        [&] {
            ended = !run_frame_iteration(shell, canvas, {1800, 1080}, timeline);
            return ended || last_pacing_point(shell) != point;
        },
        std::chrono::milliseconds(0));
    if (ended)
        return testing::AssertionFailure() << "the frame loop ended before presenting a picture";
    sync_window(shell);
    return presented;
}

// Presents the frame of `elapsed_ms` after the timeline's start through the real loop, and
// waits until the display server or compositor has taken it.
[[nodiscard]] inline testing::AssertionResult
present_frame_at(AppWindow& shell, CanvasPtr& canvas, SceneTimeline& timeline, long elapsed_ms) {
    const WallInstant now = instant_after(timeline.start, elapsed_ms);
    const double point = last_pacing_point(shell);
    if (!run_frame_iteration(shell, canvas, {1800, 1080}, timeline, &now))
        return testing::AssertionFailure() << "the loop ended";
    if (last_pacing_point(shell) == point)
        return testing::AssertionFailure() << "nothing presented at " << elapsed_ms << " ms";
    sync_window(shell);
    return testing::AssertionSuccess();
}

// Presents pictures one by one until `done` holds after one (10 s at most); the failure
// says that `what` never came, or that the loop stopped presenting.
template <typename Done>
[[nodiscard]] testing::AssertionResult present_until(std::string_view what, AppWindow& shell,
                                                     CanvasPtr& canvas, SceneTimeline& timeline,
                                                     Done&& done) {
    testing::AssertionResult presented = testing::AssertionSuccess();
    testing::AssertionResult seen = wait_until(
        what, std::chrono::seconds(10),
        [&] {
            presented = present_next_frame(shell, canvas, timeline);
            return !presented || done();
        },
        std::chrono::milliseconds(0));
    return presented ? seen : presented;
}
