// The Wayland shell's buffers, on the tests' own compositor: a buffer the compositor has
// not released is never written, and a new one is made rather than fail, up to four.
#include <cstdlib>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <vector>
#include <wayland-client.h>

#include "tests/support/process.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "window/wayland/buffers.h"
#include "window/wayland/globals.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

// A connection to a compositor that holds every buffer until told to release it.
class WaylandBuffers : public testing::Test {
  protected:
    void SetUp() override {
        const std::string path = compositor.runtime_dir() + "/" + compositor.socket();
        display.reset(wl_display_connect(path.c_str()));
        ASSERT_TRUE(display) << "cannot connect to " << path;
        bind_globals(display.get(), globals);
    }

    TinyCompositor compositor{TINY_COMPOSITOR, "hold"};
    Owned<wl_display> display;
    Globals globals; // released before the connection
};

TEST_F(WaylandBuffers, ABusyBufferIsNeverTakenAndANewOneIsMade) {
    BufferPool pool;
    const std::vector<std::uint32_t> picture{1, 2, 3, 4, 5, 6, 7, 8};
    ShmBuffer& first = *free_buffer(pool, globals.shm.get(), 4, 2);
    fill_buffer(first, picture);
    EXPECT_EQ(std::memcmp(first.pixels.address, picture.data(), 32), 0);
    EXPECT_EQ(first.pixels.size, 4u * 4 * 2); // XRGB8888 rows of 4 words

    ShmBuffer& second = *free_buffer(pool, globals.shm.get(), 4, 2);
    EXPECT_NE(&second, &first) << "the busy buffer was taken";
    EXPECT_EQ(pool.buffers.size(), 2u);
    fill_buffer(second, picture);

    buffer_released(first);
    EXPECT_EQ(free_buffer(pool, globals.shm.get(), 4, 2), &first) << "the released one is reused";
    EXPECT_EQ(pool.buffers.size(), 2u);
    // The compositor accepted the buffers: a round trip finds the connection whole.
    EXPECT_GE(wl_display_roundtrip(display.get()), 0);
}

// A compositor that keeps every buffer gets four of each size, then none: the window waits
// for a release rather than make more.
TEST_F(WaylandBuffers, NoMoreThanFourAreMadeOfOneSize) {
    BufferPool pool;
    const std::vector<std::uint32_t> picture(8, 1);
    for (std::size_t i = 0; i < most_buffers; ++i) {
        ShmBuffer* buffer = free_buffer(pool, globals.shm.get(), 4, 2);
        ASSERT_TRUE(buffer) << "buffer " << i + 1;
        fill_buffer(*buffer, picture);
    }
    EXPECT_EQ(most_buffers, 4u);
    EXPECT_EQ(free_buffer(pool, globals.shm.get(), 4, 2), nullptr) << "a fifth one was made";
    EXPECT_EQ(pool.buffers.size(), 4u);
    buffer_released(*pool.buffers[2]);
    EXPECT_EQ(free_buffer(pool, globals.shm.get(), 4, 2), pool.buffers[2].get());
    EXPECT_GE(wl_display_roundtrip(display.get()), 0);
}

// A picture equal to the one on screen is not copied and sent again, and a changed one is.
TEST(WaylandPresentation, OnlyAChangedPictureIsSent) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    const std::string path = compositor.runtime_dir() + "/" + compositor.socket();
    setenv("WAYLAND_DISPLAY", path.c_str(), 1);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    set_update_limit(*window, 0.0);

    std::vector<std::uint32_t> picture(1800 * 1080, 0xFFFFFFFF);
    const auto show = [&] {
        show_pixels(*window, picture, 1800, 1080);
        sync_window(*window);
    };
    show();
    show();
    EXPECT_EQ(compositor.pictures(), 1) << "the same picture was sent again";
    picture[1800 * 540 + 900] = 0xFF0000FF;
    show();
    EXPECT_EQ(compositor.pictures(), 2) << "the changed picture was not sent";
}

// A compositor that keeps every buffer, though its frame callbacks come: four pictures are
// sent, and the fifth waits for a release rather than take a fifth buffer; a key ends that
// wait with nothing sent.
TEST(WaylandPresentation, KeptBuffersMakeTheFifthPictureWait) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    compositor.command("seat");
    compositor.command("keep buffers");
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    change_environment({"WAYLAND_DISPLAY"});
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    set_update_limit(*window, 0.0);

    std::vector<std::uint32_t> picture(1800 * 1080, 0xFFFFFFFF);
    for (std::size_t i = 0; i < 4; ++i) {
        picture[i] = 0xFF000000;
        show_pixels(*window, picture, 1800, 1080);
    }
    sync_window(*window);
    ASSERT_EQ(compositor.pictures(), 4);
    picture[4] = 0xFF000000;
    std::future<void> fifth =
        std::async(std::launch::async, [&] { show_pixels(*window, picture, 1800, 1080); });
    compositor.command("key 30 down"); // a
    ASSERT_EQ(fifth.wait_for(10s), std::future_status::ready) << "still waiting after the key";
    fifth.get();
    EXPECT_TRUE(is_key_held(*window, 0x61));
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), 4) << "a fifth buffer was made";
    close_window(std::move(window));
}

// Each commit damages the box in which the picture differs from the one on screen, in the
// buffer's pixels, and a picture of a new size (another scale) is damaged whole; the
// compositor records what it was sent.
TEST(WaylandPresentation, DamagesTheChangedBoxAlone) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    change_environment({"WAYLAND_DISPLAY"});
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    set_update_limit(*window, 0.0);

    struct Pixel {
        std::size_t x, y;
    };
    struct Step {
        const char* what;
        std::size_t scale;
        std::vector<Pixel> black; // on white
        RecordedBox damage;
    };
    const Step steps[] = {
        {"the first picture", 1, {}, {0, 0, 1800, 1080}},
        {"two pixels changed", 1, {{100, 200}, {300, 250}}, {100, 200, 201, 51}},
        {"a picture at scale 2", 2, {}, {0, 0, 3600, 2160}},
        {"the last pixel at scale 2", 2, {{3599, 2159}}, {3599, 2159, 1, 1}},
        {"one pixel at scale 2", 2, {{1000, 5}}, {1000, 5, 2600, 2155}},
    };
    for (const Step& step : steps) {
        const std::size_t width = 1800 * step.scale, height = 1080 * step.scale;
        std::vector<std::uint32_t> picture(width * height, 0xFFFFFFFF);
        for (const Pixel& p : step.black) picture[p.y * width + p.x] = 0xFF000000;
        show_pixels(*window, picture, width, height,
                    Scale{static_cast<std::int32_t>(step.scale), 1});
        sync_window(*window);
        const RecordedCommit last = compositor.commits().back();
        ASSERT_TRUE(last.buffer.has_value()) << step.what;
        EXPECT_EQ(last.buffer->width, static_cast<int>(width)) << step.what;
        EXPECT_EQ(last.scale, static_cast<int>(step.scale)) << step.what;
        EXPECT_EQ(last.damage, std::vector<RecordedBox>{step.damage}) << step.what;
    }
    close_window(std::move(window));
}

// A new buffer scale: pictures of the new size go into buffers of that size; a buffer of the
// old size is dropped once free, and one the compositor still reads is kept until then.
TEST_F(WaylandBuffers, ANewSizeTakesBuffersOfThatSizeAndDropsTheOldOnesOnceFree) {
    BufferPool pool;
    ShmBuffer& busy = *free_buffer(pool, globals.shm.get(), 2, 1);
    fill_buffer(busy, std::vector<std::uint32_t>{1, 2});
    (void)free_buffer(pool, globals.shm.get(), 2, 1); // a second one, left free
    ASSERT_EQ(pool.buffers.size(), 2u);

    ShmBuffer& bigger = *free_buffer(pool, globals.shm.get(), 4, 2);
    EXPECT_EQ(bigger.width, 4u);
    EXPECT_EQ(bigger.height, 2u);
    EXPECT_EQ(bigger.pixels.size, 4u * 4 * 2);
    ASSERT_EQ(pool.buffers.size(), 2u) << "the free old one is dropped, the busy one kept";
    EXPECT_EQ(pool.buffers[0].get(), &busy);
    fill_buffer(bigger, std::vector<std::uint32_t>(8, 7));

    buffer_released(busy);
    ShmBuffer& next = *free_buffer(pool, globals.shm.get(), 4, 2);
    EXPECT_EQ(next.width, 4u) << "a buffer of the old size was handed out";
    ASSERT_EQ(pool.buffers.size(), 2u) << "the released old one is dropped";
    EXPECT_EQ(&next, pool.buffers[1].get());
    EXPECT_GE(wl_display_roundtrip(display.get()), 0);
}

} // namespace
