#pragma once
// The frame loop: exit test, clear to white, paint, present; until Escape is held.
#include "app/scene_timeline.h"
#include "render/canvas.h"
#include "window/window.h"

// The canvas for the window's size pair at the window's current scale: `canvas` itself when
// it is already at that scale, else a new one in its place (the old one released first).
void fit_canvas_to_window(const AppWindow& window, CanvasPtr& canvas, WindowSize size);

// One iteration. Returns false, having done nothing, when Escape is held. Before painting,
// the canvas is rebuilt when the window's scale has changed. Tests may hand in `now`, the
// instant the real-time clock is to read for this frame; the program never does.
bool run_frame_iteration(AppWindow& window, CanvasPtr& canvas, WindowSize size,
                         SceneTimeline& timeline, const WallInstant* now = nullptr);

// Iterates until Escape is held, with a timeline that starts now.
void run_frame_loop(AppWindow& window, CanvasPtr& canvas, WindowSize size);
