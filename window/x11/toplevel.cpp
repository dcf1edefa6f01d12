#include "window/x11/toplevel.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "base/failure.h"
#include "window/x11/display.h"

namespace x11 {

namespace {

// The standard pointer shapes, loaded from libXcursor when the window opens and kept until it
// closes: the shell has them ready as a desktop program's shell does, and opening the window
// needs libXcursor for them. The program never sets one, so over the window the pointer stays
// the window manager's, or the server's; six cursors in the server are all they cost.
constexpr std::array cursor_names{
    "left_ptr", "xterm", "crosshair", "hand2", "sb_h_double_arrow", "sb_v_double_arrow"};

// Where the window asks to be: centred on the screen, or at 0 when the screen is not larger.
int centred(int screen_extent, unsigned long window_extent) {
    const long spare = screen_extent - static_cast<long>(window_extent);
    return spare > 0 ? static_cast<int>(spare / 2) : 0;
}

// Window managers that read the icon from WM_HINTS get one pixmap, at this size.
constexpr unsigned long hints_icon_size = 48;

bool fills_its_square(const WindowIcon& icon) {
    return icon.pixels.size() == icon.size * icon.size;
}

} // namespace

// A top-level window of the client size, centred where the screen allows, black until the
// first picture, asking for keys, buttons and structure changes.
void create_window(Shell& shell, unsigned long width, unsigned long height) {
    Display* d = shell.display.get();
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    // Pixel 0 is black on every visual the picture can be shown on.
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    // Structure, visibility, exposure and properties say whether the window can be seen.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            StructureNotifyMask | VisibilityChangeMask | ExposureMask |
                            PropertyChangeMask;
    unsigned long mask = CWBackPixel | CWBorderPixel | CWEventMask;
    if (shell.visual->c_class == DirectColor) {
        shell.colormap = create_identity_colormap(d, RootWindow(d, screen), shell.visual);
        attributes.colormap = shell.colormap;
        mask |= CWColormap;
    }
    shell.window = XCreateWindow(d, RootWindow(d, screen), centred(DisplayWidth(d, screen), width),
                                 centred(DisplayHeight(d, screen), height),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                 shell.depth, InputOutput, shell.visual, mask, &attributes);
    if (!shell.window) throw Failure("cannot create the window");
}

// What every window manager reads: the title, the fixed size and the class.
void set_name_and_size_hints(Shell& shell, const char* title, unsigned long width,
                             unsigned long height) {
    Display* d = shell.display.get();
    XStoreName(d, shell.window, title);
    // Fixed size: minimum and maximum are both the requested size; no position flag.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = static_cast<int>(width);
    hints.min_height = hints.max_height = static_cast<int>(height);
    XSetWMNormalHints(d, shell.window, &hints);
    // The class lets docks and the desktop entry recognise the window.
    char res_name[] = "tessaline";
    char res_class[] = "Tessaline";
    XClassHint class_hint{res_name, res_class};
    XSetClassHint(d, shell.window, &class_hint);
}

// What desktops read besides the title, size, class, hints and protocols: the process and
// host behind the window (so that a window manager can end a program that ignores its close
// request), the title as UTF-8, and the icons.
void set_desktop_properties(Shell& shell, const char* title, std::span<const WindowIcon> icons) {
    Display* d = shell.display.get();

    // Format-32 properties travel as arrays of long, whatever its width.
    const long pid = getpid();
    XChangeProperty(d, shell.window, shell.atoms[net_wm_pid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = "";
    char* host_list[] = {host};
    XTextProperty machine{};
    if (gethostname(host, HOST_NAME_MAX) == 0 &&
        XStringListToTextProperty(host_list, 1, &machine)) {
        XSetWMClientMachine(d, shell.window, &machine);
        XFree(machine.value);
    }

    XSetIconName(d, shell.window, title);
    const auto* utf8 = reinterpret_cast<const unsigned char*>(title);
    const int length = static_cast<int>(std::strlen(title));
    for (const AtomName name : {net_wm_name, net_wm_icon_name})
        XChangeProperty(d, shell.window, shell.atoms[name], shell.atoms[utf8_string], 8,
                        PropModeReplace, utf8, length);

    // Each icon as its width, its height, then its pixels.
    std::vector<long> cardinals;
    for (const WindowIcon& icon : icons) {
        if (!fills_its_square(icon)) throw Failure("an icon's pixels do not fill its square");
        cardinals.insert(cardinals.end(),
                         {static_cast<long>(icon.size), static_cast<long>(icon.size)});
        cardinals.insert(cardinals.end(), icon.pixels.begin(), icon.pixels.end());
    }
    if (!cardinals.empty())
        XChangeProperty(d, shell.window, shell.atoms[net_wm_icon], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(cardinals.data()),
                        static_cast<int>(cardinals.size()));
}

// The icon of the hints' size as a pixmap of the window's depth in the visual's own pixels;
// none without such an icon, or on a DirectColor display, whose window managers show icons
// through the default colour map.
void create_icon_pixmap(Shell& shell, std::span<const WindowIcon> icons) {
    if (shell.visual->c_class != TrueColor) return;
    const auto icon = std::ranges::find(icons, hints_icon_size, &WindowIcon::size);
    if (icon == icons.end()) return;
    if (!fills_its_square(*icon)) throw Failure("an icon's pixels do not fill its square");
    const ImagePtr image =
        create_plain_image(shell.display.get(), shell.visual, shell.depth, icon->size, icon->size);
    if (!image) throw Failure("cannot create the icon's image");
    fill_window_image(*image, shell.format, icon->pixels, icon->size, icon->size);
    Display* d = shell.display.get();
    const auto size = static_cast<unsigned>(icon->size);
    const int screen = DefaultScreen(d);
    shell.icon_pixmap =
        XCreatePixmap(d, RootWindow(d, screen), size, size, static_cast<unsigned>(shell.depth));
    XPutImage(d, shell.icon_pixmap, DefaultGC(d, screen), image.get(), 0, 0, 0, 0, size, size);
}

// That the window takes the keyboard (some window managers give it only to windows that ask
// here), starts in the normal state, and has the icon pixmap, if there is one.
void set_wm_hints(Shell& shell) {
    XWMHints hints{};
    hints.flags = InputHint | StateHint | (shell.icon_pixmap ? IconPixmapHint : 0);
    hints.input = True;
    hints.initial_state = NormalState;
    hints.icon_pixmap = shell.icon_pixmap;
    XSetWMHints(shell.display.get(), shell.window, &hints);
}

// The close button then sends a request instead of destroying the window.
void set_protocols(Shell& shell) {
    XSetWMProtocols(shell.display.get(), shell.window, &shell.atoms[wm_delete_window], 1);
}

void load_cursors(Shell& shell) {
    for (const char* name : cursor_names)
        shell.cursors.push_back(XcursorLibraryLoadCursor(shell.display.get(), name));
}

void map_window(Shell& shell) {
    XMapRaised(shell.display.get(), shell.window);
    XFlush(shell.display.get());
}

// The window manager's close request: a WM_PROTOCOLS message naming WM_DELETE_WINDOW. Other
// messages may carry that atom too, and are not one.
bool is_close_request(const Shell& shell, const XClientMessageEvent& message) {
    return message.message_type == shell.atoms[wm_protocols] && message.format == 32 &&
           static_cast<Atom>(message.data.l[0]) == shell.atoms[wm_delete_window];
}

namespace {

// A format-32 property of the window: at most `most` items of `type`, none when it is not
// there or of another format.
std::vector<long> read_property(const Shell& shell, Atom name, Atom type, long most) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(shell.display.get(), shell.window, name, 0, most, False, type, &actual,
                           &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    if (data) XFree(data);
    return items;
}

} // namespace

// The window manager's state for the window: iconic in WM_STATE.
void read_wm_state(Shell& shell) {
    const Atom name = shell.atoms[wm_state];
    const std::vector<long> state = read_property(shell, name, name, 1);
    shell.iconic = state.size() == 1 && state[0] == IconicState;
}

// The desktop's state for the window: hidden (minimized) in _NET_WM_STATE.
void read_net_wm_state(Shell& shell) {
    const std::vector<long> states = read_property(shell, shell.atoms[net_wm_state], XA_ATOM, 64);
    shell.hidden = std::ranges::any_of(states, [&](long state) {
        return static_cast<Atom>(state) == shell.atoms[net_wm_state_hidden];
    });
}

} // namespace x11
