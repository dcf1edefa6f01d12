// Drives a headless mutter for the tests, through its interfaces on the session bus:
//
//   mutter_remote CONTROL   opens a remote desktop session with a screen cast of the primary
//                           monitor linked to it (the cursor left out), taps Shift and moves
//                           the pointer to the monitor's corner, so that mutter makes its
//                           virtual keyboard and pointer before any client needs them, and
//                           prints "node N" once PipeWire carries the cast as node N. Then it
//                           reads commands from CONTROL (a FIFO), one a line, until it is
//                           ended, and prints "ok" once mutter has taken each:
//                             key KEYSYM 1|0   an X keysym, in hex (ff1b: Escape), pressed
//                                              or released
//                             move X Y         the pointer to (X, Y) of the monitor, in pixels
//                             button CODE 1|0  a Linux button code (272: the left) pressed or
//                                              released
//   mutter_remote --scale S gives the primary monitor scale S (one it supports), until
//                           mutter ends. Remote desktop sessions end with the change.
//
// Fails, with one line, when mutter refuses or the cast does not start within 10 s.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <string>

namespace {

constexpr const char* remote_desktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* screen_cast = "org.gnome.Mutter.ScreenCast";

[[noreturn]] void fail(const char* what, GError* error) {
    std::fprintf(stderr, "mutter_remote: %s: %s\n", what, error ? error->message : "no answer");
    std::exit(1);
}

GVariant* call(GDBusConnection* bus, const char* service, const char* path, const char* interface,
               const char* method, GVariant* arguments, const char* reply_type = nullptr) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, service, path, interface, method, arguments,
                                                  reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) fail(method, error);
    return reply;
}

std::string object_path_of(GVariant* reply) {
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string copy = path;
    g_variant_unref(reply);
    return copy;
}

std::string session_id(GDBusConnection* bus, const std::string& session) {
    GVariant* reply =
        call(bus, remote_desktop, session.c_str(), "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.gnome.Mutter.RemoteDesktop.Session", "SessionId"), "(v)");
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string id = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return id;
}

void stream_added(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant* parameters, gpointer data) {
    g_variant_get(parameters, "(u)", static_cast<guint32*>(data));
}

gboolean give_up(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

constexpr const char* session_interface = "org.gnome.Mutter.RemoteDesktop.Session";

void key(GDBusConnection* bus, const std::string& session, guint32 keysym, bool down) {
    g_variant_unref(call(bus, remote_desktop, session.c_str(), session_interface,
                         "NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, down)));
}

void move(GDBusConnection* bus, const std::string& session, const std::string& stream, double x,
          double y) {
    g_variant_unref(call(bus, remote_desktop, session.c_str(), session_interface,
                         "NotifyPointerMotionAbsolute",
                         g_variant_new("(sdd)", stream.c_str(), x, y)));
}

// The primary monitor at `scale`, in its current mode, applied until mutter ends.
void apply_scale(GDBusConnection* bus, double scale) {
    constexpr const char* config = "org.gnome.Mutter.DisplayConfig";
    constexpr const char* path = "/org/gnome/Mutter/DisplayConfig";
    GVariant* state = call(bus, config, path, config, "GetCurrentState", nullptr,
                           "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})");
    guint32 serial = 0;
    GVariant* monitors = nullptr;
    g_variant_get(state, "(u@a((ssss)a(siiddada{sv})a{sv})@a(iiduba(ssss)a{sv})@a{sv})", &serial,
                  &monitors, nullptr, nullptr);
    if (g_variant_n_children(monitors) == 0) fail("GetCurrentState", nullptr);
    GVariant* monitor = g_variant_get_child_value(monitors, 0);
    const gchar* connector = nullptr;
    GVariant* modes = nullptr;
    g_variant_get(monitor, "((&s&s&s&s)@a(siiddada{sv})@a{sv})", &connector, nullptr, nullptr,
                  nullptr, &modes, nullptr);
    std::string current;
    for (gsize i = 0; i < g_variant_n_children(modes); ++i) {
        GVariant* mode = g_variant_get_child_value(modes, i);
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        g_variant_get(mode, "(&siiddad@a{sv})", &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                      &properties);
        gboolean is_current = FALSE;
        if (g_variant_lookup(properties, "is-current", "b", &is_current) && is_current)
            current = id;
        g_variant_unref(properties);
        g_variant_unref(mode);
    }
    if (current.empty()) fail("GetCurrentState: no current mode", nullptr);

    constexpr guint32 temporary = 1; // applied, not stored
    GVariantBuilder logical;
    g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
    g_variant_builder_open(&logical, G_VARIANT_TYPE("(iiduba(ssa{sv}))"));
    g_variant_builder_add(&logical, "i", 0);
    g_variant_builder_add(&logical, "i", 0);
    g_variant_builder_add(&logical, "d", scale);
    g_variant_builder_add(&logical, "u", 0u);
    g_variant_builder_add(&logical, "b", TRUE);
    g_variant_builder_open(&logical, G_VARIANT_TYPE("a(ssa{sv})"));
    g_variant_builder_add(&logical, "(ss@a{sv})", connector, current.c_str(),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
    g_variant_builder_close(&logical);
    g_variant_builder_close(&logical);
    g_variant_unref(call(bus, config, path, config, "ApplyMonitorsConfig",
                         g_variant_new("(uua(iiduba(ssa{sv}))@a{sv})", serial, temporary, &logical,
                                       g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0))));
    g_variant_unref(modes);
    g_variant_unref(monitor);
    g_variant_unref(monitors);
    g_variant_unref(state);
}

bool has_owner(GDBusConnection* bus, const char* name) {
    GVariant* reply =
        call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "NameHasOwner", g_variant_new("(s)", name), "(b)");
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

void name_owner_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant*, gpointer data) {
    *static_cast<bool*>(data) = true;
}

// mutter takes its names on the bus some time after its Wayland socket is there: asked again
// each time a name changes owner, for 10 s at most.
void wait_for_mutter(GDBusConnection* bus) {
    const char* names[] = {"org.gnome.Mutter.DisplayConfig", remote_desktop, screen_cast};
    bool changed = false;
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
        "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, name_owner_changed, &changed,
        nullptr);
    bool late = false;
    const guint deadline = g_timeout_add_seconds(10, give_up, &late);
    const auto all_owned = [&] {
        for (const char* name : names)
            if (!has_owner(bus, name)) return false;
        return true;
    };
    // Subscribed before asking, so that no change between the question and the wait is missed.
    while (!all_owned()) {
        changed = false;
        while (!changed && !late) g_main_context_iteration(nullptr, TRUE);
        if (late) fail("mutter took no names on the bus within 10 s", nullptr);
    }
    g_source_remove(deadline);
    g_dbus_connection_signal_unsubscribe(bus, subscription);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[1], "--scale") == 0)) {
        std::fputs("usage: mutter_remote CONTROL | mutter_remote --scale S\n", stderr);
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) fail("no session bus", error);
    wait_for_mutter(bus);
    if (argc == 3) {
        apply_scale(bus, std::strtod(argv[2], nullptr));
        return 0;
    }
    // Opened for writing too, so that the commands' end is this process's own.
    FILE* control = std::fopen(argv[1], "r+");
    if (!control) {
        std::perror("mutter_remote: CONTROL");
        return 1;
    }

    const std::string session =
        object_path_of(call(bus, remote_desktop, "/org/gnome/Mutter/RemoteDesktop", remote_desktop,
                            "CreateSession", nullptr, "(o)"));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "remote-desktop-session-id",
                          g_variant_new_string(session_id(bus, session).c_str()));
    const std::string cast =
        object_path_of(call(bus, screen_cast, "/org/gnome/Mutter/ScreenCast", screen_cast,
                            "CreateSession", g_variant_new("(a{sv})", &properties), "(o)"));
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "cursor-mode", g_variant_new_uint32(0)); // hidden
    const std::string stream =
        object_path_of(call(bus, screen_cast, cast.c_str(), "org.gnome.Mutter.ScreenCast.Session",
                            "RecordMonitor", g_variant_new("(sa{sv})", "", &options), "(o)"));

    guint32 node = 0;
    g_dbus_connection_signal_subscribe(bus, screen_cast, "org.gnome.Mutter.ScreenCast.Stream",
                                       "PipeWireStreamAdded", stream.c_str(), nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, stream_added, &node, nullptr);
    g_variant_unref(
        call(bus, remote_desktop, session.c_str(), session_interface, "Start", nullptr));
    bool late = false;
    g_timeout_add_seconds(10, give_up, &late);
    while (node == 0 && !late) g_main_context_iteration(nullptr, TRUE);
    if (node == 0) fail("the screen cast did not start", nullptr);

    constexpr guint32 shift = 0xffe1; // XK_Shift_L
    key(bus, session, shift, true);
    key(bus, session, shift, false);
    move(bus, session, stream, 0, 0);
    std::printf("node %u\n", node);
    std::fflush(stdout);

    char line[256];
    while (std::fgets(line, sizeof line, control)) {
        unsigned code = 0, down = 0;
        double x = 0, y = 0;
        if (std::sscanf(line, "key %x %u", &code, &down) == 2) {
            key(bus, session, code, down != 0);
        } else if (std::sscanf(line, "move %lf %lf", &x, &y) == 2) {
            move(bus, session, stream, x, y);
        } else if (std::sscanf(line, "button %u %u", &code, &down) == 2) {
            g_variant_unref(call(bus, remote_desktop, session.c_str(), session_interface,
                                 "NotifyPointerButton",
                                 g_variant_new("(ib)", static_cast<gint32>(code), down != 0)));
        } else {
            std::fprintf(stderr, "mutter_remote: unknown command: %s", line);
            return 1;
        }
        std::puts("ok");
        std::fflush(stdout);
    }
    return 0;
}
