// Tessaline: opens the window and the canvas, runs the frame loop until Escape is held,
// and releases both. Arguments are ignored.
#include <cstdio>
#include <exception>

#include "app/frame_loop.h"
#include "app/window_icon.h"
#include "base/failure.h"

int main() {
    try {
        AppWindowPtr window = open_window("Tessaline", 1800, 1080, window_icon_pictures());
        const WindowSize size = window_size(*window);
        CanvasPtr canvas;
        fit_canvas_to_window(*window, canvas, size);
        run_frame_loop(*window, canvas, size);
        canvas.reset(); // the canvas goes first, then the window
        close_window(std::move(window));
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("tessaline: out of memory\n", stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tessaline: %s\n", failure.what());
    }
    return 1;
}
