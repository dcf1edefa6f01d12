// The native Wayland window under KWin's virtual backend at scale 1.5, side by side in one
// session: pictures painted at the output's fractional scale (2700x1620, shown through a
// viewport) against the whole-number path (the next whole scale, 2: 3600x2160, shrunk by
// KWin). KWin on llvmpipe composites slowly, so the figure is the program's CPU per
// picture, not per second. Runs alternate, medians of three, so that both sides meet the
// same machine.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/frame_loop.h"
#include "bench/loop_figures.h"
#include "bench/median.h"
#include "bench/process_cpu.h"
#include "tests/support/kwin.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "window/wayland/shell_seams.h"

namespace {

// The real frame loop from `from_ms` into the animation, for `seconds` after one second to
// settle.
PerPicture run_at(FractionalScaleUse use, std::int64_t from_ms, double seconds) {
    set_fractional_scale_use(use);
    return run_loop_for(from_ms, seconds);
}

} // namespace

int main() {
    KwinSession session("1.5");
    change_environment(session.client_environment());
    const FractionalScaleUse uses[2] = {FractionalScaleUse::when_offered,
                                        FractionalScaleUse::never};
    const char* names[2] = {"fractional (viewport)", "whole-number path"};
    std::printf(
        "under KWin's virtual backend at scale 1.5 (llvmpipe), medians of 3 runs of 4 s:\n");
    for (const std::int64_t from_ms : {5000, 16000, 22000}) {
        std::vector<double> cpu[2], rate[2];
        int width[2] = {};
        for (int round = 0; round < 3; ++round)
            for (int which = 0; which < 2; ++which) {
                const PerPicture run = run_at(uses[which], from_ms, 4.0);
                cpu[which].push_back(run.cpu_ms);
                rate[which].push_back(run.pictures);
                width[which] = run.width;
            }
        for (int which = 0; which < 2; ++which)
            std::printf("  from %5lld ms, %-21s pictures %4d wide: %6.2f ms CPU a picture, "
                        "%5.1f pictures/s\n",
                        static_cast<long long>(from_ms), names[which], width[which],
                        median(cpu[which]), median(rate[which]));
        std::printf("  from %5lld ms: fractional against whole-number, program CPU a picture "
                    "%.3f\n",
                    static_cast<long long>(from_ms), median(cpu[0]) / median(cpu[1]));
    }
    return 0;
}
