// The program at rest while its X11 window cannot be seen: iconified by a window manager,
// unmapped by another client, said to be iconic or hidden in its state properties while it
// stays mapped, or covered whole by another window. It paints and sends nothing, waiting on
// the connection, and shows pictures again once the window can be seen; Escape still ends
// it, and losing the server while it rests ends it with one line. A window covered only in
// part, or with a state property no window manager writes, is seen, and goes on painting.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <optional>
#include <string>
#include <thread>

#include "bench/process_cpu.h"
#include "tests/support/openbox.h"
#include "tests/support/program.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

enum class Hiding { iconified, unmapped, iconic_state, hidden_state, covered };
struct RestCase {
    const char* name;
    Hiding hiding;
};

// Whether the whole window lies on the screen, where its pixels can be read.
testing::AssertionResult on_the_screen(XClient& client, ::Window window) {
    Display* d = client.display();
    return wait_until("the window to lie on the screen", 10s, [&] {
        int x = 0, y = 0;
        ::Window child = 0;
        XWindowAttributes attributes{};
        return XGetWindowAttributes(d, window, &attributes) &&
               XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child) &&
               x >= 0 && y >= 0 && x + attributes.width <= DisplayWidth(d, DefaultScreen(d)) &&
               y + attributes.height <= DisplayHeight(d, DefaultScreen(d));
    });
}

// What a window manager that keeps iconic windows mapped writes: WM_STATE, the state and no
// icon window.
void set_wm_state(Display* d, ::Window window, long state) {
    const Atom wm_state = XInternAtom(d, "WM_STATE", False);
    const long value[2] = {state, 0};
    XChangeProperty(d, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

// What a desktop writes of a minimized window: _NET_WM_STATE with _NET_WM_STATE_HIDDEN, or
// with no state at all once it is restored.
void set_hidden_state(Display* d, ::Window window, bool hidden) {
    const long state = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False));
    XChangeProperty(d, window, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&state), hidden ? 1 : 0);
}

testing::AssertionResult unmapped(XClient& client, ::Window window) {
    return wait_until("the window to be unmapped", 10s, [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(client.display(), window, &attributes) &&
               attributes.map_state == IsUnmapped;
    });
}

// The program started on the current display, its window found and focused, and showing
// pictures.
testing::AssertionResult start_and_watch(ChildProcess& program, XClient& client, ::Window& window) {
    program = start_process({TESSALINE_BINARY});
    if (testing::AssertionResult found = find_and_focus(client, program, window); !found)
        return found;
    return shows_new_pictures(client, window, 2);
}

// The program's window as a user sees it, then hidden the case's way.
class AtRest : public testing::TestWithParam<RestCase> {
  protected:
    XvfbServer server{"1920x1200x24"};
    std::optional<Openbox> manager;
    ChildProcess program;
    std::optional<XClient> client;
    ::Window window = 0;
    ::Window cover = 0;

    void SetUp() override {
        if (GetParam().hiding == Hiding::iconified) {
            manager.emplace();
            ASSERT_TRUE(manager->wait_until_ready()) << read_file(manager->process.err_path);
        }
        client.emplace();
        ASSERT_TRUE(start_and_watch(program, *client, window));
    }

    void hide() {
        Display* d = client->display();
        switch (GetParam().hiding) {
        case Hiding::iconified:
            XIconifyWindow(d, window, DefaultScreen(d));
            break;
        case Hiding::unmapped:
            XUnmapWindow(d, window);
            break;
        case Hiding::iconic_state:
            set_wm_state(d, window, IconicState);
            break;
        case Hiding::hidden_state:
            set_hidden_state(d, window, true);
            break;
        case Hiding::covered: {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = True;
            cover = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1920, 1200, 0, CopyFromParent,
                                  InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
            XMapRaised(d, cover);
            break;
        }
        }
        client->sync();
    }

    void show() {
        Display* d = client->display();
        switch (GetParam().hiding) {
        case Hiding::iconified: {
            // As a task bar restores a window: it asks the manager to activate it.
            XEvent request{};
            request.xclient.type = ClientMessage;
            request.xclient.window = window;
            request.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            request.xclient.format = 32;
            request.xclient.data.l[0] = 2; // from a pager or task bar
            XSendEvent(d, DefaultRootWindow(d), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &request);
            break;
        }
        case Hiding::unmapped:
            XMapWindow(d, window);
            break;
        case Hiding::iconic_state:
            set_wm_state(d, window, NormalState);
            break;
        case Hiding::hidden_state:
            set_hidden_state(d, window, false);
            break;
        case Hiding::covered:
            XDestroyWindow(d, cover);
            break;
        }
        client->sync();
    }
};

TEST_P(AtRest, NothingIsPaintedUntilTheWindowCanBeSeenAgain) {
    hide();
    if (GetParam().hiding == Hiding::iconified || GetParam().hiding == Hiding::unmapped) {
        ASSERT_TRUE(unmapped(*client, window));
    }
    // The two seconds are what is observed, not a wait for something: at rest the program
    // spends nothing, on any machine, while painting would cost it about a second.
    // At rest the program blocks on its connection; a picture under way is finished first.
    ASSERT_TRUE(
        wait_until("the program to rest", 10s, [&] { return process_state(program.pid) == 'S'; }));
    const double before = process_cpu_seconds(program.pid);
    std::this_thread::sleep_for(2s);
    EXPECT_LT(process_cpu_seconds(program.pid) - before, 0.1)
        << "CPU seconds spent in 2 s while the window could not be seen";

    show();
    ASSERT_TRUE(client->focus_when_viewable(window, 10s));
    ASSERT_TRUE(on_the_screen(*client, window));
    EXPECT_TRUE(shows_new_pictures(*client, window, 2)) << "once it could be seen again";
    const auto status = hold_escape_until_exit(*client, program);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

INSTANTIATE_TEST_SUITE_P(Ways, AtRest,
                         testing::Values(RestCase{"IconifiedUnderOpenbox", Hiding::iconified},
                                         RestCase{"UnmappedByAnotherClient", Hiding::unmapped},
                                         RestCase{"IconicInItsWmState", Hiding::iconic_state},
                                         RestCase{"HiddenInItsNetWmState", Hiding::hidden_state},
                                         RestCase{"CoveredByAnotherWindow", Hiding::covered}),
                         [](const auto& info) { return std::string(info.param.name); });

enum class Change { corner_covered, wm_state_of_another_format };
struct SeenCase {
    const char* name;
    Change change;
};
class StillSeen : public testing::TestWithParam<SeenCase> {};

// What leaves the window to be seen leaves it painting: another window over one corner (the
// part left uncovered shows the new pictures), or a WM_STATE in another format than 32-bit
// words, which says nothing of the window's state.
TEST_P(StillSeen, ThePicturesGoOn) {
    XvfbServer server("1920x1200x24");
    ChildProcess program;
    XClient client;
    ::Window window = 0;
    ASSERT_TRUE(start_and_watch(program, client, window));
    Display* d = client.display();
    switch (GetParam().change) {
    case Change::corner_covered: {
        int x = 0, y = 0;
        ::Window child = 0;
        ASSERT_TRUE(XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child));
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        // The bottom right corner: the rows new pictures are watched in stay uncovered.
        const ::Window cover = XCreateWindow(
            d, DefaultRootWindow(d), x + 1800 - 300, y + 1080 - 200, 300, 200, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(d, cover);
        ASSERT_TRUE(client.wait_until_viewable(cover, 10s));
        break;
    }
    case Change::wm_state_of_another_format: {
        // Iconic, were these bytes read as a word.
        const unsigned char bytes[8] = {IconicState, 0, 0, 0, 0, 0, 0, 0};
        const Atom wm_state = XInternAtom(d, "WM_STATE", False);
        XChangeProperty(d, window, wm_state, wm_state, 8, PropModeReplace, bytes, 8);
        client.sync();
        break;
    }
    }
    // The program hears of the change at its next presentation; a fault would stop it there.
    EXPECT_TRUE(shows_new_pictures(client, window, 10)) << "after the change";
    const auto status = hold_escape_until_exit(client, program);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

INSTANTIATE_TEST_SUITE_P(Changes, StillSeen,
                         testing::Values(SeenCase{"PartlyCovered", Change::corner_covered},
                                         SeenCase{"WmStateOfAnotherFormat",
                                                  Change::wm_state_of_another_format}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtRestWithoutItsServer, EndsWithTheUsualLine) {
    XvfbServer server("1920x1200x24");
    ChildProcess program;
    {
        XClient client;
        ::Window window = 0;
        ASSERT_TRUE(start_and_watch(program, client, window));
        XUnmapWindow(client.display(), window);
        client.sync();
        ASSERT_TRUE(unmapped(client, window));
    }
    server.stop();
    const auto status = wait_process(program, 5s);
    ASSERT_TRUE(status.has_value()) << "still running without its server";
    EXPECT_EQ(*status, 1);
    EXPECT_EQ(read_file(program.err_path), "tessaline: lost the connection to the X server\n");
}

} // namespace
