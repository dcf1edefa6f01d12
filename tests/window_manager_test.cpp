// The program under a real window manager (openbox): decorated, never resized, deaf to
// the close button, known to the manager by its process, names and icon, given the
// keyboard by a click or the manager, still ended by holding Escape, and on a screen
// smaller than itself keeping its size and showing the frame at exactly that size. Each
// request to the manager is followed by one whose answer shows on the root window, so the
// tests wait for the manager's answers rather than for fixed times.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <unistd.h>
#include <vector>

#include "tests/support/desktop_properties.h"
#include "tests/support/openbox.h"
#include "tests/support/program.h"
#include "tests/support/scene.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Runs a command to its end and returns its exit status; what it printed goes with a
// failure.
int run(const std::vector<std::string>& argv) {
    ChildProcess child = start_process(argv);
    const int status = wait_process(child, 10s).value_or(-1);
    kill_process(child);
    if (status != 0) ADD_FAILURE() << argv[0] << " printed: " << read_file(child.err_path);
    return status;
}

class UnderWindowManager : public testing::Test {
  protected:
    XvfbServer server{"1920x1200x24"};
    Openbox manager;
    XClient client;
    ChildProcess program;
    ::Window window = 0;

    void SetUp() override {
        ASSERT_TRUE(manager.wait_until_ready()) << read_file(manager.process.err_path);
        program = start_process({TESSALINE_BINARY});
        ASSERT_TRUE(find_and_focus(client, program, window));
        // wmctrl finds windows in the manager's client list, which openbox may fill after
        // the window is framed and focused.
        ASSERT_TRUE(wait_until("openbox to list the window among its clients", 10s,
                               [&] { return listed_by_the_manager(); }));
    }

    // The 32-bit items of a property of the root window (as longs, as Xlib gives them).
    std::vector<long> root_property(const char* name, Atom type) {
        Display* d = client.display();
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> items;
        if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False), 0, 1024, False,
                               type, &actual, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* longs = reinterpret_cast<const long*>(data);
            items.assign(longs, longs + count);
        }
        if (data) XFree(data);
        return items;
    }

    bool listed_by_the_manager() {
        const std::vector<long> clients = root_property("_NET_CLIENT_LIST", XA_WINDOW);
        return std::find(clients.begin(), clients.end(), static_cast<long>(window)) !=
               clients.end();
    }

    long number_of_desktops() {
        const std::vector<long> number = root_property("_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL);
        return number.size() == 1 ? number[0] : -1;
    }

    // Asks the manager for one more desktop and waits until it has answered: by then it
    // has handled every request sent before.
    testing::AssertionResult manager_has_answered() {
        Display* d = client.display();
        const long wanted = number_of_desktops() + 1;
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = DefaultRootWindow(d);
        request.xclient.message_type = XInternAtom(d, "_NET_NUMBER_OF_DESKTOPS", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = wanted;
        XSendEvent(d, DefaultRootWindow(d), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        client.sync();
        return wait_until("the window manager to add a desktop", 10s,
                          [&] { return number_of_desktops() == wanted; });
    }

    XWindowAttributes attributes() {
        XWindowAttributes a{};
        XGetWindowAttributes(client.display(), window, &a);
        return a;
    }

    void expect_escape_ends_it() {
        const auto status = hold_escape_until_exit(client, program);
        ASSERT_TRUE(status.has_value()) << "still running after Escape was held";
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(read_file(program.err_path), "");
    }
};

TEST_F(UnderWindowManager, IsDecoratedAndKeepsItsSize) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(client.display(), window, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_NE(parent, root) << "not framed by the window manager";

    // Asked to resize, the manager keeps to the fixed-size hints.
    EXPECT_EQ(run({"/usr/bin/wmctrl", "-r", "Tessaline", "-e", "0,0,0,900,500"}), 0);
    ASSERT_TRUE(manager_has_answered());
    EXPECT_EQ(attributes().width, 1800);
    EXPECT_EQ(attributes().height, 1080);
    expect_escape_ends_it();
}

TEST_F(UnderWindowManager, CloseButtonChangesNothing) {
    EXPECT_EQ(run({"/usr/bin/wmctrl", "-c", "Tessaline"}), 0);
    // The manager has sent the close request; two pictures later the program has read it.
    ASSERT_TRUE(manager_has_answered());
    ASSERT_TRUE(shows_new_pictures(client, window, 2));
    EXPECT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);
    EXPECT_EQ(attributes().map_state, IsViewable);
    // Escape is only seen through presentations, so it still ending the program shows
    // that pictures are still being presented.
    ASSERT_TRUE(client.focus_when_viewable(window, 5s));
    expect_escape_ends_it();
}

TEST_F(UnderWindowManager, TellsTheManagerItsProcessNamesAndIcon) {
    expect_desktop_properties(client.display(), window, program.pid);
    expect_escape_ends_it();
}

// Waits until the window has the keyboard focus (10 s at most).
testing::AssertionResult wait_for_focus(Display* d, ::Window window) {
    return wait_until(
        "the keyboard focus", 10s,
        [&] {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return focus == window;
        },
        10ms);
}

enum class FocusBy { click, manager };

class TakesTheKeyboard : public UnderWindowManager, public testing::WithParamInterface<FocusBy> {
  protected:
    // Another client's window in the screen's bottom-right corner, clear of the window's
    // middle, holding the keyboard.
    void focus_another_window() {
        Display* d = client.display();
        other = XCreateSimpleWindow(d, DefaultRootWindow(d), 1700, 1040, 200, 150, 0, 0, 0);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = 1700;
        hints.y = 1040;
        XSetWMNormalHints(d, other, &hints);
        XStoreName(d, other, "Another window");
        XMapWindow(d, other);
        ASSERT_TRUE(client.focus_when_viewable(other, 10s));
        ASSERT_TRUE(wait_for_focus(d, other)) << "of the other window";
    }

    // A real click of the left button in the middle of the window.
    void click_middle() {
        Display* d = client.display();
        int x = 0, y = 0;
        ::Window child = 0;
        XTranslateCoordinates(d, window, DefaultRootWindow(d), 900, 540, &x, &y, &child);
        XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }

    ::Window other = 0;
};

TEST_P(TakesTheKeyboard, FromAnotherWindowAndEndsOnEscape) {
    focus_another_window();
    if (GetParam() == FocusBy::click)
        click_middle();
    else
        EXPECT_EQ(run({"/usr/bin/wmctrl", "-a", "Tessaline"}), 0);
    ASSERT_TRUE(wait_for_focus(client.display(), window)) << "of the program's window";
    expect_escape_ends_it();
}

INSTANTIATE_TEST_SUITE_P(Ways, TakesTheKeyboard, testing::Values(FocusBy::click, FocusBy::manager),
                         [](const auto& info) {
                             return info.param == FocusBy::click ? "Click" : "ManagersActivation";
                         });

// On a screen smaller than the window, the window asks for (0, 0) and reaches beyond the
// right and bottom edges; the manager leaves it its size, and it shows the frame stretched
// to exactly the size the server has, nearest pixel.
TEST(UnderWindowManagerOnASmallScreen, ShowsTheFrameStretchedToTheWindow) {
    XvfbServer server("1366x768x24");
    Openbox manager;
    ASSERT_TRUE(manager.wait_until_ready()) << read_file(manager.process.err_path);
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    CanvasPtr canvas = create_canvas(1800, 1080);
    XClient client;
    Display* d = client.display();
    const ::Window window = window_xid(*shell);
    // The star entry needs no font.
    SceneTimeline timeline = timeline_started_ago(20000);
    XWindowAttributes attributes{};
    ASSERT_TRUE(present_until("openbox to show the window", *shell, canvas, timeline, [&] {
        return XGetWindowAttributes(d, window, &attributes) && attributes.map_state == IsViewable;
    }));
    // One presentation handles any structure change the mapping brought, the next shows the
    // picture at the window's size.
    ASSERT_TRUE(present_next_frame(*shell, canvas, timeline));
    ASSERT_TRUE(present_next_frame(*shell, canvas, timeline));

    // The frame (the manager's parent window) starts at the screen's top-left corner.
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(d, window, &root, &parent, &children, &count));
    if (children) XFree(children);
    int frame_x = -1, frame_y = -1;
    ::Window child = 0;
    XTranslateCoordinates(d, parent, root, 0, 0, &frame_x, &frame_y, &child);
    EXPECT_EQ(frame_x, 0);
    EXPECT_EQ(frame_y, 0);

    // The manager leaves the window its fixed size, past the screen's edges; the shell
    // knows the size the server has and stretches the frame to exactly that.
    ASSERT_TRUE(XGetWindowAttributes(d, window, &attributes));
    EXPECT_EQ(attributes.width, 1800);
    EXPECT_EQ(attributes.height, 1080);
    EXPECT_EQ(window_size(*shell).width, static_cast<unsigned long>(attributes.width));
    EXPECT_EQ(window_size(*shell).height, static_cast<unsigned long>(attributes.height));

    // Only the part on the screen can be read back.
    const auto width = static_cast<std::size_t>(attributes.width);
    const auto height = static_cast<std::size_t>(attributes.height);
    int x = 0, y = 0;
    XTranslateCoordinates(d, window, root, 0, 0, &x, &y, &child);
    const int visible_width = std::min(attributes.width, 1366 - x);
    const int visible_height = std::min(attributes.height, 768 - y);
    ASSERT_GT(visible_width, 0);
    ASSERT_GT(visible_height, 0);
    const std::vector<unsigned long> shown = client.pixels(
        window, 0, 0, static_cast<unsigned>(visible_width), static_cast<unsigned>(visible_height));
    ASSERT_FALSE(shown.empty());
    // The nearest-pixel stretch of the frame to the window's size, over the visible part.
    const auto words = canvas_pixels(*canvas);
    std::vector<std::uint32_t> expected;
    for (std::size_t row = 0; row < static_cast<std::size_t>(visible_height); ++row)
        for (std::size_t column = 0; column < static_cast<std::size_t>(visible_width); ++column)
            expected.push_back(words[(row * 1080 / height) * 1800 + column * 1800 / width]);
    EXPECT_EQ(pixels_unlike(shown, expected), 0u) << "window " << width << "x" << height;
}

} // namespace
