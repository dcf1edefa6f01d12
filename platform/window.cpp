// The window shell on Xlib: set-up in the order display, window, hints, protocols, map;
// paced presentation with a plain image put; one flat dispatch over the queued events.
#include "platform/window.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/failure.h"

namespace {

struct DisplayCloser {
    void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
struct ImageDestroyer {
    void operator()(XImage* image) const noexcept { XDestroyImage(image); } // frees the data too
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

// The key table holds the Latin-1 keysyms and the 0xFF00 function-key block (Escape among
// them): 512 keys in all. Other keysyms are not tracked.
constexpr std::size_t key_count = 512;
constexpr int key_slot(unsigned long keysym) {
    if (keysym <= 0xFF) return static_cast<int>(keysym);
    if ((keysym & ~0xFFUL) == 0xFF00) return static_cast<int>(256 + (keysym & 0xFF));
    return -1;
}
static_assert(key_slot(keysym_escape) == 256 + 0x1B);

// The standard pointer shapes, prepared at opening and never set on the window.
constexpr std::array cursor_names{
    "left_ptr", "xterm", "crosshair", "hand2", "sb_h_double_arrow", "sb_v_double_arrow"};

int report_io_error(Display*) {
    std::fputs("tessaline: lost the connection to the X server\n", stderr);
    std::_Exit(1);
}

int report_protocol_error(Display* display, XErrorEvent* error) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "tessaline: X error %s in request %d.%d\n", text, error->request_code,
                 error->minor_code);
    std::_Exit(1);
}

} // namespace

struct WindowShell {
    DisplayPtr display;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Atom wm_delete_window = 0;
    std::vector<Cursor> cursors;
    ImagePtr image;
    WindowSize size{};
    std::array<bool, key_count> keys{};
    bool close_request = false;
    double update_limit = 0.004; // seconds; only tests change it
    double pacing_point = 0.0;

    ~WindowShell() {
        if (!display) return;
        for (Cursor c : cursors)
            if (c) XFreeCursor(display.get(), c);
        image.reset();
        if (window) XDestroyWindow(display.get(), window);
    }
};

void WindowShellDeleter::operator()(WindowShell* shell) const noexcept {
    delete shell;
}

namespace {

// An image of the given size in the window's visual, with its own zeroed pixel block.
ImagePtr create_image(WindowShell& shell, unsigned long width, unsigned long height) {
    const std::size_t bytes = width * height * 4;
    char* data = static_cast<char*>(std::calloc(bytes ? bytes : 1, 1));
    if (!data) return nullptr;
    XImage* image = XCreateImage(shell.display.get(), shell.visual, shell.depth, ZPixmap, 0, data,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32,
                                 static_cast<int>(width * 4));
    if (!image) std::free(data);
    return ImagePtr(image);
}

bool has_32bit_pixmap_format(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found |= formats[i].depth == depth && formats[i].bits_per_pixel == 32;
    if (formats) XFree(formats);
    return found;
}

// Where the window asks to be: centred on the screen, or at 0 when the screen is not larger.
int centred(int screen_extent, unsigned long window_extent) {
    const long spare = screen_extent - static_cast<long>(window_extent);
    return spare > 0 ? static_cast<int>(spare / 2) : 0;
}

} // namespace

WindowShellPtr open_window(const char* title, unsigned long width, unsigned long height) {
    WindowShellPtr shell(new WindowShell);
    XSetIOErrorHandler(report_io_error);
    XSetErrorHandler(report_protocol_error);

    shell->display.reset(XOpenDisplay(nullptr));
    if (!shell->display) {
        throw Failure(std::string("cannot open display \"") + XDisplayName(nullptr) + '"');
    }
    Display* d = shell->display.get();
    const int screen = DefaultScreen(d);
    const int screen_width = DisplayWidth(d, screen);
    const int screen_height = DisplayHeight(d, screen);
    if (screen_width < 0 || screen_height < 0) throw Failure("the screen reports a negative size");
    shell->visual = DefaultVisual(d, screen);
    shell->depth = DefaultDepth(d, screen);
    if (!has_32bit_pixmap_format(d, shell->depth))
        throw Failure("the display has no 32-bit pixel format at depth " +
                      std::to_string(shell->depth));

    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(d, screen);
    attributes.border_pixel = BlackPixel(d, screen);
    attributes.event_mask =
        KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    shell->window = XCreateWindow(
        d, RootWindow(d, screen), centred(screen_width, width), centred(screen_height, height),
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, shell->depth, InputOutput,
        shell->visual, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (!shell->window) throw Failure("cannot create the window");

    XStoreName(d, shell->window, title);
    // Fixed size: minimum and maximum are both the requested size; no position flag.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = static_cast<int>(width);
    hints.min_height = hints.max_height = static_cast<int>(height);
    XSetWMNormalHints(d, shell->window, &hints);
    // The class lets docks and the desktop entry recognise the window.
    char res_name[] = "tessaline";
    char res_class[] = "Tessaline";
    XClassHint class_hint{res_name, res_class};
    XSetClassHint(d, shell->window, &class_hint);

    // The close button then sends a request instead of destroying the window.
    shell->wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, shell->window, &shell->wm_delete_window, 1);

    for (const char* name : cursor_names)
        shell->cursors.push_back(XcursorLibraryLoadCursor(d, name));

    shell->image = create_image(*shell, width, height);
    if (!shell->image) throw Failure("cannot create the window's image");
    shell->size = {width, height};

    XMapRaised(d, shell->window);
    XFlush(d);
    return shell;
}

WindowSize window_size(const WindowShell& shell) {
    return shell.size;
}

bool is_key_held(const WindowShell& shell, unsigned long keysym) {
    const int slot = key_slot(keysym);
    return slot >= 0 && shell.keys[static_cast<std::size_t>(slot)];
}

double pacing_delay(double now, double pacing_point, double limit) {
    const double delta = now - pacing_point;
    return delta < limit && limit - delta > 0 ? limit - delta : 0.0;
}

namespace {

// Nearest-pixel stretch of the pixels into the image; an exact copy at equal sizes.
void copy_stretched(XImage& image, std::span<const std::uint32_t> pixels, std::size_t width,
                    std::size_t height) {
    const auto dst_w = static_cast<std::size_t>(image.width);
    const auto dst_h = static_cast<std::size_t>(image.height);
    const auto pitch = static_cast<std::size_t>(image.bytes_per_line);
    if (dst_w == width && dst_h == height && pitch == width * 4) {
        std::memcpy(image.data, pixels.data(), width * height * 4);
        return;
    }
    for (std::size_t y = 0; y < dst_h; ++y) {
        const std::uint32_t* src = pixels.data() + (y * height / dst_h) * width;
        auto* dst = reinterpret_cast<std::uint32_t*>(image.data + y * pitch);
        for (std::size_t x = 0; x < dst_w; ++x) dst[x] = src[x * width / dst_w];
    }
}

void set_key(WindowShell& shell, XKeyEvent& event, bool held) {
    const int slot = key_slot(XLookupKeysym(&event, 0));
    if (slot >= 0) shell.keys[static_cast<std::size_t>(slot)] = held;
}

void resize_image(WindowShell& shell, const XConfigureEvent& event) {
    const auto width = static_cast<unsigned long>(event.width);
    const auto height = static_cast<unsigned long>(event.height);
    if (width == shell.size.width && height == shell.size.height) return; // a move
    shell.image = create_image(shell, width, height);
    if (!shell.image) throw Failure("cannot rebuild the window's image");
    shell.size = {width, height};
}

// Handles exactly the events queued now; a close request ends this round early.
void handle_events(WindowShell& shell) {
    Display* d = shell.display.get();
    for (int pending = XPending(d); pending > 0; --pending) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.xany.window != shell.window) continue;
        switch (event.type) {
        case KeyPress:
            set_key(shell, event.xkey, true);
            break;
        case KeyRelease:
            set_key(shell, event.xkey, false);
            break;
        case ConfigureNotify:
            resize_image(shell, event.xconfigure);
            break;
        case ClientMessage:
            if (event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == shell.wm_delete_window) {
                shell.close_request = true;
                return;
            }
            break;
        default:
            break; // buttons and the rest: nothing the program reads
        }
    }
}

} // namespace

void show_pixels(WindowShell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                 std::size_t height) {
    const double delay = pacing_delay(monotonic_seconds(), shell.pacing_point, shell.update_limit);
    if (delay > 0) sleep_monotonic(delay);
    shell.pacing_point = monotonic_seconds();

    if (pixels.size_bytes() < width * height * 4) throw Failure("too few pixels for the picture");
    copy_stretched(*shell.image, pixels, width, height);
    Display* d = shell.display.get();
    XPutImage(d, shell.window, DefaultGC(d, DefaultScreen(d)), shell.image.get(), 0, 0, 0, 0,
              static_cast<unsigned>(shell.size.width), static_cast<unsigned>(shell.size.height));
    XFlush(d);
    handle_events(shell);
}

void close_window(WindowShellPtr shell) {
    shell.reset();
}

unsigned long window_xid(const WindowShell& shell) {
    return shell.window;
}
bool close_requested(const WindowShell& shell) {
    return shell.close_request;
}
void sync_window(WindowShell& shell) {
    XSync(shell.display.get(), False);
}
double last_pacing_point(const WindowShell& shell) {
    return shell.pacing_point;
}
void set_update_limit(WindowShell& shell, double seconds) {
    shell.update_limit = seconds;
}
