// The real frame loop in a real window under Xvfb: presentations per second in phase 1
// (with the font lookup every frame) and in phase 4, how evenly they are paced, the
// program's peak resident memory over a run through every phase, and phase 4 on a display
// of 10 bits a channel beside the usual one. Both ways a picture reaches the server are
// measured side by side on one server, in alternating runs: through memory shared with it
// (as the program does) and through the connection (a plain image put). Every rate and CPU
// figure is also given as a ratio to a bare presentation loop of the same way run in the same
// session: clear, copy, put and flush, paced at 4 ms, nothing painted.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "app/frame_loop.h"
#include "bench/median.h"
#include "bench/process_cpu.h"
#include "paint/emblem.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/x11/shell_seams.h"

namespace {

using namespace std::chrono_literals;

// Median milliseconds of `work` over `runs` calls, after one call that is not counted (it
// meets cold caches and pages).
template <typename Work> double median_ms(int runs, Work work) {
    work();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const double start = monotonic_seconds();
        work();
        ms.push_back((monotonic_seconds() - start) * 1000.0);
    }
    return median(ms);
}

struct Pace {
    double per_second;
    double share_4_to_4_5_ms;
    double own_cpu_ms;    // this process, per presentation: clear, paint, copy, image put
    double server_cpu_ms; // the X server, per presentation: reading the image, drawing it
};

// Runs `iteration` for `seconds` and times the presentations it makes.
template <typename Iteration>
Pace run_paced(AppWindow& window, pid_t server, double seconds, Iteration iteration) {
    std::vector<double> points;
    const double own_start = own_cpu_seconds();
    const double server_start = process_cpu_seconds(server);
    const double end = monotonic_seconds() + seconds;
    while (monotonic_seconds() < end) {
        iteration();
        const double point = last_pacing_point(window);
        if (points.empty() || point != points.back()) points.push_back(point);
    }
    std::size_t even = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const double gap = points[i] - points[i - 1];
        even += gap >= 0.0040 && gap <= 0.0045;
    }
    const double shown = static_cast<double>(points.size());
    const double span = points.back() - points.front();
    return {(shown - 1) / span, static_cast<double>(even) / (shown - 1),
            (own_cpu_seconds() - own_start) * 1000.0 / shown,
            (process_cpu_seconds(server) - server_start) * 1000.0 / shown};
}

// The frame loop from `start_ms` into the scene.
Pace run_loop(AppWindow& window, CanvasPtr& canvas, pid_t server, long start_ms, double seconds) {
    SceneTimeline timeline = timeline_started_ago(start_ms);
    return run_paced(window, server, seconds, [&] {
        run_frame_iteration(window, canvas, {1800, 1080}, timeline);
    });
}

// The floor under every loop: what presenting a white canvas costs when nothing is painted.
Pace run_bare_loop(AppWindow& window, Canvas& canvas, pid_t server, double seconds) {
    return run_paced(window, server, seconds, [&] {
        clear_canvas(canvas, {255, 255, 255, 255});
        show_pixels(window, canvas_pixels(canvas), 1800, 1080);
    });
}

// Peak resident memory of the real program over a run into phase 4, in MiB.
double program_peak_mib() {
    ChildProcess program = start_process({TESSALINE_BINARY});
    XClient client;
    const ::Window window = client.find_window("Tessaline", 10s);
    if (!window || !client.focus_when_viewable(window, 10s)) return -1;
    std::this_thread::sleep_for(23s); // phase 4 begins at 21.6 s
    double peak_kib = -1;
    std::ifstream status("/proc/" + std::to_string(program.pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak_kib = std::stod(line.substr(6));
    client.key(escape_keysym, true);
    wait_process(program, 5s);
    client.key(escape_keysym, false);
    kill_process(program);
    return peak_kib / 1024.0;
}

// Phase 4 on a display of 10 bits a channel, where every word is converted as it is copied,
// beside the usual display: windows on two servers at once, runs alternating between them,
// medians of three.
void compare_depth_30() {
    XvfbServer usual_server("1920x1200x24");
    AppWindowPtr usual = open_window("Tessaline", 1800, 1080);
    XvfbServer deep_server("1920x1200x30");
    AppWindowPtr deep = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    std::vector<double> rate[2], cpu[2];
    for (int round = 0; round < 3; ++round)
        for (int which = 0; which < 2; ++which) {
            const Pace pace = which == 0 ? run_loop(*usual, canvas, usual_server.pid(), 22000, 2.0)
                                         : run_loop(*deep, canvas, deep_server.pid(), 22000, 2.0);
            rate[which].push_back(pace.per_second);
            cpu[which].push_back(pace.own_cpu_ms);
        }
    std::printf("phase 4 at depth 30 against depth 24: %.1f / %.1f presentations/s (ratio %.3f), "
                "tessaline CPU per presentation %.2f / %.2f ms (ratio %.3f)\n",
                median(rate[1]), median(rate[0]), median(rate[1]) / median(rate[0]), median(cpu[1]),
                median(cpu[0]), median(cpu[1]) / median(cpu[0]));
}

// A window on the current server whose pictures go the given way.
AppWindowPtr open_window_using(SharedMemoryUse use) {
    set_shared_memory_use(use);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    set_shared_memory_use(SharedMemoryUse::when_offered);
    return window;
}

// What is measured per way and the way's name.
struct Way {
    const char* name;
    SharedMemoryUse use;
};
constexpr Way ways[] = {{"the connection", SharedMemoryUse::never},
                        {"shared memory", SharedMemoryUse::when_offered}};

struct Loops {
    Pace bare, phase1, phase4;
};

// The medians, field by field, of the runs.
Pace median_pace(const std::vector<Pace>& paces) {
    std::vector<double> rate, even, own, server;
    for (const Pace& p : paces) {
        rate.push_back(p.per_second);
        even.push_back(p.share_4_to_4_5_ms);
        own.push_back(p.own_cpu_ms);
        server.push_back(p.server_cpu_ms);
    }
    return {median(rate), median(even), median(own), median(server)};
}

} // namespace

int main() {
    // The windows here put their pictures into the window, paced at 4 ms alone; Present at
    // the display's refresh has figures of its own (x11_refresh_figures).
    set_present_use(PresentUse::never);
    XvfbServer server;
    CanvasPtr canvas = create_canvas(1800, 1080);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    if (!presents_through_shared_memory(*window)) {
        std::fprintf(stderr, "frame_rate: the server attached no shared memory\n");
        return 1;
    }

    // One phase-1 frame's parts, measured apart.
    const double clear_ms = median_ms(50, [&] { clear_canvas(*canvas, {255, 255, 255, 255}); });
    const double paint_ms = median_ms(50, [&] { paint_scene_without_emblem(*canvas, 2000.0f); });
    const double glyph_ms = median_ms(50, [&] { draw_emblem_glyph(*canvas, 1000.0f); });
    std::vector<double> present;
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(4100us); // so that pacing never sleeps inside the measurement
        const double start = monotonic_seconds();
        show_pixels(*window, canvas_pixels(*canvas), 1800, 1080);
        present.push_back((monotonic_seconds() - start) * 1000.0);
    }
    window.reset();
    const double present_ms = median(present);
    const double expected = std::min(250.0, 1000.0 / (glyph_ms + clear_ms + paint_ms + present_ms));

    // Three rounds, each running every loop through each way in turn, a fresh window each.
    std::vector<Pace> runs[2][3];
    for (int round = 0; round < 3; ++round)
        for (int loop = 0; loop < 3; ++loop)
            for (int way = 0; way < 2; ++way) {
                AppWindowPtr w = open_window_using(ways[way].use);
                runs[way][loop].push_back(loop == 0 ? run_bare_loop(*w, *canvas, server.pid(), 2.0)
                                          : loop == 1
                                              ? run_loop(*w, canvas, server.pid(), 1000, 2.0)
                                              : run_loop(*w, canvas, server.pid(), 22000, 2.0));
            }
    Loops loops[2];
    for (int way = 0; way < 2; ++way)
        loops[way] = {median_pace(runs[way][0]), median_pace(runs[way][1]),
                      median_pace(runs[way][2])};
    const Loops& plain = loops[0];
    const Loops& shared = loops[1];

    std::printf(
        "phase 1 frame parts: glyph %.3f ms, clear %.3f ms, paint %.3f ms, present %.3f ms\n",
        glyph_ms, clear_ms, paint_ms, present_ms);
    std::printf("phase 1: %.1f presentations/s (expected from the parts %.1f, ratio %.3f), "
                "%.1f %% of intervals 4.0-4.5 ms\n",
                shared.phase1.per_second, expected, shared.phase1.per_second / expected,
                100 * shared.phase1.share_4_to_4_5_ms);
    std::printf("phase 4: %.1f presentations/s (%.1f %% of the 250/s ceiling), "
                "%.1f %% of intervals 4.0-4.5 ms\n",
                shared.phase4.per_second, shared.phase4.per_second / 2.5,
                100 * shared.phase4.share_4_to_4_5_ms);
    // Both processes share the two cores: the X server's CPU bounds the rate as much as ours.
    for (int way = 0; way < 2; ++way) {
        const Loops& l = loops[way];
        std::printf("through %s, medians of 3 runs of 2 s:\n", ways[way].name);
        std::printf("  bare loop: %.1f presentations/s, CPU per presentation: tessaline %.2f ms, "
                    "X server %.2f ms\n",
                    l.bare.per_second, l.bare.own_cpu_ms, l.bare.server_cpu_ms);
        for (const auto& [name, pace] : {std::pair{"phase 1", l.phase1}, {"phase 4", l.phase4}}) {
            std::printf("  %s: %.1f presentations/s, CPU per presentation: tessaline %.2f ms, "
                        "X server %.2f ms\n",
                        name, pace.per_second, pace.own_cpu_ms, pace.server_cpu_ms);
            std::printf("  %s against the bare loop: presentations/s %.3f, tessaline CPU per "
                        "presentation %.2f, X server CPU per presentation %.2f\n",
                        name, pace.per_second / l.bare.per_second,
                        pace.own_cpu_ms / l.bare.own_cpu_ms,
                        pace.server_cpu_ms / l.bare.server_cpu_ms);
        }
    }
    for (const auto& [name, s, p] : {std::tuple{"phase 1", shared.phase1, plain.phase1},
                                     {"phase 4", shared.phase4, plain.phase4}})
        std::printf("%s, shared memory against the connection: presentations/s %.3f, "
                    "tessaline CPU per presentation %.2f, X server CPU per presentation %.2f\n",
                    name, s.per_second / p.per_second, s.own_cpu_ms / p.own_cpu_ms,
                    s.server_cpu_ms / p.server_cpu_ms);
    std::printf("phase 4 through shared memory against its bare loop: presentations/s %.3f "
                "(%.1f %% of the 250/s ceiling against %.1f %%)\n",
                shared.phase4.per_second / shared.bare.per_second, shared.phase4.per_second / 2.5,
                shared.bare.per_second / 2.5);
    std::printf("peak resident memory of tessaline through every phase: %.1f MiB\n",
                program_peak_mib());
    compare_depth_30();
    return 0;
}
