// The floor every other figure is measured against: touching the whole canvas once.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "render/canvas.h"

namespace {

void clear_canvas_white(benchmark::State& state) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    for (auto _ : state) {
        clear_canvas(*canvas, Rgba{255, 255, 255, 255});
        benchmark::DoNotOptimize(canvas_pixels(*canvas).data());
    }
}
BENCHMARK(clear_canvas_white);

void memset_canvas_words(benchmark::State& state) {
    std::vector<std::uint32_t> words(1800 * 1080);
    for (auto _ : state) {
        std::memset(words.data(), 0xFF, words.size() * 4);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memset_canvas_words);

} // namespace
