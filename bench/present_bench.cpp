// Presenting the canvas in a window under Xvfb, against copying its words once.
#include <benchmark/benchmark.h>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "tests/support/xvfb.h"

namespace {

void memcpy_canvas_words(benchmark::State& state) {
    std::vector<std::uint32_t> from(1800 * 1080, 0xFFFFFFFF), to(1800 * 1080);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memcpy_canvas_words);

// Presents the canvas-sized picture once per iteration; with `until_shown`, also waits until
// the X server has put the last row into the window, so the difference between the two
// figures is what the server still has to do once show_pixels returns.
void present(benchmark::State& state, bool until_shown) {
    XvfbServer server;
    WindowShellPtr window = open_window("Tessaline", 1800, 1080);
    std::vector<std::uint32_t> pixels(1800 * 1080, 0xFF336699);
    for (auto _ : state) {
        // Outside the timing, let the 4 ms pacing limit pass so that no sleep is measured.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(4100));
        state.ResumeTiming();
        show_pixels(*window, pixels, 1800, 1080);
        if (until_shown) sync_window(*window);
    }
    sync_window(*window);
}

void show_pixels_equal_size(benchmark::State& state) {
    present(state, false);
}
BENCHMARK(show_pixels_equal_size)->UseRealTime()->Unit(benchmark::kMicrosecond);

void show_pixels_until_shown(benchmark::State& state) {
    present(state, true);
}
BENCHMARK(show_pixels_until_shown)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
