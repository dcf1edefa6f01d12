#pragma once
// A second X connection, as another client would hold it: it finds windows, reads their
// properties and sends real key events through XTest.
#include <X11/Xlib.h>
#include <chrono>
#include <string>

class XClient {
  public:
    XClient(); // connects to $DISPLAY; throws when it cannot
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
    void sync() { XSync(display_, False); }

  private:
    Display* display_ = nullptr;
};
