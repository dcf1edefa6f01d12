#pragma once
// A second X connection, as another client would hold it: it finds windows, reads their
// properties and sends real key and pointer events through XTest.
#include <X11/Xlib.h>
#include <chrono>
#include <string>

// The one key that ends the program.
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
    // Waits until the window is mapped and viewable, then gives it the keyboard focus.
    bool focus_when_viewable(::Window window, std::chrono::milliseconds timeout);
    // A real key press or release of the key that carries this keysym.
    void key(unsigned long keysym, bool press);
    // Real pointer events: a move to (x, y) on the screen, a button press or release
    // (buttons 4 and 5 are the wheel).
    void move_pointer(int x, int y);
    void button(unsigned button, bool press);
    // The close request a window manager sends when the user clicks the close button.
    void request_close(::Window window);
    void sync() { XSync(display_, False); }

  private:
    Display* display_ = nullptr;
    XErrorHandler previous_handler_ = nullptr;
};
