// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <gtest/gtest.h>

#include "tests/support/xclient.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdexcept>

#include "tests/support/wait.h"

namespace {
int fail_the_test(Display* display, XErrorEvent* error) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    ADD_FAILURE() << "X error " << text << " in request " << int{error->request_code} << "."
                  << int{error->minor_code};
    return 0;
}
} // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("test client cannot open the display");
    previous_handler_ = XSetErrorHandler(fail_the_test);
}

XClient::~XClient() {
    if (!display_) return;
    XSync(display_, False); // errors still on their way are reported while the handler is ours
    XSetErrorHandler(previous_handler_);
    XCloseDisplay(display_);
}

namespace {
::Window search(Display* d, ::Window parent, const std::string& name) {
    ::Window root_return = 0, parent_return = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &count)) return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* window_name = nullptr;
        if (XFetchName(d, children[i], &window_name) && window_name) {
            if (name == window_name) found = children[i];
            XFree(window_name);
        }
        if (!found) found = search(d, children[i], name); // under a window manager's frame
    }
    if (children) XFree(children);
    return found;
}
} // namespace

::Window XClient::find_window(const std::string& name, std::chrono::milliseconds timeout) {
    ::Window found = 0;
    (void)wait_until(
        "a window named " + name, timeout,
        [&] {
            found = search(display_, DefaultRootWindow(display_), name);
            return found != 0;
        },
        std::chrono::milliseconds(10));
    return found;
}

testing::AssertionResult XClient::wait_until_viewable(::Window window,
                                                      std::chrono::milliseconds timeout) {
    XWindowAttributes attributes{};
    const testing::AssertionResult viewable = wait_until("the window to be viewable", timeout, [&] {
        return !XGetWindowAttributes(display_, window, &attributes) ||
               attributes.map_state == IsViewable;
    });
    if (viewable && attributes.map_state != IsViewable)
        return testing::AssertionFailure() << "the window is gone";
    return viewable;
}

testing::AssertionResult XClient::focus_when_viewable(::Window window,
                                                      std::chrono::milliseconds timeout) {
    const testing::AssertionResult viewable = wait_until_viewable(window, timeout);
    if (!viewable) return viewable;
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    return viewable;
}

void XClient::key(unsigned long keysym, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void XClient::move_pointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
}

void XClient::button(unsigned button, bool press) {
    XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
    XSync(display_, False);
}

void XClient::request_close(::Window window, const char* message_type) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display_, message_type, False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &request);
    XSync(display_, False);
}

std::vector<unsigned long> XClient::pixels(::Window window, int x, int y, unsigned width,
                                           unsigned height) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display_, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(std::size_t{width} * height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column)
            pixels.push_back(XGetPixel(image, static_cast<int>(column), static_cast<int>(row)));
    XDestroyImage(image);
    return pixels;
}

std::size_t pixels_unlike(std::span<const unsigned long> shown,
                          std::span<const std::uint32_t> words) {
    if (shown.size() != words.size()) return words.size();
    std::size_t unlike = 0;
    for (std::size_t i = 0; i < words.size(); ++i) unlike += shown[i] != (words[i] & 0xFFFFFF);
    return unlike;
}
