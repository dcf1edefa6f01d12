// Presenting the canvas in a window under Xvfb, through memory shared with the server and
// through the connection, against copying its words once; and filling the window's image
// from a phase-4 canvas for the usual visual (a plain copy, also into a segment the server
// has attached) and for one of 10 bits a channel (each word converted).
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "paint/scene.h"
#include "tests/support/xvfb.h"
#include "window/window.h"
#include "window/x11/shared_image.h"
#include "window/x11/shell_seams.h"
#include "window/x11/window_image.h"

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

void fill_window_image_phase_4(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, {255, 255, 255, 255});
    paint_scene_without_emblem(*canvas, 25000.0f);
    const VisualDescription visual =
        depth == 30 ? VisualDescription{VisualClass::true_color, 30, 0x3FF00000, 0xFFC00, 0x3FF}
                    : VisualDescription{VisualClass::true_color, 24, 0xFF0000, 0xFF00, 0xFF};
    const PixelFormat format = pixel_format_for(visual);
    std::vector<std::uint32_t> data(1800 * 1080);
    XImage image{};
    image.width = 1800;
    image.height = 1080;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(data.data());
    image.bitmap_unit = image.bitmap_pad = image.bits_per_pixel = 32;
    image.depth = depth;
    image.bytes_per_line = 1800 * 4;
    XInitImage(&image);
    hold_native_words(image);
    for (auto _ : state) {
        fill_window_image(image, format, canvas_pixels(*canvas), 1800, 1080);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fill_window_image_phase_4)->ArgName("depth")->Arg(24)->Arg(30);

// The same copy into a segment an X server has attached: what painting straight into the
// segment would save a presentation on the usual visual.
void fill_shared_image_phase_4(benchmark::State& state) {
    XvfbServer server;
    struct Closer {
        void operator()(Display* d) const noexcept { XCloseDisplay(d); }
    };
    const std::unique_ptr<Display, Closer> display(XOpenDisplay(nullptr));
    Display* d = display.get();
    const SharedImagePtr shared =
        d ? create_shared_image(d, DefaultVisual(d, DefaultScreen(d)),
                                DefaultDepth(d, DefaultScreen(d)), 1800, 1080)
          : nullptr;
    if (!shared) {
        state.SkipWithError("no segment attached");
        return;
    }
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, {255, 255, 255, 255});
    paint_scene_without_emblem(*canvas, 25000.0f);
    const PixelFormat format =
        pixel_format_for({VisualClass::true_color, 24, 0xFF0000, 0xFF00, 0xFF});
    for (auto _ : state) {
        fill_window_image(*shared->image, format, canvas_pixels(*canvas), 1800, 1080);
        benchmark::DoNotOptimize(shared->image->data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fill_shared_image_phase_4);

// Presents the canvas-sized picture once per iteration; with `until_shown`, also waits until
// the X server has put the last row into the window, so the difference between the two
// figures is what the server still has to do once show_pixels returns. The window puts its
// pictures the given way, straight into the window (not through Present, whose wait for the
// display's refresh would be the figure).
void present(benchmark::State& state, bool until_shown, SharedMemoryUse use) {
    XvfbServer server;
    set_shared_memory_use(use);
    set_present_use(PresentUse::never);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    set_present_use(PresentUse::when_offered);
    set_shared_memory_use(SharedMemoryUse::when_offered);
    if (presents_through_shared_memory(*window) != (use == SharedMemoryUse::when_offered)) {
        state.SkipWithError("the window does not present the way asked");
        return;
    }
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
    present(state, false, SharedMemoryUse::when_offered);
}
BENCHMARK(show_pixels_equal_size)->UseRealTime()->Unit(benchmark::kMicrosecond);

void show_pixels_until_shown(benchmark::State& state) {
    present(state, true, SharedMemoryUse::when_offered);
}
BENCHMARK(show_pixels_until_shown)->UseRealTime()->Unit(benchmark::kMicrosecond);

void show_pixels_equal_size_through_connection(benchmark::State& state) {
    present(state, false, SharedMemoryUse::never);
}
BENCHMARK(show_pixels_equal_size_through_connection)->UseRealTime()->Unit(benchmark::kMicrosecond);

void show_pixels_until_shown_through_connection(benchmark::State& state) {
    present(state, true, SharedMemoryUse::never);
}
BENCHMARK(show_pixels_until_shown_through_connection)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
