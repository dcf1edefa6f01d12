// The native Wayland window against the X11 window through Xwayland, side by side in one
// sway session (headless, 60 Hz) at phase 4: pictures per second, and CPU seconds per
// second of the program's loop, of sway and of Xwayland; then the time from exec to the
// first picture of the real program with each shell. Then the native window on an output
// of scale 2 (pictures of 3600x2160) against one of scale 1, each in a sway session of its
// own. Runs alternate, medians of three, so that both sides meet the same machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_loop.h"
#include "bench/median.h"
#include "bench/process_cpu.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/sway.h"
#include "tests/support/xclient.h"

namespace {

using namespace std::chrono_literals;

enum class Shell { native, x11 };

const char* name_of(Shell shell) {
    return shell == Shell::native ? "native Wayland" : "X11 through Xwayland";
}

// Per second of wall time.
struct Load {
    double pictures = 0;
    double program_cpu = 0;
    double compositor_cpu = 0;
    double xwayland_cpu = 0;
    double session_cpu() const { return program_cpu + compositor_cpu + xwayland_cpu; }
};

// The medians, field by field, of the runs.
Load median_of(const std::vector<Load>& loads) {
    const auto of = [&](double Load::*field) {
        std::vector<double> values;
        for (const Load& load : loads) values.push_back(load.*field);
        return median(values);
    };
    return {of(&Load::pictures), of(&Load::program_cpu), of(&Load::compositor_cpu),
            of(&Load::xwayland_cpu)};
}

// The shell that the environment chooses: WAYLAND_DISPLAY set, or not.
void choose(const SwaySession& session, Shell shell) {
    session.enter();
    if (shell == Shell::x11) unsetenv("WAYLAND_DISPLAY");
}

// The real frame loop from inside phase 4, in a window of the chosen shell, for `seconds`
// after one second to settle.
Load run_phase_4(const SwaySession& session, Shell shell, double seconds) {
    choose(session, shell);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    SceneTimeline timeline = timeline_started_ago(22000);
    const auto run_for = [&](double span, auto&& each) {
        const double end = monotonic_seconds() + span;
        while (monotonic_seconds() < end) {
            run_frame_iteration(*window, canvas, {1800, 1080}, timeline);
            each();
        }
    };
    run_for(1.0, [] {});
    const double own = own_cpu_seconds();
    const double sway = process_cpu_seconds(session.compositor_pid());
    const double xwayland = process_cpu_seconds(session.xwayland_pid());
    const double start = monotonic_seconds();
    double point = last_pacing_point(*window);
    int pictures = 0;
    run_for(seconds, [&] {
        if (last_pacing_point(*window) != point) ++pictures, point = last_pacing_point(*window);
    });
    const double span = monotonic_seconds() - start;
    Load load{pictures / span, (own_cpu_seconds() - own) / span,
              (process_cpu_seconds(session.compositor_pid()) - sway) / span,
              (process_cpu_seconds(session.xwayland_pid()) - xwayland) / span};
    close_window(std::move(window));
    return load;
}

// Seconds from starting the real program to its first picture: for the native window, the
// moment sway maps it (a Wayland window maps with its first picture), seen in sway's window
// events; for the X11 window, which maps black before it shows anything, the moment its top
// row is no longer black. Negative when no picture came within 10 s.
double exec_to_first_picture(const SwaySession& session, Shell shell, XClient& client) {
    std::vector<std::string> environment = session.client_environment();
    if (shell == Shell::x11) environment.push_back("WAYLAND_DISPLAY");
    ChildProcess events =
        start_process({"/usr/bin/swaymsg", "-t", "subscribe", "-m", "[\"window\"]"}, environment);
    std::this_thread::sleep_for(200ms); // subscribed
    const double start = monotonic_seconds();
    ChildProcess program = start_process({TESSALINE_BINARY}, environment);
    double shown = -1;
    ::Window x_window = 0;
    (void)wait_until(
        "the first picture", 10s,
        [&] {
            if (shell == Shell::native) {
                if (read_file(events.out_path).find("\"new\"") == std::string::npos) return false;
            } else {
                if (!x_window) x_window = client.find_window("Tessaline", 0ms);
                if (!x_window || !client.wait_until_viewable(x_window, 0ms)) return false;
                const std::vector<unsigned long> row = client.pixels(x_window, 0, 0, 1800, 1);
                if (row.empty() || std::all_of(row.begin(), row.end(),
                                               [](unsigned long p) { return (p & 0xFFFFFF) == 0; }))
                    return false;
            }
            shown = monotonic_seconds() - start;
            return true;
        },
        1ms);
    kill_process(program);
    kill_process(events);
    return shown;
}

} // namespace

int main() {
    SwaySession session({.xwayland = true});
    session.enter();
    XClient client; // on sway's Xwayland

    std::vector<Load> loads[2];
    for (int round = 0; round < 3; ++round)
        for (const Shell shell : {Shell::native, Shell::x11})
            loads[static_cast<int>(shell)].push_back(run_phase_4(session, shell, 3.0));
    std::vector<double> first[2];
    for (int round = 0; round < 3; ++round)
        for (const Shell shell : {Shell::native, Shell::x11})
            first[static_cast<int>(shell)].push_back(exec_to_first_picture(session, shell, client));

    const Load median_load[2] = {median_of(loads[0]), median_of(loads[1])};
    std::printf("phase 4 under sway headless (60 Hz), medians of 3 runs of 3 s:\n");
    for (const Shell shell : {Shell::native, Shell::x11}) {
        const Load& l = median_load[static_cast<int>(shell)];
        std::printf("  %-21s %6.1f pictures/s; CPU s/s: program %.3f, sway %.3f, Xwayland %.3f, "
                    "session %.3f; exec to first picture %.0f ms\n",
                    name_of(shell), l.pictures, l.program_cpu, l.compositor_cpu, l.xwayland_cpu,
                    l.session_cpu(), median(first[static_cast<int>(shell)]) * 1000.0);
    }
    const Load& native = median_load[0];
    const Load& x11 = median_load[1];
    std::printf("native against X11 through Xwayland: pictures/s %.3f, program CPU %.3f, session "
                "CPU %.3f, exec to first picture %.3f\n",
                native.pictures / x11.pictures, native.program_cpu / x11.program_cpu,
                native.session_cpu() / x11.session_cpu(), median(first[0]) / median(first[1]));

    // The same phase at output scales 1 and 2, the native window alone.
    SwaySession scaled({.scale = 2});
    const SwaySession* at_scale[2] = {&session, &scaled};
    std::vector<Load> scaled_loads[2];
    for (int round = 0; round < 3; ++round)
        for (int which = 0; which < 2; ++which)
            scaled_loads[which].push_back(run_phase_4(*at_scale[which], Shell::native, 3.0));
    const Load at[2] = {median_of(scaled_loads[0]), median_of(scaled_loads[1])};
    for (int which = 0; which < 2; ++which)
        std::printf("  native at output scale %d: %6.1f pictures/s; CPU s/s: program %.3f, sway "
                    "%.3f\n",
                    which + 1, at[which].pictures, at[which].program_cpu, at[which].compositor_cpu);
    std::printf("scale 2 against scale 1: pictures/s %.3f, program CPU %.3f, sway CPU %.3f\n",
                at[1].pictures / at[0].pictures, at[1].program_cpu / at[0].program_cpu,
                at[1].compositor_cpu / at[0].compositor_cpu);
    return 0;
}
