#include "app/frame_loop.h"

bool run_frame_iteration(WindowShell& window, Canvas& canvas, WindowSize size,
                         SceneTimeline& timeline, const WallInstant* now) {
    // The key table holds what the last presentation's events left in it.
    if (is_key_held(window, keysym_escape)) return false;
    clear_canvas(canvas, Rgba{255, 255, 255, 255});
    // Nothing painted (the first millisecond): retry at once, without pacing or events.
    if (now ? paint_frame_at(timeline, canvas, *now) : paint_frame(timeline, canvas))
        show_pixels(window, canvas_pixels(canvas), size.width, size.height);
    return true;
}

void run_frame_loop(WindowShell& window, Canvas& canvas, WindowSize size) {
    SceneTimeline timeline = start_scene_timeline();
    while (run_frame_iteration(window, canvas, size, timeline)) {
    }
}
