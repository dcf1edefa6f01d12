// The Wayland shell's buffers, on the tests' own compositor: a buffer the compositor has
// not released is never written, and a new one is made rather than fail.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>
#include <wayland-client.h>

#include "platform/wayland/buffers.h"
#include "platform/wayland/globals.h"
#include "tests/support/tiny_compositor.h"

namespace {

TEST(WaylandBuffers, ABusyBufferIsNeverTakenAndANewOneIsMade) {
    TinyCompositor compositor(TINY_COMPOSITOR, "hold");
    const std::string path = compositor.runtime_dir() + "/" + compositor.socket();
    const Owned<wl_display> display(wl_display_connect(path.c_str()));
    ASSERT_TRUE(display) << "cannot connect to " << path;
    Globals globals;
    bind_globals(display.get(), globals);

    BufferPool pool{4, 2, {}};
    const std::vector<std::uint32_t> picture{1, 2, 3, 4, 5, 6, 7, 8};
    ShmBuffer& first = free_buffer(pool, globals.shm.get());
    fill_buffer(first, picture);
    EXPECT_EQ(std::memcmp(first.pixels.address, picture.data(), 32), 0);
    EXPECT_EQ(first.pixels.size, 4u * 4 * 2); // XRGB8888 rows of 4 words

    ShmBuffer& second = free_buffer(pool, globals.shm.get());
    EXPECT_NE(&second, &first) << "the busy buffer was taken";
    EXPECT_EQ(pool.buffers.size(), 2u);
    fill_buffer(second, picture);

    buffer_released(first);
    EXPECT_EQ(&free_buffer(pool, globals.shm.get()), &first) << "the released one is reused";
    EXPECT_EQ(pool.buffers.size(), 2u);
    // The compositor accepted the buffers: a round trip finds the connection whole.
    EXPECT_GE(wl_display_roundtrip(display.get()), 0);
}

} // namespace
