// Takes KWin's picture of its active window, for the tests:
//
//   kwin_screenshot OUT    asks KWin's ScreenShot2 interface (on the session bus) for the
//                          active window at the output's own resolution, without its
//                          decoration or the cursor; writes the pixels KWin sends to OUT and
//                          prints "WIDTH HEIGHT STRIDE FORMAT" (a QImage format number)
//
// Fails, with one line, when KWin refuses or sends nothing.
#include <cerrno>
#include <cstdio>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

namespace {

// A value of KWin's answer, 0 when it is not there.
guint32 field(GVariant* results, const char* name) {
    guint32 value = 0;
    g_variant_lookup(results, name, "u", &value);
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kwin_screenshot OUT\n", stderr);
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "kwin_screenshot: no session bus: %s\n", error->message);
        return 1;
    }
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("kwin_screenshot: pipe");
        return 1;
    }
    // The list takes the write end: once KWin has the message, only KWin holds it, and the
    // pipe ends when KWin has written the picture.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&ends[1], 1);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&options, "{sv}", "include-decoration", g_variant_new_boolean(FALSE));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
        "CaptureActiveWindow", g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
    g_object_unref(fds);
    if (!reply) {
        std::fprintf(stderr, "kwin_screenshot: KWin refused: %s\n", error->message);
        return 1;
    }
    GVariant* results = g_variant_get_child_value(reply, 0);
    FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror("kwin_screenshot: OUT");
        return 1;
    }
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(ends[0], chunk, sizeof chunk);
        if (n > 0) {
            std::fwrite(chunk, 1, static_cast<std::size_t>(n), out);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (std::fclose(out) != 0) {
        std::perror("kwin_screenshot: OUT");
        return 1;
    }
    std::printf("%u %u %u %u\n", field(results, "width"), field(results, "height"),
                field(results, "stride"), field(results, "format"));
    g_variant_unref(results);
    g_variant_unref(reply);
    g_object_unref(bus);
    return 0;
}
