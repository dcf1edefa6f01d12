#pragma once
// What a window tells desktops beyond its title and size, read back as a window manager, a
// dock or xprop reads it: the focus and state hints, the process and host behind it, its
// names in UTF-8 and its icons, whose pixels must be those of the icon files the build
// installs (TESSALINE_ICON_DIR/SIZExSIZE/apps/tessaline.png).
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "tests/support/pixels.h"
#include "tests/support/png_reader.h"
#include "tests/support/xclient.h"

// A property's items (format-32 ones arrive as longs, whatever their width) and its type.
struct PropertyItems {
    Atom type = 0;
    int format = 0;
    std::vector<long> longs; // format 32
    std::string bytes;       // format 8
};

inline PropertyItems read_property(Display* d, ::Window w, const char* name) {
    PropertyItems items;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, LONG_MAX / 4, False,
                           AnyPropertyType, &items.type, &items.format, &count, &after,
                           &data) != Success)
        return items;
    if (items.format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        items.longs.assign(longs, longs + count);
    } else if (items.format == 8) {
        items.bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return items;
}

// The icon file of that size, as premultiplied words (all of them opaque).
inline CanvasPtr installed_icon(long size) {
    const std::string edge = std::to_string(size);
    return read_png(std::string(TESSALINE_ICON_DIR) + "/" + edge + "x" + edge +
                    "/apps/tessaline.png");
}

// The first pixel where a picture differs from the icon file of its size, or success.
template <typename Pixel> testing::AssertionResult is_installed_icon(long size, Pixel pixel_of) {
    const CanvasPtr file = installed_icon(size);
    if (canvas_width(*file) != size || canvas_height(*file) != size)
        return testing::AssertionFailure() << "the " << size << " px icon file has another size";
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (pixel_of(x, y) != pixel_at(*file, x, y))
                return testing::AssertionFailure()
                       << size << " px: pixel (" << x << ", " << y << ") is "
                       << hex_word(pixel_of(x, y)) << ", the file holds "
                       << hex_word(pixel_at(*file, x, y));
    return testing::AssertionSuccess();
}

// A TrueColor pixel as the opaque word of its colour, each channel brought to 8 bits.
inline std::uint32_t word_of_pixel(unsigned long pixel, const Visual& visual) {
    std::uint32_t word = 0xFF; // opaque
    for (const unsigned long mask : {visual.red_mask, visual.green_mask, visual.blue_mask})
        word = word << 8 | static_cast<std::uint32_t>(channel_8bit(pixel, mask));
    return word;
}

// Every property the window sets for desktops, with the values it must have.
inline void expect_desktop_properties(Display* d, ::Window w, pid_t pid) {
    XWMHints* hints = XGetWMHints(d, w);
    ASSERT_NE(hints, nullptr) << "no WM_HINTS";
    EXPECT_TRUE(hints->flags & InputHint);
    EXPECT_TRUE(hints->input);
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(hints->initial_state, NormalState);
    // A DirectColor screen gets no icon pixmap: window managers would show it through the
    // default colour map, which holds little but black and white.
    const int screen = DefaultScreen(d);
    const Visual* visual = DefaultVisual(d, screen);
    const bool true_colour = visual->c_class == TrueColor;
    EXPECT_EQ((hints->flags & IconPixmapHint) != 0, true_colour);
    const Pixmap icon_pixmap = hints->flags & IconPixmapHint ? hints->icon_pixmap : 0;
    XFree(hints);

    const PropertyItems pid_items = read_property(d, w, "_NET_WM_PID");
    EXPECT_EQ(pid_items.type, XA_CARDINAL);
    EXPECT_EQ(pid_items.longs, std::vector<long>{pid});

    char host[HOST_NAME_MAX + 1] = "";
    ASSERT_EQ(gethostname(host, HOST_NAME_MAX), 0);
    const PropertyItems machine = read_property(d, w, "WM_CLIENT_MACHINE");
    EXPECT_EQ(machine.type, XA_STRING);
    EXPECT_EQ(machine.bytes, host);

    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const PropertyItems text = read_property(d, w, name);
        EXPECT_EQ(text.type, XInternAtom(d, "UTF8_STRING", False)) << name;
        EXPECT_EQ(text.format, 8) << name;
        EXPECT_EQ(text.bytes, "Tessaline") << name;
    }

    // _NET_WM_ICON: width, height and the pixels, one picture after another.
    const PropertyItems icon = read_property(d, w, "_NET_WM_ICON");
    EXPECT_EQ(icon.type, XA_CARDINAL);
    std::set<long> sizes;
    for (std::size_t at = 0; at + 2 <= icon.longs.size();) {
        const long width = icon.longs[at], height = icon.longs[at + 1];
        ASSERT_EQ(width, height) << "a picture that is not square";
        ASSERT_LE(at + 2 + static_cast<std::size_t>(width * height), icon.longs.size());
        const long* pixels = icon.longs.data() + at + 2;
        EXPECT_TRUE(is_installed_icon(width, [&](int x, int y) {
            return static_cast<std::uint32_t>(pixels[y * width + x]);
        }));
        sizes.insert(width);
        at += 2 + static_cast<std::size_t>(width * height);
    }
    for (const long size : {16, 32, 48, 64}) EXPECT_TRUE(sizes.count(size)) << size << " px";

    // WM_HINTS' pixmap: the 48-pixel icon at the screen's depth, in its true colour.
    if (!icon_pixmap) return;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(d, icon_pixmap, &root, &x, &y, &width, &height, &border, &depth));
    ASSERT_EQ(width, 48u);
    ASSERT_EQ(height, 48u);
    ASSERT_EQ(depth, static_cast<unsigned>(DefaultDepth(d, screen)));
    XImage* image = XGetImage(d, icon_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(is_installed_icon(
        48, [&](int px, int py) { return word_of_pixel(XGetPixel(image, px, py), *visual); }));
    XDestroyImage(image);
}
