// The native Wayland window under GNOME's mutter (headless, libdecor's frame) against sway
// (headless, sway's borders), both at scale 1 and both running for the whole measure: the
// program's CPU per picture and pictures per second, from three instants of the animation.
// Runs alternate between the two, medians of three, so that both meet the same machine.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "bench/loop_figures.h"
#include "bench/median.h"
#include "bench/process_cpu.h"
#include "tests/support/mutter.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/sway.h"

namespace {

// The real frame loop from `from_ms` into the animation, in a window opened with the
// environment `client`, for `seconds` after one second to settle.
PerPicture run_in(const std::vector<std::string>& client, std::int64_t from_ms, double seconds) {
    change_environment(client);
    return run_loop_for(from_ms, seconds);
}

} // namespace

int main() {
    MutterSession mutter(1920, 1200);
    SwaySession sway;
    const std::vector<std::string> clients[2] = {mutter.client_environment(),
                                                 sway.client_environment()};
    const char* names[2] = {"mutter", "sway"};
    std::printf("the native window at scale 1 under mutter 43 and sway (both headless), "
                "medians of 3 runs of 4 s:\n");
    for (const std::int64_t from_ms : {5000, 16000, 22000}) {
        std::vector<double> cpu[2], rate[2];
        for (int round = 0; round < 3; ++round)
            for (int which = 0; which < 2; ++which) {
                const PerPicture run = run_in(clients[which], from_ms, 4.0);
                cpu[which].push_back(run.cpu_ms);
                rate[which].push_back(run.pictures);
            }
        for (int which = 0; which < 2; ++which)
            std::printf("  from %5lld ms, under %-6s %6.2f ms CPU a picture, %5.1f pictures/s\n",
                        static_cast<long long>(from_ms), names[which], median(cpu[which]),
                        median(rate[which]));
        std::printf("  from %5lld ms: mutter against sway, program CPU a picture %.3f\n",
                    static_cast<long long>(from_ms), median(cpu[0]) / median(cpu[1]));
    }
    return 0;
}
