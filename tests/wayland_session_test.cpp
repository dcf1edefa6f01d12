// In a Wayland session, X11 programs run under Xwayland inside the compositor. Under weston's
// headless compositor the window keeps its size and hints, shows exactly the frames that
// tessaline-frame renders, and goes on after the close request. No keys here: a headless
// compositor has no keyboard to give the focus to.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/png.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/weston.h"
#include "tests/support/xclient.h"

namespace {

using namespace std::chrono_literals;

// Whole pixels of the window that differ from tessaline-frame's picture at `elapsed_ms`.
std::size_t pixels_unlike_the_frame_tool(XClient& client, ::Window window, long elapsed_ms) {
    const std::string png = "/tmp/tessaline-test-frame-" + std::to_string(getpid()) + ".png";
    ChildProcess tool = start_process({TESSALINE_FRAME_BINARY, std::to_string(elapsed_ms), png});
    const auto status = wait_process(tool, 30s);
    kill_process(tool);
    if (status != 0) {
        ADD_FAILURE() << "tessaline-frame failed: " << read_file(tool.err_path);
        return 1;
    }
    const CanvasPtr frame = read_png(png);
    unlink(png.c_str());
    const std::vector<unsigned long> shown = client.pixels(window, 0, 0, 1800, 1080);
    if (shown.empty()) {
        ADD_FAILURE() << "cannot read the window's picture";
        return 1;
    }
    return pixels_unlike(shown, canvas_pixels(*frame));
}

class WaylandSession : public testing::Test {
  protected:
    WestonSession session;
    XClient client;
};

TEST_F(WaylandSession, TheFrameLoopShowsTheFramesAndOutlastsTheCloseRequest) {
    WindowShellPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    const ::Window window = window_xid(*shell);
    // The star entry needs no font, so the picture depends on nothing of this machine's.
    SceneTimeline timeline = timeline_started_ago(20000);
    const auto present = [&] { ASSERT_TRUE(present_next_frame(*shell, *canvas, timeline)); };
    XWindowAttributes attributes{};
    ASSERT_TRUE(present_until("the compositor to show the window", *shell, *canvas, timeline, [&] {
        return XGetWindowAttributes(client.display(), window, &attributes) &&
               attributes.map_state == IsViewable;
    }));
    EXPECT_EQ(attributes.width, 1800);
    EXPECT_EQ(attributes.height, 1080);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(client.display(), window, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 1800);
    EXPECT_EQ(hints.max_height, 1080);

    present();
    EXPECT_EQ(pixels_unlike_the_frame_tool(client, window, std::lround(timeline.scroll * 2)), 0u);

    client.request_close(window);
    const double before = last_pacing_point(*shell);
    for (int i = 0; i < 50; ++i) present();
    EXPECT_TRUE(close_requested(*shell));
    EXPECT_GT(last_pacing_point(*shell), before + 0.1) << "frames stopped";
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(pixels_unlike_the_frame_tool(client, window, std::lround(timeline.scroll * 2)), 0u);
}

// The program itself: its window appears at its size and the close request does not end it.
TEST_F(WaylandSession, TheProgramRunsOnThroughTheCloseRequest) {
    ChildProcess program = start_process({TESSALINE_BINARY});
    const ::Window window = client.find_window("Tessaline", 10s);
    ASSERT_NE(window, 0u) << "no window named Tessaline within 10 s; the program printed: "
                          << read_file(program.err_path);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 1800);
    EXPECT_EQ(attributes.height, 1080);
    EXPECT_FALSE(wait_process(program, 300ms).has_value()) << read_file(program.err_path);
    client.request_close(window);
    EXPECT_FALSE(wait_process(program, 500ms).has_value()) << read_file(program.err_path);
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    kill_process(program);
    EXPECT_EQ(read_file(program.err_path), "");
}

} // namespace
