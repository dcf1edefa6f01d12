#pragma once
// The scene: what is painted when. Elapsed milliseconds give the figures' pose, the scroll
// offset and the phase, and the painters are called back to front, on the canvas adapter
// alone.
#include <cstdint>

#include "render/canvas.h"

// The figures' pose cycle of 600 ms: 0 for 240 ms, 1 for 240 ms, 2 for 120 ms.
std::uint32_t pose_step_at(float elapsed_ms);
std::uint8_t pose_at(float elapsed_ms);
float scroll_at(float elapsed_ms);
// The lone walker's baseline, stepping up twice during the procession.
float walker_y_at(float scroll);

enum class Phase : std::uint8_t { procession = 1, six_chevron_entry, star_entry, walker_ring };
Phase phase_at(float scroll);

// The picture the program shows at an elapsed time: the canvas cleared to white, then the
// scene.
void paint_picture(Canvas& canvas, float elapsed_ms);

// The scene at an elapsed time, painted over what the canvas holds.
void paint_scene(Canvas& canvas, float elapsed_ms);

// The same scene without the emblem glyph, whose font lookup dwarfs the rest: lets
// benchmarks weigh our own painting on its own.
void paint_scene_without_emblem(Canvas& canvas, float elapsed_ms);
