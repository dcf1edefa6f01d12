// One emblem glyph as a frame draws it (a fresh font lookup, every face of the family read
// and opened, the glyph rendered), beside the part no program of ours can avoid: loading a
// fresh Fontconfig configuration and destroying it.
#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>

#include "paint/emblem.h"
#include "render/canvas.h"

namespace {

void draw_emblem_glyph_at_scroll_0(benchmark::State& state) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, Rgba{0x00, 0x00, 0xFF, 255});
    for (auto _ : state) {
        draw_emblem_glyph(*canvas, 0.0f);
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
BENCHMARK(draw_emblem_glyph_at_scroll_0)->Unit(benchmark::kMicrosecond);

void fresh_font_configuration(benchmark::State& state) {
    for (auto _ : state) {
        FcConfig* config = FcInitLoadConfigAndFonts();
        benchmark::DoNotOptimize(config);
        FcConfigDestroy(config);
    }
}
BENCHMARK(fresh_font_configuration)->Unit(benchmark::kMicrosecond);

} // namespace
