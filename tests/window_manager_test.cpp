// The program under a real window manager (openbox): decorated, never resized, deaf to
// the close button, known to the manager by its process, names and icon, given the
// keyboard by a click or the manager, and still ended by holding Escape.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <thread>
#include <unistd.h>

#include "tests/support/desktop_properties.h"
#include "tests/support/process.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Runs a command to its end and returns its exit status.
int run(const std::vector<std::string>& argv) {
    ChildProcess child = start_process(argv);
    const auto status = wait_process(child, 10s);
    kill_process(child);
    return status.value_or(-1);
}

class UnderWindowManager : public testing::Test {
  protected:
    XvfbServer server{"1920x1200x24"};
    // openbox runs its start-up command once it manages windows.
    std::string ready_file = "/tmp/tessaline-test-openbox-" + std::to_string(getpid());
    ChildProcess manager =
        start_process({"/usr/bin/openbox", "--startup", "/usr/bin/touch " + ready_file});
    XClient client;
    ChildProcess program;
    ::Window window = 0;

    void SetUp() override {
        ASSERT_TRUE(wait_for_manager()) << read_file(manager.err_path);
        program = start_process({TESSALINE_BINARY});
        window = client.find_window("Tessaline", 10s);
        ASSERT_NE(window, 0u) << read_file(program.err_path);
        ASSERT_TRUE(client.focus_when_viewable(window, 10s));
    }
    void TearDown() override {
        kill_process(program);
        kill_process(manager);
    }

    bool wait_for_manager() {
        for (int i = 0; i < 1000; ++i) {
            if (unlink(ready_file.c_str()) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    XWindowAttributes attributes() {
        XWindowAttributes a{};
        XGetWindowAttributes(client.display(), window, &a);
        return a;
    }

    void expect_escape_ends_it() {
        client.key(0xFF1B, true);
        const auto status = wait_process(program, 10s);
        client.key(0xFF1B, false);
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
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(attributes().width, 1800);
    EXPECT_EQ(attributes().height, 1080);
    expect_escape_ends_it();
}

TEST_F(UnderWindowManager, CloseButtonChangesNothing) {
    EXPECT_EQ(run({"/usr/bin/wmctrl", "-c", "Tessaline"}), 0);
    std::this_thread::sleep_for(500ms);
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

// Whether the window has the keyboard focus before the timeout.
bool wait_for_focus(Display* d, ::Window window, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == window) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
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
        ASSERT_TRUE(wait_for_focus(d, other, 10s)) << "the other window never had the keyboard";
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
    ASSERT_TRUE(wait_for_focus(client.display(), window, 10s))
        << "the window never got the keyboard";
    expect_escape_ends_it();
}

INSTANTIATE_TEST_SUITE_P(Ways, TakesTheKeyboard, testing::Values(FocusBy::click, FocusBy::manager),
                         [](const auto& info) {
                             return info.param == FocusBy::click ? "Click" : "ManagersActivation";
                         });

} // namespace
