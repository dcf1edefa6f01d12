// The window shell on Xlib: set-up as a run of steps in reading order (connect, check the
// visual, intern the atoms, create the window, what window managers and desktops read,
// protocols, cursors, image, map); presentation at the display's refresh through Present
// where the server offers it, else paced puts into the window, through memory shared with the
// server where it can attach it, else with a plain image put; nothing while the window cannot
// be seen; one flat dispatch over the events.
#include "window/x11/shell.h"

#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "base/failure.h"
#include "window/key_table.h"
#include "window/x11/pixel_format.h"
#include "window/x11/present.h"
#include "window/x11/shared_image.h"
#include "window/x11/shell_seams.h"
#include "window/x11/window_image.h"

namespace x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const noexcept { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The standard pointer shapes, loaded from libXcursor when the window opens and kept until it
// closes: the shell has them ready as a desktop program's shell does, and opening the window
// needs libXcursor for them. The program never sets one, so over the window the pointer stays
// the window manager's, or the server's; six cursors in the server are all they cost.
constexpr std::array cursor_names{
    "left_ptr", "xterm", "crosshair", "hand2", "sb_h_double_arrow", "sb_v_double_arrow"};

// Every atom the shell names, interned together in one round trip.
enum AtomName : std::size_t {
    wm_protocols,
    wm_delete_window,
    utf8_string,
    net_wm_name,
    net_wm_icon_name,
    net_wm_icon,
    net_wm_pid,
    wm_state,
    net_wm_state,
    net_wm_state_hidden,
    atom_count
};
constexpr std::array<const char*, atom_count> atom_names{
    "WM_PROTOCOLS", "WM_DELETE_WINDOW", "UTF8_STRING", "_NET_WM_NAME",  "_NET_WM_ICON_NAME",
    "_NET_WM_ICON", "_NET_WM_PID",      "WM_STATE",    "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"};

int report_io_error(Display*) {
    std::fputs("tessaline: lost the connection to the X server\n", stderr);
    std::_Exit(1);
}

int report_protocol_error(Display* display, XErrorEvent* error) {
    // A Present request refused: the shell goes back to putting pictures into the window.
    if (note_present_error(*error)) return 0;
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "tessaline: X error %s in request %d.%d\n", text, error->request_code,
                 error->minor_code);
    std::_Exit(1);
}

// Read when a window's image is made; only tests and benchmarks change it.
SharedMemoryUse shared_memory_use = SharedMemoryUse::when_offered;
PresentUse present_use = PresentUse::when_offered;

} // namespace

// The window's image: in a segment shared with the server, or in Xlib's own memory, whose
// words go through the connection.
using WindowImage = std::variant<SharedImagePtr, ImagePtr>;

struct Shell {
    DisplayPtr display;
    ::Window window = 0;
    Colormap colormap = 0; // a DirectColor visual's identity ramp; 0 for TrueColor
    Visual* visual = nullptr;
    int depth = 0;
    PixelFormat format{};
    std::array<Atom, atom_count> atoms{};
    Pixmap icon_pixmap = 0; // named in WM_HINTS, so it lives as long as the window
    std::vector<Cursor> cursors;
    WindowImage image;
    PresentTargetPtr present; // none: pictures are put into the window itself
    bool put_pending = false; // the server has not yet said it finished reading the segment
    int completion_type = 0;  // that event's type, once a segment has been attached
    WindowSize size{};
    KeyTable keys{};
    bool* close_request = nullptr; // the window's, which outlives the shell
    // What the window's events and properties say of whether it can be seen.
    bool mapped = true; // asked for at opening; the window manager may still hold it back
    bool iconic = false;
    bool hidden = false;
    bool obscured = false;
    bool destroyed = false; // by another client: the next request on it fails, and says so

    ~Shell() {
        if (!display) return;
        present.reset();
        for (Cursor c : cursors)
            if (c) XFreeCursor(display.get(), c);
        image = ImagePtr{};
        if (icon_pixmap) XFreePixmap(display.get(), icon_pixmap);
        if (window) XDestroyWindow(display.get(), window);
        if (colormap) XFreeColormap(display.get(), colormap);
    }
};

} // namespace x11

template <> void DeleteOpaque<x11::Shell>::operator()(x11::Shell* shell) const noexcept {
    delete shell;
}

namespace x11 {

namespace {

// The window's image at this size: shared with the server when it attaches the segment,
// silently a plain one otherwise. False when neither can be made.
bool make_image(Shell& shell, unsigned long width, unsigned long height) {
    shell.put_pending = false;
    shell.image = ImagePtr{}; // the old segment goes before a new one is made
    if (shell.present) {
        resize_present_target(*shell.present, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
        // Pictures are written into the pixmaps' own segments: the window needs no image.
        if (shares_memory(*shell.present)) {
            shell.size = {width, height};
            return true;
        }
    }
    SharedImagePtr shared;
    if (shared_memory_use == SharedMemoryUse::when_offered)
        shared = create_shared_image(shell.display.get(), shell.visual, shell.depth, width, height);
    if (shared) {
        shell.completion_type = shared->completion_type;
        shell.image = std::move(shared);
    } else if (ImagePtr plain = create_plain_image(shell.display.get(), shell.visual, shell.depth,
                                                   width, height)) {
        shell.image = std::move(plain);
    } else {
        return false;
    }
    shell.size = {width, height};
    return true;
}

XImage& ximage_of(Shell& shell) {
    if (auto* shared = std::get_if<SharedImagePtr>(&shell.image)) return *(*shared)->image;
    return *std::get<ImagePtr>(shell.image);
}

VisualDescription describe_visual(const Visual& visual, int depth) {
    return {static_cast<VisualClass>(visual.c_class), depth, visual.red_mask, visual.green_mask,
            visual.blue_mask};
}

// A DirectColor visual looks each channel of a pixel up in the window's colour map, and the
// default map holds little but black and white: the window gets a map of its own that gives
// every channel value its own level (an identity ramp), so the pixels mean what they do on
// TrueColor.
Colormap create_identity_colormap(Display* d, ::Window root, Visual* visual) {
    const Colormap map = XCreateColormap(d, root, visual, AllocAll);
    std::vector<XColor> cells;
    for (const auto& [mask, flag] : {std::pair{visual->red_mask, DoRed},
                                     {visual->green_mask, DoGreen},
                                     {visual->blue_mask, DoBlue}}) {
        const int shift = std::countr_zero(mask);
        const unsigned long top = mask >> shift;
        for (unsigned long v = 0; v <= top; ++v) {
            XColor cell{};
            cell.pixel = v << shift;
            cell.red = cell.green = cell.blue = static_cast<unsigned short>(v * 65535 / top);
            cell.flags = static_cast<char>(flag);
            cells.push_back(cell);
        }
    }
    XStoreColors(d, map, cells.data(), static_cast<int>(cells.size()));
    return map;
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

// Window managers that read the icon from WM_HINTS get one pixmap, at this size.
constexpr unsigned long hints_icon_size = 48;

bool fills_its_square(const WindowIcon& icon) {
    return icon.pixels.size() == icon.size * icon.size;
}

// Connects to the default display and its default screen. From here on Xlib's handlers
// report a lost connection or a protocol error and end the program.
void connect_display(Shell& shell) {
    XSetIOErrorHandler(report_io_error);
    XSetErrorHandler(report_protocol_error);
    shell.display.reset(XOpenDisplay(nullptr));
    if (!shell.display)
        throw Failure(std::string("cannot open display \"") + XDisplayName(nullptr) + '"');
    Display* d = shell.display.get();
    const int screen = DefaultScreen(d);
    if (DisplayWidth(d, screen) < 0 || DisplayHeight(d, screen) < 0)
        throw Failure("the screen reports a negative size");
}

// The default visual must keep each pixel in a 32-bit word, and be one the canvas's words
// can be converted to; any other is refused before a window exists.
void check_visual(Shell& shell) {
    Display* d = shell.display.get();
    const int screen = DefaultScreen(d);
    shell.visual = DefaultVisual(d, screen);
    shell.depth = DefaultDepth(d, screen);
    if (!has_32bit_pixmap_format(d, shell.depth))
        throw Failure("the display has no 32-bit pixel format at depth " +
                      std::to_string(shell.depth));
    // Other masks than the usual 8 bits a channel get each word converted as it is copied.
    shell.format = pixel_format_for(describe_visual(*shell.visual, shell.depth));
}

void intern_atoms(Shell& shell) {
    // Xlib takes the names as char**, but only reads them.
    auto** names = const_cast<char**>(atom_names.data());
    if (!XInternAtoms(shell.display.get(), names, atom_count, False, shell.atoms.data()))
        throw Failure("cannot intern the window's atoms");
}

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

void create_image(Shell& shell, unsigned long width, unsigned long height) {
    if (!make_image(shell, width, height)) throw Failure("cannot create the window's image");
}

// Present where the server offers it and takes the first requests; else, silently, the
// pictures are put into the window.
void choose_presentation(Shell& shell) {
    if (present_use == PresentUse::never) return;
    shell.present =
        create_present_target(shell.display.get(), shell.window, shell.visual, shell.depth,
                              shared_memory_use == SharedMemoryUse::when_offered);
    if (shell.present) shell.present->asks_amiss = present_use == PresentUse::refused;
    XSync(shell.display.get(), False);
    if (present_refused()) shell.present.reset();
}

void map_window(Shell& shell) {
    XMapRaised(shell.display.get(), shell.window);
    XFlush(shell.display.get());
}

} // namespace

ShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                     std::span<const WindowIcon> icons, bool& close_request) {
    ShellPtr shell(new Shell);
    shell->close_request = &close_request;
    connect_display(*shell);
    check_visual(*shell);
    intern_atoms(*shell);
    create_window(*shell, width, height);
    set_name_and_size_hints(*shell, title, width, height);
    set_desktop_properties(*shell, title, icons);
    create_icon_pixmap(*shell, icons);
    set_wm_hints(*shell);
    set_protocols(*shell);
    load_cursors(*shell);
    choose_presentation(*shell);
    create_image(*shell, width, height);
    map_window(*shell);
    return shell;
}

WindowSize window_size(const Shell& shell) {
    return shell.size;
}

bool is_key_held(const Shell& shell, unsigned long keysym) {
    return key_held(shell.keys, keysym);
}

namespace {

void set_key(Shell& shell, XKeyEvent& event, bool held) {
    ::set_key(shell.keys, XLookupKeysym(&event, 0), held);
}

void resize_image(Shell& shell, const XConfigureEvent& event) {
    const auto width = static_cast<unsigned long>(event.width);
    const auto height = static_cast<unsigned long>(event.height);
    if (width == shell.size.width && height == shell.size.height) return; // a move
    if (!make_image(shell, width, height)) throw Failure("cannot rebuild the window's image");
}

// Whether the server has read the current segment; a completion from a segment since replaced
// is not ours to wait for.
bool completes_put(const Shell& shell, const XEvent& event) {
    const auto* shared = std::get_if<SharedImagePtr>(&shell.image);
    return shared && is_completion_of(**shared, event);
}

// The window manager's close request: a WM_PROTOCOLS message naming WM_DELETE_WINDOW. Other
// messages may carry that atom too, and are not one.
bool is_close_request(const Shell& shell, const XClientMessageEvent& message) {
    return message.message_type == shell.atoms[wm_protocols] && message.format == 32 &&
           static_cast<Atom>(message.data.l[0]) == shell.atoms[wm_delete_window];
}

// The window manager's state for the window: iconic in WM_STATE.
void read_wm_state(Shell& shell) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const Atom name = shell.atoms[wm_state];
    shell.iconic = false;
    if (XGetWindowProperty(shell.display.get(), shell.window, name, 0, 1, False, name, &type,
                           &format, &count, &left, &data) == Success &&
        data && format == 32 && count == 1)
        shell.iconic = reinterpret_cast<const long*>(data)[0] == IconicState;
    if (data) XFree(data);
}

// The desktop's state for the window: hidden (minimized) in _NET_WM_STATE.
void read_net_wm_state(Shell& shell) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    shell.hidden = false;
    if (XGetWindowProperty(shell.display.get(), shell.window, shell.atoms[net_wm_state], 0, 64,
                           False, XA_ATOM, &type, &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* states = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            shell.hidden |= static_cast<Atom>(states[i]) == shell.atoms[net_wm_state_hidden];
    }
    if (data) XFree(data);
}

// What an event was, where a wait needs to know.
enum class Handled { other, key, close_request };

Handled handle_event(Shell& shell, XEvent& event) {
    // No event has type 0, the completion type before a segment is attached.
    if (event.type == shell.completion_type) {
        if (completes_put(shell, event)) shell.put_pending = false;
        return Handled::other;
    }
    if (shell.present && take_present_event(*shell.present, event)) return Handled::other;
    if (event.type == GenericEvent || event.xany.window != shell.window) return Handled::other;
    switch (event.type) {
    case KeyPress:
        set_key(shell, event.xkey, true);
        return Handled::key;
    case KeyRelease:
        set_key(shell, event.xkey, false);
        return Handled::key;
    case ConfigureNotify:
        // Only the server's own say what size the window is: another client may send any
        // (window managers send their own to say where it lies, with the size it has).
        if (!event.xconfigure.send_event) resize_image(shell, event.xconfigure);
        break;
    case ClientMessage:
        if (is_close_request(shell, event.xclient)) {
            *shell.close_request = true;
            return Handled::close_request;
        }
        break;
    case MapNotify:
        shell.mapped = true;
        break;
    case UnmapNotify:
        shell.mapped = false;
        break;
    case DestroyNotify:
        shell.destroyed = true;
        // Nothing is reported of a window that is gone, its presentations' completions too.
        if (shell.present) shell.present->pending = false;
        break;
    case VisibilityNotify:
        shell.obscured = event.xvisibility.state == VisibilityFullyObscured;
        break;
    case Expose:
        shell.obscured = false; // some of it is on the screen
        // What was drawn there is lost: the next presentation updates the whole window.
        if (shell.present) shell.present->whole = true;
        break;
    case PropertyNotify:
        if (event.xproperty.atom == shell.atoms[wm_state]) read_wm_state(shell);
        if (event.xproperty.atom == shell.atoms[net_wm_state]) read_net_wm_state(shell);
        break;
    default:
        break; // buttons and the rest: nothing the program reads
    }
    return Handled::other;
}

// Handles exactly the events queued now; a close request ends this round early.
void handle_events(Shell& shell) {
    Display* d = shell.display.get();
    for (int pending = XPending(d); pending > 0; --pending) {
        XEvent event;
        XNextEvent(d, &event);
        if (handle_event(shell, event) == Handled::close_request) return;
    }
}

// An exposure means the window lost what was drawn there, so the next presentation copies
// the whole picture: exposures that came since the last round are taken now, while every
// other event keeps its turn after the presentation.
void take_exposures(Shell& shell) {
    XEvent event;
    while (XCheckTypedWindowEvent(shell.display.get(), shell.window, Expose, &event))
        handle_event(shell, event);
}

// A destroyed window never can, but waiting for it would wait for ever: the program goes on
// to its next request on the window, whose error ends it.
bool can_be_seen(const Shell& shell) {
    return shell.destroyed || (shell.mapped && !shell.iconic && !shell.hidden && !shell.obscured);
}

// Whether a picture may go to the server now: the window can be seen and, through Present,
// the last picture has been shown and a pixmap is free.
bool may_present(const Shell& shell) {
    if (!can_be_seen(shell)) return false;
    return !shell.present || (!shell.present->pending && idle_slot(*shell.present));
}

// Blocks on the connection, handling every event, until a picture may go to the server.
// False when the picture at hand is not to be shown: a key event came (the caller sees the
// key before it paints again), or the window could not be seen meanwhile (the picture is of
// that time). A lost connection ends the program here as anywhere, through Xlib's handler.
bool wait_until_presentable(Shell& shell) {
    bool was_unseen = false;
    while (!may_present(shell)) {
        was_unseen |= !can_be_seen(shell);
        if (was_unseen && shell.present) shell.present->whole = true;
        XEvent event;
        XNextEvent(shell.display.get(), &event);
        if (handle_event(shell, event) == Handled::key) return false;
    }
    return !was_unseen;
}

// Blocks until the server has read the segment, leaving every other event queued, in order,
// for the dispatch after this presentation.
void wait_for_completion(Shell& shell) {
    XEvent event;
    const auto completes = [](Display*, XEvent* e, XPointer s) -> Bool {
        return completes_put(*reinterpret_cast<const Shell*>(s), *e) ? True : False;
    };
    XIfEvent(shell.display.get(), &event, completes, reinterpret_cast<XPointer>(&shell));
    shell.put_pending = false;
}

// Blocks until the server reports the last presentation shown, leaving other events queued,
// as the wait for a segment's completion does: the next picture is painted only then. The
// window destroyed by another client ends the wait too, since no completion follows.
void wait_for_presentation(Shell& shell) {
    const auto completes = [](Display*, XEvent* e, XPointer s) -> Bool {
        const auto& shell = *reinterpret_cast<const Shell*>(s);
        return is_completion(*shell.present, *e) ||
               (e->type == DestroyNotify && e->xdestroywindow.window == shell.window);
    };
    while (shell.present->pending) {
        XEvent event;
        XIfEvent(shell.display.get(), &event, completes, reinterpret_cast<XPointer>(&shell));
        handle_event(shell, event);
    }
}

// The window's image put into `drawable` (the window, or a pixmap to present).
void put_image(Shell& shell, Drawable drawable) {
    Display* d = shell.display.get();
    const auto w = static_cast<unsigned>(shell.size.width);
    const auto h = static_cast<unsigned>(shell.size.height);
    GC gc = DefaultGC(d, DefaultScreen(d));
    if (auto* shared = std::get_if<SharedImagePtr>(&shell.image)) {
        // The server says when it has read the segment; until then it is not written again.
        XShmPutImage(d, drawable, gc, (*shared)->image, 0, 0, 0, 0, w, h, True);
        shell.put_pending = true;
    } else {
        XPutImage(d, drawable, gc, std::get<ImagePtr>(shell.image).get(), 0, 0, 0, 0, w, h);
    }
}

// The picture shown at the next refresh, whole: written into an idle pixmap's segment, or
// into the window's image and put into the pixmap. Should the server refuse, Present is left
// for the rest of the run and this picture is put into the window.
void present_picture(Shell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                     std::size_t height) {
    PresentSlot& slot = *idle_slot(*shell.present);
    std::optional<PixelBox> update = PixelBox{0, 0, static_cast<std::size_t>(shell.size.width),
                                              static_cast<std::size_t>(shell.size.height)};
    if (slot.shared) {
        update = fill_shared_slot(*shell.present, slot, shell.format, pixels, width, height);
    } else {
        if (shell.put_pending) wait_for_completion(shell);
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, slot.pixmap);
    }
    present_slot(*shell.present, slot, update);
    // Any refusal has been reported once the server has answered.
    XSync(shell.display.get(), False);
    if (present_refused()) {
        shell.present.reset();
        if (!make_image(shell, shell.size.width, shell.size.height))
            throw Failure("cannot rebuild the window's image");
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, shell.window);
        return;
    }
    wait_for_presentation(shell);
}

} // namespace

void show_pixels(Shell& shell, Pacing& pacing, std::span<const std::uint32_t> pixels,
                 std::size_t width, std::size_t height) {
    if (shell.present) take_exposures(shell);
    if (!wait_until_presentable(shell)) return;
    pace(pacing);
    if (shell.present) {
        present_picture(shell, pixels, width, height);
    } else {
        if (shell.put_pending) wait_for_completion(shell);
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, shell.window);
    }
    XFlush(shell.display.get());
    handle_events(shell);
}

unsigned long window_xid(const Shell& shell) {
    return shell.window;
}
void sync_window(Shell& shell) {
    XSync(shell.display.get(), False);
}

bool presents_through_shared_memory(const Shell& shell) {
    return (shell.present && shares_memory(*shell.present)) ||
           std::holds_alternative<SharedImagePtr>(shell.image);
}
bool presents_at_refresh(const Shell& shell) {
    return shell.present != nullptr;
}

} // namespace x11

void set_shared_memory_use(SharedMemoryUse use) {
    x11::shared_memory_use = use;
}
void set_present_use(PresentUse use) {
    x11::present_use = use;
}
