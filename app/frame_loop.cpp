#include "app/frame_loop.h"

void fit_canvas_to_window(const AppWindow& window, CanvasPtr& canvas, WindowSize size) {
    const Scale scale = window_scale(window);
    if (canvas && canvas_scale(*canvas) == scale) return;
    canvas.reset(); // never two whole canvases at once
    canvas = create_canvas(static_cast<std::int32_t>(size.width),
                           static_cast<std::int32_t>(size.height), scale);
}

bool run_frame_iteration(AppWindow& window, CanvasPtr& canvas, WindowSize size,
                         SceneTimeline& timeline, const WallInstant* now) {
    // The key table holds what the last presentation's events left in it.
    if (is_key_held(window, keysym_escape)) return false;
    // The window moved to an output of another scale: the picture is painted at that one.
    fit_canvas_to_window(window, canvas, size);
    // Nothing painted (the first millisecond): retry at once, without pacing or events.
    if (now ? paint_frame_at(timeline, *canvas, *now) : paint_frame(timeline, *canvas))
        show_pixels(window, canvas_pixels(*canvas), static_cast<std::size_t>(canvas_width(*canvas)),
                    static_cast<std::size_t>(canvas_height(*canvas)), canvas_scale(*canvas));
    return true;
}

void run_frame_loop(AppWindow& window, CanvasPtr& canvas, WindowSize size) {
    SceneTimeline timeline = start_scene_timeline();
    while (run_frame_iteration(window, canvas, size, timeline)) {
    }
}
