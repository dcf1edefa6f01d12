// The program under a real window manager (openbox): decorated, never resized, deaf to
// the close button, and still ended by holding Escape. Each request to the manager is
// followed by one whose answer shows on the root window, so the tests wait for the
// manager's answers rather than for fixed times.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <thread>
#include <unistd.h>

#include "tests/support/program.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

// Runs a command to its end and returns its exit status.
int run(const std::vector<std::string>& argv) {
    ChildProcess child = start_process(argv);
    return wait_process(child, 10s).value_or(-1);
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
        ASSERT_TRUE(find_and_focus(client, program, window));
    }

    bool wait_for_manager() {
        for (int i = 0; i < 1000; ++i) {
            if (unlink(ready_file.c_str()) == 0) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    long number_of_desktops() {
        Display* d = client.display();
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long number = -1;
        if (XGetWindowProperty(d, DefaultRootWindow(d),
                               XInternAtom(d, "_NET_NUMBER_OF_DESKTOPS", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            number = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return number;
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
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (number_of_desktops() != wanted) {
            if (std::chrono::steady_clock::now() > deadline)
                return testing::AssertionFailure() << "the window manager did not answer";
            std::this_thread::sleep_for(5ms);
        }
        return testing::AssertionSuccess();
    }

    // Waits until the window has shown `count` new pictures (the procession moves every
    // other millisecond), so that the program has handled the events queued before.
    testing::AssertionResult shows_new_pictures(int count) {
        auto row = [&] {
            std::vector<unsigned long> pixels;
            if (XImage* image =
                    XGetImage(client.display(), window, 0, 1, 1800, 1, AllPlanes, ZPixmap)) {
                for (int x = 0; x < 1800; ++x) pixels.push_back(XGetPixel(image, x, 0));
                XDestroyImage(image);
            }
            return pixels;
        };
        std::vector<unsigned long> last = row();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int seen = 0; seen < count;) {
            if (std::chrono::steady_clock::now() > deadline)
                return testing::AssertionFailure() << "the window shows no new pictures";
            std::this_thread::sleep_for(1ms);
            std::vector<unsigned long> now = row();
            if (now != last) ++seen, last = std::move(now);
        }
        return testing::AssertionSuccess();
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
    ASSERT_TRUE(shows_new_pictures(2));
    EXPECT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);
    EXPECT_EQ(attributes().map_state, IsViewable);
    // Escape is only seen through presentations, so it still ending the program shows
    // that pictures are still being presented.
    ASSERT_TRUE(client.focus_when_viewable(window, 5s));
    expect_escape_ends_it();
}

} // namespace
