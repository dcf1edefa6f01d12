// The compositor's close request (what it sends when the user closes the window): the
// window records it, and nothing else changes; pictures go on.
#include <gtest/gtest.h>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "window/window.h"

namespace {

TEST(WaylandCloseRequest, IsRecordedAndThePicturesGoOn) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    const std::vector<std::uint32_t> white(1800 * 1080, 0xFFFFFFFF);
    const std::vector<std::uint32_t> black(1800 * 1080, 0xFF000000);
    show_pixels(*window, white, 1800, 1080);
    sync_window(*window);
    EXPECT_FALSE(close_requested(*window));

    compositor.command("close");
    sync_window(*window);
    EXPECT_TRUE(close_requested(*window));
    show_pixels(*window, black, 1800, 1080);
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), 2) << "no picture after the close request";
    close_window(std::move(window));
}

} // namespace
