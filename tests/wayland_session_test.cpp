// In a Wayland session, X11 programs run under Xwayland inside the compositor. Under weston's
// headless compositor the window keeps its size and hints, shows exactly the frames that
// tessaline-frame renders, and goes on showing new ones after the close request. No keys
// here: a headless compositor has no keyboard to give the focus to.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/program.h"
#include "tests/support/scene.h"
#include "tests/support/weston.h"
#include "tests/support/xclient.h"

namespace {

using namespace std::chrono_literals;

// Pixels of `shown` (the window's, row by row) that differ from tessaline-frame's picture
// at `elapsed_ms`.
std::size_t pixels_unlike_the_frame_tool(const std::vector<unsigned long>& shown, long elapsed_ms) {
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

    std::vector<unsigned long> picture(::Window window) {
        return client.pixels(window, 0, 0, 1800, 1080);
    }
};

// The elapsed milliseconds the last picture of the timeline shows.
long shown_ms(const SceneTimeline& timeline) {
    return std::lround(timeline.scroll * 2);
}

TEST_F(WaylandSession, TheFrameLoopShowsTheFramesAndGoesOnAfterTheCloseRequest) {
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    const ::Window window = window_xid(*shell);
    // The star entry needs no font, so the picture depends on nothing of this machine's.
    SceneTimeline timeline = timeline_started_ago(20000);
    XWindowAttributes attributes{};
    ASSERT_TRUE(present_until("the compositor to show the window", *shell, canvas, timeline, [&] {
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

    ASSERT_TRUE(present_next_frame(*shell, canvas, timeline));
    EXPECT_EQ(pixels_unlike_the_frame_tool(picture(window), shown_ms(timeline)), 0u);

    // The request arrives with the events of a presentation; the loop goes on, and each
    // picture after it, taken from the window at two times, is the frame of its own time.
    client.request_close(window);
    ASSERT_TRUE(present_until("the close request", *shell, canvas, timeline,
                              [&] { return close_requested(*shell); }));
    ASSERT_TRUE(present_next_frame(*shell, canvas, timeline));
    const long first_ms = shown_ms(timeline);
    const std::vector<unsigned long> first = picture(window);
    // The star chevron stands still here and only the walker's pose changes: a loop held
    // up by a busy machine can come round to the same pose a cycle later.
    const auto pose_of = [](long ms) { return pose_at(static_cast<float>(ms)); };
    ASSERT_TRUE(present_until("300 ms more of the animation, in another pose", *shell, canvas,
                              timeline, [&] {
                                  return shown_ms(timeline) >= first_ms + 300 &&
                                         pose_of(shown_ms(timeline)) != pose_of(first_ms);
                              }));
    const std::vector<unsigned long> second = picture(window);
    EXPECT_EQ(pixels_unlike_the_frame_tool(first, first_ms), 0u) << "at " << first_ms << " ms";
    EXPECT_EQ(pixels_unlike_the_frame_tool(second, shown_ms(timeline)), 0u)
        << "at " << shown_ms(timeline) << " ms";
    EXPECT_TRUE(first != second) << "the same picture in another pose";
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
}

// The program itself: its window appears at its size, and after the close request it goes
// on showing new pictures, twenty of them and more.
TEST_F(WaylandSession, TheProgramShowsNewPicturesAfterTheCloseRequest) {
    ChildProcess program = start_process({TESSALINE_BINARY});
    const ::Window window = client.find_window("Tessaline", 10s);
    ASSERT_NE(window, 0u) << "no window named Tessaline within 10 s; the program printed: "
                          << read_file(program.err_path);
    ASSERT_TRUE(client.wait_until_viewable(window, 10s)) << read_file(program.err_path);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 1800);
    EXPECT_EQ(attributes.height, 1080);
    ASSERT_TRUE(shows_new_pictures(client, window, 2)) << read_file(program.err_path);

    client.request_close(window);
    // Two pictures later the program has read the request.
    ASSERT_TRUE(shows_new_pictures(client, window, 2)) << read_file(program.err_path);
    ASSERT_TRUE(shows_new_pictures(client, window, 20)) << read_file(program.err_path);
    EXPECT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
    kill_process(program);
    EXPECT_EQ(read_file(program.err_path), "");
}

} // namespace
