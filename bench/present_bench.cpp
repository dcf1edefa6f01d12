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

void show_pixels_equal_size(benchmark::State& state) {
    XvfbServer server;
    WindowShellPtr window = open_window("Tessaline", 1800, 1080);
    std::vector<std::uint32_t> pixels(1800 * 1080, 0xFF336699);
    for (auto _ : state) {
        // Outside the timing, let the 4 ms pacing limit pass so that no sleep is measured.
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(4100));
        state.ResumeTiming();
        show_pixels(*window, pixels, 1800, 1080);
    }
    sync_window(*window);
}
BENCHMARK(show_pixels_equal_size)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same, and then wait until the X server has put the last row into the window: what
// the server still has to do once show_pixels returns shows as the difference.
void show_pixels_until_shown(benchmark::State& state) {
    XvfbServer server;
    WindowShellPtr window = open_window("Tessaline", 1800, 1080);
    std::vector<std::uint32_t> pixels(1800 * 1080, 0xFF336699);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(4100));
        state.ResumeTiming();
        show_pixels(*window, pixels, 1800, 1080);
        sync_window(*window);
    }
}
BENCHMARK(show_pixels_until_shown)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
