// The whole program with its emblem, in a real X server: the animation plays from the first
// frame into phase 4 and ends on Escape, and a sans-serif without π stops it at once.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "tests/support/font_fixture.h"
#include "tests/support/process.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

constexpr unsigned long escape = 0xFF1B;

// Pixels of the emblem's pure yellow in the band of rows it spans, seen in the window.
int yellow_in_emblem_band(XClient& client, ::Window window) {
    XImage* image = XGetImage(client.display(), window, 0, 440, 1800, 180, AllPlanes, ZPixmap);
    if (!image) return 0;
    int yellow = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 1800; ++x) yellow += (XGetPixel(image, x, y) & 0xFFFFFF) == 0xFFFF00;
    XDestroyImage(image);
    return yellow;
}

TEST(ProgramWithEmblem, PlaysIntoPhase4AndEndsOnEscape) {
    XvfbServer server;
    ChildProcess program = start_process({TESSALINE_BINARY});
    XClient client;
    const ::Window window = client.find_window("Tessaline", 10s);
    ASSERT_NE(window, 0u) << read_file(program.err_path);
    ASSERT_TRUE(client.focus_when_viewable(window, 10s));
    // Early in phase 1 the glyph is on the canvas (it leaves it after about 2 s); the window
    // may not have had its first picture yet.
    int yellow = 0;
    for (int tries = 0; tries < 50 && yellow <= 500; ++tries) {
        yellow = yellow_in_emblem_band(client, window);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(yellow, 500);

    // Phase 4 begins 21.6 s after start-up; the emblem is looked up on every frame till 14.4 s.
    EXPECT_FALSE(wait_process(program, 22500ms).has_value()) << read_file(program.err_path);
    client.key(escape, true);
    const auto status = wait_process(program, 10s);
    client.key(escape, false);
    kill_process(program);
    ASSERT_TRUE(status.has_value()) << "still running after Escape was held";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(read_file(program.out_path), "");
    EXPECT_EQ(read_file(program.err_path), "");
}

TEST(ProgramWithEmblem, SansSerifWithoutPiStopsItOnTheFirstFrame) {
    const FontFixture fixture("Tessaline No Pi", {"file=regular.ttf,pi=no"});
    XvfbServer server;
    ChildProcess program = start_process({TESSALINE_BINARY}, {fixture.environment()});
    const auto status = wait_process(program, 10s);
    kill_process(program);
    ASSERT_TRUE(status.has_value()) << "still running";
    EXPECT_NE(*status, 0);
    const std::string err = read_file(program.err_path);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err, "tessaline: font file " + fixture.font_path("regular.ttf") +
                       " has no glyph for U+03C0\n");
    EXPECT_EQ(read_file(program.out_path), "");
}

} // namespace
