// Painting one frame of each phase, without the emblem glyph: compare with clearing the
// canvas once (canvas_bench.cpp). Whole frames at larger scales: compare with scale 1.
#include <benchmark/benchmark.h>

#include "paint/scene.h"

namespace {

void paint_phase(benchmark::State& state) {
    const auto elapsed_ms = static_cast<float>(state.range(0));
    CanvasPtr canvas = create_canvas(1800, 1080);
    for (auto _ : state) {
        paint_scene_without_emblem(*canvas, elapsed_ms);
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
// Phase 1 early and late, phase 2, phase 3, phase 4.
BENCHMARK(paint_phase)
    ->ArgName("ms")
    ->Arg(1)
    ->Arg(5000)
    ->Arg(14400)
    ->Arg(16000)
    ->Arg(19000)
    ->Arg(25000);

void clear_and_paint_phase(benchmark::State& state) {
    const auto elapsed_ms = static_cast<float>(state.range(0));
    CanvasPtr canvas = create_canvas(1800, 1080);
    for (auto _ : state) {
        clear_canvas(*canvas, Rgba{255, 255, 255, 255});
        paint_scene_without_emblem(*canvas, elapsed_ms);
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
BENCHMARK(clear_and_paint_phase)->ArgName("ms")->Arg(5000)->Arg(25000);

// A whole frame as the frame tool makes it (cleared, then the scene with its emblem) on a
// canvas at a whole scale: phase 1 with the emblem glyph on screen, and phase 4. Compare
// each with scale 1 at the same time.
void paint_frame_at_scale(benchmark::State& state) {
    const auto elapsed_ms = static_cast<float>(state.range(0));
    const auto scale = static_cast<std::int32_t>(state.range(1));
    CanvasPtr canvas = create_canvas(1800, 1080, {scale, 1});
    for (auto _ : state) {
        paint_picture(*canvas, elapsed_ms);
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
BENCHMARK(paint_frame_at_scale)
    ->ArgNames({"ms", "scale"})
    ->ArgsProduct({{600, 22000}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond);

// The same at the fractional scales of laptops and 4K screens (1.25, 1.5, 1.75) and at 2,
// the whole scale a compositor without fractional scales asks for there; in 120ths, as
// compositors give them. One time in each phase: the emblem's per-frame font lookup
// dominates the first, so each phase is compared with scale 2 at the same time.
void paint_frame_at_fraction(benchmark::State& state) {
    const auto elapsed_ms = static_cast<float>(state.range(0));
    const auto numerator = static_cast<std::int32_t>(state.range(1));
    CanvasPtr canvas = create_canvas(1800, 1080, {numerator, 120});
    for (auto _ : state) {
        paint_picture(*canvas, elapsed_ms);
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
BENCHMARK(paint_frame_at_fraction)
    ->ArgNames({"ms", "in120ths"})
    ->ArgsProduct({{5000, 16000, 19000, 22000}, {150, 180, 210, 240}})
    ->Unit(benchmark::kMillisecond);

} // namespace
