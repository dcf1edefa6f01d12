// Long runs of the real frame loop in a real window: after warm-up, neither the open file
// descriptors nor the resident memory may grow. TESSALINE_ENDURANCE_FRAMES sets the frames
// per phase (10,000 unless told otherwise; `make soak` runs many more). The loop runs
// without the 4 ms update limit, on a clock of its own that moves 4 ms a frame: the frames
// show what the paced program shows, in the time that painting and presenting take. On
// Wayland, the pictures' buffers are watched as well.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "paint/scene.h"
#include "tests/support/scene.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/x11/shell_seams.h"

namespace {

long frames_per_phase() {
    const char* text = std::getenv("TESSALINE_ENDURANCE_FRAMES");
    return text ? std::strtol(text, nullptr, 10) : 10'000;
}

std::size_t open_fds() {
    std::size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

double resident_mib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

struct EnduranceCase {
    const char* name;
    long start_ms; // where each pass through the phase begins
    Phase phase;
};
class EnduranceTest : public testing::TestWithParam<EnduranceCase> {};

TEST_P(EnduranceTest, NoDescriptorOrMemoryGrowth) {
    XvfbServer server;
    // Put into the window: through Present the display's refresh would set the pace.
    set_present_use(PresentUse::never);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    set_present_use(PresentUse::when_offered);
    CanvasPtr canvas = create_canvas(1800, 1080);
    set_update_limit(*window, 0.0);
    {
        // A tiny window makes presentations cheap: the run measures painting.
        XClient client;
        XResizeWindow(client.display(), window_xid(*window), 8, 8);
        client.sync();
    }
    constexpr WallInstant start{1'000'000, 0};
    SceneTimeline timeline{start, 0.0f};
    std::int64_t elapsed_ms = GetParam().start_ms;
    const long frames = frames_per_phase();
    const long warm_up = std::min(1000L, frames / 10);
    std::size_t fds_after_warm_up = 0;
    double rss_after_warm_up = 0;
    for (long i = 0; i < frames; ++i) {
        const WallInstant now = instant_after(start, elapsed_ms);
        ASSERT_TRUE(run_frame_iteration(*window, canvas, {1800, 1080}, timeline, &now));
        ASSERT_EQ(timeline.scroll, scroll_at(static_cast<float>(elapsed_ms))) << "not painted";
        elapsed_ms += 4;
        // Phases last seconds; the run stays in its phase by starting the phase again.
        if (phase_at(scroll_at(static_cast<float>(elapsed_ms))) != GetParam().phase) {
            timeline = SceneTimeline{start, 0.0f};
            elapsed_ms = GetParam().start_ms;
        }
        if (i == warm_up) {
            fds_after_warm_up = open_fds();
            rss_after_warm_up = resident_mib();
        }
    }
    const std::size_t fds = open_fds();
    const double rss = resident_mib();
    RecordProperty("fds_after_warm_up", std::to_string(fds_after_warm_up));
    RecordProperty("fds_at_end", std::to_string(fds));
    RecordProperty("rss_mib_after_warm_up", std::to_string(rss_after_warm_up));
    RecordProperty("rss_mib_at_end", std::to_string(rss));
    std::printf("%s: %ld frames; fds %zu -> %zu; RSS %.2f -> %.2f MiB\n", GetParam().name, frames,
                fds_after_warm_up, fds, rss_after_warm_up, rss);
    EXPECT_EQ(fds, fds_after_warm_up);
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed memory back in quarantine, so resident memory says
    // nothing there; its leak check at exit covers memory instead.
    EXPECT_LT(rss - rss_after_warm_up, 1.0);
#endif
}

// Phase 1 finds the font afresh every frame; phase 4 strokes thirteen figures.
INSTANTIATE_TEST_SUITE_P(Phases, EnduranceTest,
                         testing::Values(EnduranceCase{"procession", 1, Phase::procession},
                                         EnduranceCase{"walker_ring", 30'000, Phase::walker_ring}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pictures' buffers the Wayland window holds: one mapping of its shared memory each.
std::size_t picture_buffers() {
    std::ifstream maps("/proc/self/maps");
    std::size_t count = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.find("/memfd:tessaline-picture") != std::string::npos) ++count;
    return count;
}

// A compositor that, like most, releases a buffer once the next one is committed: the
// window takes back what was released, so that over thousands of changing pictures it holds
// two or three buffers, and no descriptor is left open. A small window keeps it quick.
TEST(WaylandEndurance, ReleasedBuffersAreTakenBackAndNoDescriptorGrows) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    compositor.command("release previous");
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 360, 216);
    change_environment({"WAYLAND_DISPLAY"});
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    set_update_limit(*window, 0.0);

    std::vector<std::uint32_t> picture(360 * 216, 0xFFFFFFFF);
    constexpr long pictures = 2'000, warm_up = 100;
    std::size_t fds_after_warm_up = 0;
    for (long i = 0; i < pictures; ++i) {
        picture[static_cast<std::size_t>(i * 37) % picture.size()] ^= 0x00FFFFFF;
        show_pixels(*window, picture, 360, 216);
        ASSERT_LE(picture_buffers(), 3u) << "after " << i + 1 << " pictures";
        if (i == warm_up) fds_after_warm_up = open_fds();
    }
    sync_window(*window);
    EXPECT_GE(picture_buffers(), 2u) << "the buffer on screen was written";
    EXPECT_EQ(open_fds(), fds_after_warm_up);
    EXPECT_EQ(compositor.pictures(), pictures);
    close_window(std::move(window));
}

} // namespace
