#include "window/x11/display.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/failure.h"

namespace x11 {

namespace {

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

VisualDescription describe_visual(const Visual& visual, int depth) {
    return {static_cast<VisualClass>(visual.c_class), depth, visual.red_mask, visual.green_mask,
            visual.blue_mask};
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

} // namespace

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

} // namespace x11
