// How the X11 window's pictures reach the screen: through Present at the display's refresh
// where the server offers it, else put into the window, through shared memory where the
// server takes a segment; one picture per refresh, the 4 ms limit on top, and a segment never
// written while the server may still be reading it.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xpresent.h>
#include <algorithm>
#include <csignal>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "tests/support/scene.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/pixel_box.h"
#include "window/window.h"
#include "window/x11/present.h"
#include "window/x11/shell_seams.h"

namespace {

using namespace std::chrono_literals;

// Windows opened while it lives put their pictures into the window, never through Present.
struct WithoutPresent {
    WithoutPresent() { set_present_use(PresentUse::never); }
    ~WithoutPresent() { set_present_use(PresentUse::when_offered); }
};

// Xvfb's Present cannot be turned off; a server without it is stood for by windows that do
// not ask for it.
struct PathCase {
    const char* name;
    std::vector<std::string> arguments; // further Xvfb arguments
    PresentUse present_use;
    bool at_refresh;
    bool shared_memory;
};
class PresentationPath : public testing::TestWithParam<PathCase> {};

// The path is chosen once, at opening, from what the server offers; each shows the picture
// exactly.
TEST_P(PresentationPath, FollowsWhatTheServerOffers) {
    XvfbServer server("1920x1200x24", GetParam().arguments);
    std::optional<WithoutPresent> without_present;
    if (GetParam().present_use == PresentUse::never) without_present.emplace();
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    EXPECT_EQ(presents_at_refresh(*window), GetParam().at_refresh);
    EXPECT_EQ(presents_through_shared_memory(*window), GetParam().shared_memory);
    XClient client;
    for (const float ms : {2000.0f, 19800.0f}) {
        const CanvasPtr canvas = scene_at(ms);
        show_pixels(*window, canvas_pixels(*canvas), 1800, 1080);
        sync_window(*window);
        EXPECT_EQ(pixels_unlike(client.pixels(window_xid(*window), 0, 0, 1800, 1080),
                                canvas_pixels(*canvas)),
                  0u)
            << "at " << ms << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PresentationPath,
    testing::Values(
        PathCase{"PresentThroughSharedMemory", {}, PresentUse::when_offered, true, true},
        PathCase{"PresentWithPlainPuts",
                 {"-extension", "MIT-SHM"},
                 PresentUse::when_offered,
                 true,
                 false},
        PathCase{"SharedMemoryWithoutPresent", {}, PresentUse::never, false, true},
        PathCase{"PutWithNeither", {"-extension", "MIT-SHM"}, PresentUse::never, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that advertises Present and refuses a presentation: the window goes on putting its
// pictures into the window for the rest of the run, silently, that picture first.
TEST(PresentRefused, TheWindowPutsItsPicturesInsteadAndLosesNone) {
    XvfbServer server("1920x1200x24");
    set_present_use(PresentUse::refused);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    set_present_use(PresentUse::when_offered);
    ASSERT_TRUE(presents_at_refresh(*window));
    for (const float ms : {2000.0f, 19800.0f}) {
        const CanvasPtr canvas = scene_at(ms);
        show_pixels(*window, canvas_pixels(*canvas), 1800, 1080);
        EXPECT_FALSE(presents_at_refresh(*window)) << "at " << ms << " ms";
        sync_window(*window);
        // Only now: a test client's error handler stands in for the window's while it lives.
        XClient client;
        EXPECT_EQ(pixels_unlike(client.pixels(window_xid(*window), 0, 0, 1800, 1080),
                                canvas_pixels(*canvas)),
                  0u)
            << "at " << ms << " ms";
    }
    EXPECT_TRUE(presents_through_shared_memory(*window));
}

// A window on the Present path whose pictures cost next to nothing, so that only the
// server's completions and pacing set the pace.
class AtRefresh : public testing::Test {
  protected:
    XvfbServer server{"1920x1200x24"};
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(1800 * 1080, 0xFF204060);

    void present() { show_pixels(*window, pixels, 1800, 1080); }

    void SetUp() override {
        ASSERT_TRUE(presents_at_refresh(*window)) << "Xvfb offers Present";
        XClient client;
        XResizeWindow(client.display(), window_xid(*window), 8, 8);
        client.sync();
        present();
        ASSERT_EQ(window_size(*window).width, 8u);
    }

    // The pacing points of the presentations made in about `seconds`.
    std::vector<double> pacing_points(double seconds) {
        std::vector<double> points;
        const double end = monotonic_seconds() + seconds;
        while (monotonic_seconds() < end) {
            present();
            points.push_back(last_pacing_point(*window));
        }
        return points;
    }
};

// Xvfb refreshes 60 times a second: a picture is painted only once the last one has been
// shown, so far fewer than the 250 a second the limit allows.
TEST_F(AtRefresh, NoMorePicturesThanRefreshes) {
    const std::vector<double> points = pacing_points(1.0);
    ASSERT_GE(points.size(), 2u);
    const double span = points.back() - points.front();
    // A loaded machine shows fewer, never more; 75 a second leaves room for a late timer.
    EXPECT_LE(static_cast<double>(points.size() - 1), 75.0 * span + 2)
        << points.size() << " pictures in " << span << " s";
}

// Completions that come sooner than the limit do not let pictures through sooner.
TEST_F(AtRefresh, TheUpdateLimitStillHoldsOnTop) {
    set_update_limit(*window, 0.05); // longer than a 60 Hz refresh
    present();
    const std::vector<double> points = pacing_points(0.5);
    for (std::size_t i = 1; i < points.size(); ++i)
        EXPECT_GE(points[i] - points[i - 1], 0.05 - 1e-9);
}

// The resources the client that made `xid` holds in the server, by type, as the server
// counts them (X-Resource).
std::map<std::string, int> resources_of(Display* d, XID xid) {
    std::map<std::string, int> held;
    int count = 0;
    XResClient* clients = nullptr;
    if (!XResQueryClients(d, &count, &clients)) return held;
    for (int i = 0; i < count; ++i) {
        if ((xid & ~clients[i].resource_mask) != clients[i].resource_base) continue;
        int types = 0;
        XResType* kinds = nullptr;
        if (!XResQueryClientResources(d, clients[i].resource_base, &types, &kinds)) continue;
        for (int t = 0; t < types; ++t) {
            char* name = XGetAtomName(d, kinds[t].resource_type);
            held[name ? name : "?"] = static_cast<int>(kinds[t].count);
            if (name) XFree(name);
        }
        XFree(kinds);
    }
    XFree(clients);
    return held;
}

// Each presentation hands the server an update region for that request alone: what the
// window holds in the server does not grow with the pictures.
TEST_F(AtRefresh, WhatTheWindowHoldsInTheServerDoesNotGrow) {
    XClient client;
    for (int i = 0; i < 5; ++i) present();
    sync_window(*window);
    const std::map<std::string, int> before = resources_of(client.display(), window_xid(*window));
    ASSERT_FALSE(before.empty()) << "the server counts no resources of the window's client";
    for (int i = 0; i < 60; ++i) present();
    sync_window(*window);
    EXPECT_EQ(resources_of(client.display(), window_xid(*window)), before);
}

// Stops the server for as long as it lives, and lets it go on however the test ends.
struct StoppedServer {
    pid_t pid;
    explicit StoppedServer(pid_t server) : pid(server) { kill(pid, SIGSTOP); }
    ~StoppedServer() { kill(pid, SIGCONT); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;
};

struct StopCase {
    const char* name;
    bool at_refresh;
};
class WhileTheServerIsStopped : public testing::TestWithParam<StopCase> {};

// What the server has been sent last it may still be reading: the next presentation neither
// writes the window's image nor sends anything until the server has gone on and said so.
TEST_P(WhileTheServerIsStopped, TheNextPresentationWaitsForIt) {
    XvfbServer server("1920x1200x24");
    std::optional<WithoutPresent> without_present;
    if (!GetParam().at_refresh) without_present.emplace();
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(presents_at_refresh(*window), GetParam().at_refresh);
    ASSERT_TRUE(presents_through_shared_memory(*window));
    const CanvasPtr first = scene_at(2000), second = scene_at(19800);
    show_pixels(*window, canvas_pixels(*first), 1800, 1080);
    sync_window(*window);

    std::future<void> next;
    {
        const StoppedServer stopped(server.pid());
        next = std::async(std::launch::async, [&] {
            show_pixels(*window, canvas_pixels(*first), 1800, 1080); // sent, never read yet
            show_pixels(*window, canvas_pixels(*second), 1800, 1080);
        });
        // Only a fault returns early; a busy machine can only make the wait look longer.
        EXPECT_EQ(next.wait_for(500ms), std::future_status::timeout)
            << "the presentation went on while the server was stopped";
    }
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << "still waiting after it went on";
    next.get();
    sync_window(*window);
    XClient client;
    EXPECT_EQ(
        pixels_unlike(client.pixels(window_xid(*window), 0, 0, 1800, 1080), canvas_pixels(*second)),
        0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, WhileTheServerIsStopped,
                         testing::Values(StopCase{"Present", true},
                                         StopCase{"SharedMemory", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two pixmaps a window presents through: one is written only once the server has said it
// is done with it. Presented both and no IdleNotify read, neither is free; each IdleNotify
// frees the one it names, and only that one.
TEST(PresentSlots, NoneIsFreeUntilTheServerReportsOneIdle) {
    XvfbServer server("1920x1200x24");
    XClient client;
    Display* d = client.display();
    const int screen = DefaultScreen(d);
    const ::Window window =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 64, 0, 0, BlackPixel(d, screen));
    XMapWindow(d, window);
    ASSERT_TRUE(client.wait_until_viewable(window, 10s));
    const PresentTargetPtr target =
        create_present_target(d, window, DefaultVisual(d, screen), DefaultDepth(d, screen), true);
    ASSERT_TRUE(target) << "Xvfb offers Present";
    resize_present_target(*target, 64, 64);

    PresentSlot* first = idle_slot(*target);
    ASSERT_TRUE(first);
    present_slot(*target, *first, std::nullopt);
    PresentSlot* second = idle_slot(*target);
    ASSERT_TRUE(second) << "the other pixmap is free while the first is shown";
    ASSERT_NE(second, first);
    present_slot(*target, *second, std::nullopt);
    client.sync();
    EXPECT_EQ(idle_slot(*target), nullptr) << "both presented, and no IdleNotify read";

    // The server's events in order, until the first pixmap is free again: each IdleNotify
    // frees the one pixmap it names, and no other event frees any. Which of the two the
    // server reports first depends on when it ran each presentation.
    const auto busy_slots = [&] { return int{first->busy} + int{second->busy}; };
    const bool freed = wait_until("the first pixmap reported idle", 10s, [&] {
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            const bool idle_notify = event.type == GenericEvent &&
                                     event.xcookie.extension == target->opcode &&
                                     event.xcookie.evtype == PresentIdleNotify;
            const int busy_before = busy_slots();
            take_present_event(*target, event);
            EXPECT_EQ(busy_before - busy_slots(), idle_notify ? 1 : 0)
                << (idle_notify ? "an IdleNotify did not free one pixmap"
                                : "a pixmap freed by another event than IdleNotify");
            if (idle_slot(*target)) return true;
        }
        return false;
    });
    EXPECT_TRUE(freed);
    EXPECT_EQ(idle_slot(*target), first);
}

struct SeenAgainCase {
    const char* name;
    PresentUse present_use;
};

// A window on the case's path, shown once, then unmapped by another client; one presentation
// brings it the UnmapNotify, so that the next waits for the window to be seen again.
class SeenAgain : public testing::TestWithParam<SeenAgainCase> {
  protected:
    XvfbServer server{"1920x1200x24"};
    std::optional<WithoutPresent> without_present;
    AppWindowPtr window;
    std::optional<XClient> client;
    ::Window xid = 0;
    double paced = 0; // the pacing point once the window knows it is unmapped

    void show(const Canvas& picture) { show_pixels(*window, canvas_pixels(picture), 1800, 1080); }

    void SetUp() override {
        if (GetParam().present_use == PresentUse::never) without_present.emplace();
        window = open_window("Tessaline", 1800, 1080);
        ASSERT_EQ(presents_at_refresh(*window), GetParam().present_use != PresentUse::never);
        client.emplace();
        xid = window_xid(*window);
        ASSERT_TRUE(client->wait_until_viewable(xid, 10s));
        const CanvasPtr first = scene_at(2000);
        show(*first);
        XUnmapWindow(client->display(), xid);
        client->sync();
        // The server has sent the window its UnmapNotify, which this presentation's events bring.
        show(*first);
        paced = last_pacing_point(*window);
    }
};

// A picture handed over while the window could not be seen is of that time: once the window
// is seen again it is dropped, neither paced nor shown, and the next one painted is shown.
TEST_P(SeenAgain, ThePictureOfWhileItWasHiddenIsNotShown) {
    const CanvasPtr stale = scene_at(5000), after = scene_at(19800);
    std::future<void> waiting = std::async(std::launch::async, [&] { show(*stale); });
    XMapWindow(client->display(), xid);
    client->sync();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready)
        << "still waiting after the window was mapped again";
    waiting.get();
    EXPECT_EQ(last_pacing_point(*window), paced) << "the picture of while it was hidden was paced";
    sync_window(*window);
    EXPECT_NE(pixels_unlike(client->pixels(xid, 0, 0, 1800, 1080), canvas_pixels(*stale)), 0u)
        << "the picture of while it was hidden was shown";

    show(*after);
    sync_window(*window);
    EXPECT_EQ(pixels_unlike(client->pixels(xid, 0, 0, 1800, 1080), canvas_pixels(*after)), 0u);
}

// A key event while the window cannot be seen ends the wait at once, with nothing shown: the
// caller sees the key (Escape, say) before it paints again.
TEST_P(SeenAgain, AKeyEndsTheWaitWithNothingShown) {
    const CanvasPtr picture = scene_at(5000);
    std::future<void> waiting = std::async(std::launch::async, [&] { show(*picture); });
    Display* d = client->display();
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = xid;
    key.xkey.root = DefaultRootWindow(d);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(d, 0x61); // a
    XSendEvent(d, xid, False, KeyPressMask, &key);
    client->sync();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready) << "still waiting after the key";
    waiting.get();
    EXPECT_TRUE(is_key_held(*window, 0x61));
    EXPECT_EQ(last_pacing_point(*window), paced) << "a picture was paced while unseen";
}

INSTANTIATE_TEST_SUITE_P(Paths, SeenAgain,
                         testing::Values(SeenAgainCase{"Present", PresentUse::when_offered},
                                         SeenAgainCase{"Put", PresentUse::never}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the server draws into a window, as another client sees it through DAMAGE: the box
// around every rectangle drawn since the last look.
class DrawnBoxes {
  public:
    DrawnBoxes(XClient& client, ::Window window) : client_(client) {
        int error_base = 0;
        if (!XDamageQueryExtension(client.display(), &event_base_, &error_base))
            ADD_FAILURE() << "the server has no DAMAGE extension";
        damage_ = XDamageCreate(client.display(), window, XDamageReportRawRectangles);
        client.sync();
    }
    ~DrawnBoxes() { XDamageDestroy(client_.display(), damage_); }

    // The box around what was drawn since the last call; nothing when nothing was.
    std::optional<PixelBox> since_last() {
        client_.sync();
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
        while (XPending(client_.display()) > 0) {
            XEvent event;
            XNextEvent(client_.display(), &event);
            if (event.type != event_base_ + XDamageNotify) continue;
            const auto& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
            left = std::min(left, int{area.x});
            top = std::min(top, int{area.y});
            right = std::max(right, area.x + area.width);
            bottom = std::max(bottom, area.y + area.height);
        }
        if (right < 0) return std::nullopt;
        return PixelBox{static_cast<std::size_t>(left), static_cast<std::size_t>(top),
                        static_cast<std::size_t>(right - left),
                        static_cast<std::size_t>(bottom - top)};
    }

  private:
    XClient& client_;
    int event_base_ = 0;
    Damage damage_ = 0;
};

// Through Present the server copies only the box in which a picture differs from the one
// before, yet the window holds each picture whole: also after another window covered part of
// it, whose exposure makes the next presentation copy everything again.
TEST(PresentCopies, OnlyWhatChangedAndTheWindowHoldsTheWholePicture) {
    XvfbServer server("1920x1200x24");
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_TRUE(presents_at_refresh(*window));
    ASSERT_TRUE(presents_through_shared_memory(*window));
    XClient client;
    const ::Window xid = window_xid(*window);
    ASSERT_TRUE(client.wait_until_viewable(xid, 10s));
    DrawnBoxes drawn(client, xid);
    const auto show = [&](const Canvas& picture) {
        show_pixels(*window, canvas_pixels(picture), 1800, 1080);
        sync_window(*window);
        return pixels_unlike(client.pixels(xid, 0, 0, 1800, 1080), canvas_pixels(picture));
    };
    const PixelBox whole{0, 0, 1800, 1080};

    // The last phase changes only with the walkers' pose: 22000 and 22001 ms are the same
    // picture, 22300 ms another pose.
    const CanvasPtr first = scene_at(22000), same = scene_at(22001), posed = scene_at(22300);
    EXPECT_EQ(show(*first), 0u);
    EXPECT_EQ(drawn.since_last(), whole) << "the first picture is copied whole";
    // The window's first exposure may come after the first picture, and asks for another
    // whole one.
    EXPECT_EQ(show(*first), 0u);
    drawn.since_last();
    EXPECT_EQ(show(*same), 0u);
    const auto unchanged = drawn.since_last();
    EXPECT_TRUE(!unchanged || unchanged->width * unchanged->height <= 1)
        << "an unchanged picture copied " << unchanged->width << "x" << unchanged->height;
    EXPECT_EQ(show(*posed), 0u);
    const auto pose_box = changed_box(canvas_pixels(*same), canvas_pixels(*posed), 1800, 1080);
    ASSERT_TRUE(pose_box);
    EXPECT_EQ(drawn.since_last(), pose_box) << "the walkers' new pose alone is copied";
    // Each pixmap holds the picture before the last: the same picture again, then the
    // earlier pose, must still come out whole.
    EXPECT_EQ(show(*posed), 0u) << "the new pose again";
    drawn.since_last();
    EXPECT_EQ(show(*same), 0u) << "the earlier pose again";
    EXPECT_EQ(drawn.since_last(), pose_box);

    // A window of black covers part of ours and goes: that part is drawn again.
    Display* d = client.display();
    const ::Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 600, 400, 0, 0,
                                               BlackPixel(d, DefaultScreen(d)));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &attributes);
    XMapRaised(d, cover);
    ASSERT_TRUE(client.wait_until_viewable(cover, 10s));
    XDestroyWindow(d, cover);
    client.sync();
    drawn.since_last();
    EXPECT_EQ(show(*posed), 0u) << "the part the other window covered";
    EXPECT_EQ(drawn.since_last(), whole);
}

} // namespace
