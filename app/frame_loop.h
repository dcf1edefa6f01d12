#pragma once
// The frame loop: exit test, clear to white, paint, present; until Escape is held.
#include "app/scene_timeline.h"
#include "platform/canvas.h"
#include "platform/window.h"

// One iteration. Returns false, having done nothing, when Escape is held. Tests may hand in
// `now`, the instant the real-time clock is to read for this frame; the program never does.
bool run_frame_iteration(WindowShell& window, Canvas& canvas, WindowSize size,
                         SceneTimeline& timeline, const WallInstant* now = nullptr);

// Iterates until Escape is held, with a timeline that starts now.
void run_frame_loop(WindowShell& window, Canvas& canvas, WindowSize size);
