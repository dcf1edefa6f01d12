// The whole program with its emblem, in a real X server: the glyph shows in the first
// frames and Escape ends the program; the real frame loop shows the scene of each phase in
// the window, reached through the timeline rather than by waiting; and a sans-serif
// without π stops the program at once.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>

#include "app/frame_loop.h"
#include "tests/support/font_fixture.h"
#include "tests/support/program.h"
#include "tests/support/scene.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Pixels of the emblem's pure yellow in the band of rows it spans, seen in the window.
int yellow_in_emblem_band(XClient& client, ::Window window) {
    int yellow = 0;
    for (const unsigned long pixel : client.pixels(window, 0, 440, 1800, 180))
        yellow += (pixel & 0xFFFFFF) == 0xFFFF00;
    return yellow;
}

TEST(ProgramWithEmblem, ShowsTheGlyphAndEndsOnEscape) {
    XvfbServer server;
    ChildProcess program = start_process({TESSALINE_BINARY});
    XClient client;
    ::Window window = 0;
    ASSERT_TRUE(find_and_focus(client, program, window));
    // Early in phase 1 the glyph is on the canvas (it leaves it after about 2 s); the window
    // may not have had its first picture yet.
    int yellow = 0;
    EXPECT_TRUE(wait_until(
        "the glyph's yellow in the window", 2s,
        [&] {
            yellow = yellow_in_emblem_band(client, window);
            return yellow > 500;
        },
        20ms))
        << "the last picture had " << yellow << " yellow pixels";

    const auto status = hold_escape_until_exit(client, program);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

// The real frame loop in a window, at a time of each phase: the window shows exactly the
// scene at that time.
class FrameLoopInEachPhase : public testing::TestWithParam<int> {};

TEST_P(FrameLoopInEachPhase, ShowsTheSceneAtThatTime) {
    XvfbServer server;
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    const int elapsed_ms = GetParam();
    SceneTimeline timeline{{1'000'000, 0}, 0.0f};
    const WallInstant now = instant_after(timeline.start, elapsed_ms);
    ASSERT_TRUE(run_frame_iteration(*window, canvas, {1800, 1080}, timeline, &now));
    sync_window(*window);

    XClient client;
    const std::vector<unsigned long> shown = client.pixels(window_xid(*window), 0, 0, 1800, 1080);
    ASSERT_FALSE(shown.empty());
    const CanvasPtr scene = scene_at(static_cast<float>(elapsed_ms));
    EXPECT_EQ(pixels_unlike(shown, canvas_pixels(*scene)), 0u)
        << "pixels unlike the scene at " << elapsed_ms << " ms";
}

// The glyph on the first flag; six chevrons entering; the star chevron entering; the
// ring of walkers.
INSTANTIATE_TEST_SUITE_P(Phases, FrameLoopInEachPhase, testing::Values(900, 16000, 19800, 22000),
                         [](const auto& info) { return "At" + std::to_string(info.param) + "ms"; });

TEST(ProgramWithEmblem, SansSerifWithoutPiStopsItOnTheFirstFrame) {
    const FontFixture fixture("Tessaline No Pi", {"file=regular.ttf,pi=no"});
    XvfbServer server;
    ChildProcess program = start_process({TESSALINE_BINARY}, {fixture.environment()});
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_NE(*status, 0);
    EXPECT_EQ(read_file(program.err_path), "tessaline: font file " +
                                               fixture.font_path("regular.ttf") +
                                               " has no glyph for U+03C0\n");
    EXPECT_EQ(read_file(program.out_path), "");
}

} // namespace
