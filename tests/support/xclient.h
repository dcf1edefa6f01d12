#pragma once
// A second X connection, as another client would hold it: it finds windows, reads their
// properties and sends real key and pointer events through XTest.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <bit>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The one key that ends the program: the tests' own value, so that a wrong one there shows.
inline constexpr unsigned long escape_keysym = 0xFF1B;

class XClient {
  public:
    // Connects to $DISPLAY; throws when it cannot. While it exists, an X protocol error
    // fails the running test instead of ending the process, so destructors still end
    // the servers and programs the test started.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return display_; }
    // The first top-level window with this name (WM_NAME), or 0 after the timeout.
    ::Window find_window(const std::string& name, std::chrono::milliseconds timeout);
    // Waits until the window is mapped and viewable.
    testing::AssertionResult wait_until_viewable(::Window window,
                                                 std::chrono::milliseconds timeout);
    // Waits until the window is mapped and viewable, then gives it the keyboard focus.
    testing::AssertionResult focus_when_viewable(::Window window,
                                                 std::chrono::milliseconds timeout);
    // A real key press or release of the key that carries this keysym.
    void key(unsigned long keysym, bool press);
    // Real pointer events: a move to (x, y) on the screen, a button press or release
    // (buttons 4 and 5 are the wheel).
    void move_pointer(int x, int y);
    void button(unsigned button, bool press);
    // The close request a window manager sends when the user clicks the close button; with
    // another message type, a message that only looks like one.
    void request_close(::Window window, const char* message_type = "WM_PROTOCOLS");
    // The pixels of a rectangle of the window as the server holds them, row by row;
    // nothing when they cannot be read.
    std::vector<unsigned long> pixels(::Window window, int x, int y, unsigned width,
                                      unsigned height);
    void sync() { XSync(display_, False); }

  private:
    Display* display_ = nullptr;
    XErrorHandler previous_handler_ = nullptr;
};

// One channel of a window's pixel (a TrueColor mask's run), brought to 8 bits with rounding:
// a 10-bit channel made from an 8-bit one comes back exactly.
inline int channel_8bit(unsigned long pixel, unsigned long mask) {
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 * 2 / max + 1) / 2;
}

// How many pixels of a window on the usual visual differ from the colours of these canvas
// words (all of them when the counts differ).
std::size_t pixels_unlike(std::span<const unsigned long> shown,
                          std::span<const std::uint32_t> words);
