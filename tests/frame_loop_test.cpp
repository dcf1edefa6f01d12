// The real frame loop, one iteration at a time, in a real window: the clock is handed in,
// so each iteration shows the scene at a chosen time.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vector>

#include "app/frame_loop.h"
#include "base/clock.h"
#include "tests/support/scene.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

class FrameLoopTest : public testing::Test {
  protected:
    XvfbServer server{"1920x1200x24"};
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    XClient client;
    ::Window xid = window_xid(*window);
    SceneTimeline timeline{{1'000'000, 0}, 0.0f};

    // One iteration, with the real-time clock reading `elapsed_ms` after the start.
    bool iterate_at(int elapsed_ms) {
        const WallInstant now = instant_after(timeline.start, elapsed_ms);
        return run_frame_iteration(*window, canvas, {1800, 1080}, timeline, &now);
    }

    // The window's pixels as the X server holds them.
    std::vector<unsigned long> shown() {
        sync_window(*window);
        return client.pixels(xid, 0, 0, 1800, 1080);
    }
};

TEST_F(FrameLoopTest, AnIterationThatPaintsNothingShowsNothingSleepsNotAndReadsNoEvents) {
    ASSERT_TRUE(client.focus_when_viewable(xid, 5s));
    ASSERT_TRUE(iterate_at(5000)); // a picture, and the focus events handled
    const std::vector<unsigned long> picture = shown();
    const double pacing_point = last_pacing_point(*window);
    // A presentation now would wait seconds: an iteration that paces at all shows it.
    set_update_limit(*window, 5.0);
    client.key(escape_keysym, true);

    // The clock reads the start instant: no elapsed millisecond, nothing painted.
    const double before = monotonic_seconds();
    EXPECT_TRUE(iterate_at(0));
    EXPECT_LT(monotonic_seconds() - before, 2.5) << "the iteration slept";
    EXPECT_EQ(last_pacing_point(*window), pacing_point) << "the iteration presented";
    EXPECT_FALSE(is_key_held(*window, escape_keysym)) << "the iteration handled events";
    EXPECT_EQ(timeline.scroll, 2500.0f);
    EXPECT_TRUE(shown() == picture) << "the cleared canvas was shown";

    // The next painted frame handles the press, and the exit test after it ends the loop.
    set_update_limit(*window, 0.004);
    EXPECT_TRUE(iterate_at(5004));
    EXPECT_TRUE(is_key_held(*window, escape_keysym));
    EXPECT_FALSE(iterate_at(5008));
    client.key(escape_keysym, false);
}

TEST_F(FrameLoopTest, PointerMotionButtonsAndTheWheelChangeNothing) {
    ASSERT_TRUE(client.focus_when_viewable(xid, 5s));
    ASSERT_TRUE(iterate_at(5000));
    const std::vector<unsigned long> picture = shown();

    // Over the window, which is at (60, 60) on this screen: every button, and the wheel
    // (buttons 4 and 5) both ways.
    for (const int x : {100, 900, 1700}) client.move_pointer(x, 600);
    for (unsigned button = 1; button <= 5; ++button) {
        client.button(button, true);
        client.button(button, false);
    }
    client.button(1, true); // and one button held through a presentation
    ASSERT_TRUE(iterate_at(5000));
    EXPECT_TRUE(shown() == picture) << "the same time shows another picture";
    EXPECT_FALSE(is_key_held(*window, escape_keysym));
    EXPECT_FALSE(close_requested(*window));
    EXPECT_EQ(window_size(*window).width, 1800u);
    EXPECT_EQ(window_size(*window).height, 1080u);
    EXPECT_TRUE(iterate_at(5004)) << "the loop ended";
    client.button(1, false);
}

} // namespace
