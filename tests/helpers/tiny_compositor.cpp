// A tiny Wayland compositor for the Wayland shell's tests: it offers wl_compositor, wl_shm,
// xdg_wm_base and xdg-decoration, accepts every request, and gives each new surface role
// its first configure (unless told not to). What it does when a picture is committed is the test's
// choice:
//
//   tiny_compositor SOCKET serve   frame callbacks done and buffers released at each commit
//   tiny_compositor SOCKET hold    neither: the client waits for its frame callback
//   tiny_compositor SOCKET error   a protocol error on the surface at the first picture
//
// It listens on SOCKET in XDG_RUNTIME_DIR and runs until it is killed. It reports on one
// channel, its record (below), which tests read through their launcher
// (tests/support/tiny_compositor_launcher.h).
//
// It pings each client's xdg_wm_base when the client binds it, and again at the tenth commit
// asking for a frame callback after each pong. A client that goes on committing with a ping
// unanswered, three such commits or a second after it went out, does not answer pings: the
// compositor ends it with xdg_wm_base's error, as compositors that offer to end a hung
// program would, and records "unanswered ping SERIAL".
//
// When TINY_COMPOSITOR_RECORD names a file, "ready" is written there once it listens, then
// each commit as a line:
//
//   commit buffer=WxH|none scale=S damage=X,Y,W,H;... frame=0|1 time=SECONDS
//
// (damage_buffer's boxes; time on the monotonic clock), and each picture ("picture WxH scale
// S viewport WxH", "viewport none" when unset), each ping and pong, each global a client
// binds ("bound INTERFACE VERSION"), each keyboard a client takes ("keyboard") and each
// configure it acknowledges ("ack SERIAL"). When
// TINY_COMPOSITOR_CONTROL names a FIFO, it reads commands from it, one a line, and writes "done
// COMMAND" to the record once each is carried out:
//
//   hold frames       serve: frame callbacks kept back from now on
//   send frames       serve: the callbacks kept back are done now, and later ones at once
//   release previous  serve: a buffer released when the next one is committed, not at once
//   keep buffers      serve: no buffer released from now on, though frame callbacks come
//   seat              a seat with a keyboard (a US keymap) offered from now on
//   key CODE down|up  a key event (an evdev code) to every keyboard of that seat
//   key CODE tap      a press and its release, sent together
//   output SCALE      a new output of that scale; the surface moves to it once it is bound
//   close             the close request (xdg_toplevel.close) to every toplevel
//   configure storm N  N configures in a row to every toplevel ("last configure SERIAL")
//
// Options after the mode change what it offers, for the shell's scaling and fallbacks:
//
//   leave-out=NAME          offers no xdg_wm_base, no wl_shm, a wl_shm without xrgb8888, or
//                           (with no-decorations) no wl_subcompositor
//   compositor-version=N    offers wl_compositor at version N (4 otherwise)
//   fractional=N[,M]        offers wp_viewporter and wp_fractional_scale_manager_v1, prefers
//                           the scale N/120, and M/120 once the second picture is in
//   late-seat               announces a wl_seat with a keyboard only at the first picture
//   newest                  offers wl_compositor, xdg_wm_base, a wl_seat with a keyboard and
//                           a wl_output at the newest versions this build knows
//   twice                   announces a second wl_compositor (at version 3), xdg_wm_base and
//                           wl_seat after the first ones
//   no-decorations          offers no xdg-decoration but a wl_subcompositor, so that the
//                           client decorates its window itself (libdecor)
//   no-configure            never sends a surface role its first configure
//   output-name             offers an output, and sends wl_output.name to each client that
//                           binds it, whatever the version bound
//   keymap=KIND             the seat's keymap is oversized (its stated size runs pages past
//                           its file), garbage (random bytes) or truncated (its first half)
//   refuse=INTERFACE        answers the making of an object of that interface with a
//                           protocol error on it
//   dump=FILE               writes each picture's pixels to FILE (replaced whole), row by row
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

extern "C" {
// Defined by the protocol code the build generates for the program.
extern const wl_interface xdg_wm_base_interface;
extern const wl_interface zxdg_decoration_manager_v1_interface;
extern const wl_interface wp_viewporter_interface;
extern const wl_interface wp_fractional_scale_manager_v1_interface;
}

namespace {

enum class Mode { serve, hold, error };

struct Box {
    std::int32_t x, y, width, height;
};

struct Server;

// A client's xdg_wm_base and its last ping.
struct WmBase {
    wl_resource* resource = nullptr;
    std::uint32_t ping = 0; // the serial of the ping not yet answered; 0 when none is
    double sent = 0;        // when the last ping went out, in monotonic seconds
    int commits = 0;        // the client's commits since it went out, or since its pong
};

struct TestOutput {
    Server* server = nullptr;
    wl_global* global = nullptr;
    std::int32_t scale = 1;
    std::vector<wl_resource*> resources; // one for each client that bound it
};

// What the tests ask for and read back beside the mode: recording, control, seat, outputs.
struct Extras {
    std::FILE* record = nullptr;
    std::string control_text; // read from the control FIFO, not yet a whole line
    bool hold_frames = false;
    bool release_previous = false;
    bool keep_buffers = false;
    wl_resource* shown = nullptr; // under release_previous, the buffer committed last
    wl_listener shown_destroyed{};
    std::int32_t buffer_scale = 1;
    std::vector<Box> damage; // since the last commit
    bool frame_requested = false;
    int keymap_fd = -1;
    std::uint32_t keymap_size = 0;
    std::vector<wl_resource*> seats; // of the seat offered on command
    std::vector<wl_resource*> keyboards;
    bool keyboards_entered = false;
    std::vector<wl_resource*> surfaces;
    std::vector<wl_resource*> toplevels;
    std::vector<wl_resource*> desktop_surfaces; // the xdg_surface of each toplevel, in turn
    std::vector<WmBase> wm_bases;
    std::vector<std::unique_ptr<TestOutput>> outputs;
    wl_resource* surface_output = nullptr; // the output resource the surface last entered
};

// What the options change: globals left out or added, and what is recorded.
struct Offer {
    std::string leave_out; // "xdg_wm_base", "wl_shm", "xrgb8888" or nothing
    int compositor_version = 4;
    std::optional<std::uint32_t> fractional; // the preferred scale, in 120ths
    std::optional<std::uint32_t> rescale;    // the one preferred from the third picture
    bool late_seat = false;
    bool newest = false;
    bool twice = false;
    bool no_decorations = false;
    std::string keymap; // what is wrong with the seat's keymap, if anything
    bool output_name = false;
    bool no_configure = false;
    std::string refuse; // the interface whose objects are refused
    std::string dump;   // file of the last picture's pixels
};

// The state the options' requests leave, applied at each commit.
struct Scaling {
    std::int32_t pending_scale = 1, scale = 1;            // wl_surface's buffer scale
    std::int32_t pending_width = -1, pending_height = -1; // the viewport's destination
    std::int32_t width = -1, height = -1;
    std::vector<wl_resource*> fractional_scales;
    int pictures = 0;
};

struct Server {
    wl_display* display = nullptr;
    Mode mode = Mode::serve;
    std::vector<wl_resource*> callbacks; // frame callbacks not yet done
    wl_resource* attached = nullptr;     // the buffer the next commit shows
    std::uint32_t serial = 0;
    Extras extras;
    Offer offer;
    Scaling scaling;
};

int dispatch(const void* data, void* target, std::uint32_t opcode, const wl_message* message,
             wl_argument* args);
void resource_destroyed(wl_resource* resource);

wl_resource* create(Server& server, wl_client* client, const wl_interface* interface, int version,
                    std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, interface, version, id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return nullptr;
    }
    wl_resource_set_dispatcher(resource, dispatch, &server, &server, resource_destroyed);
    return resource;
}

void forget(Server& server, wl_resource* resource) {
    std::erase(server.callbacks, resource);
    std::erase(server.scaling.fractional_scales, resource);
    if (server.attached == resource) server.attached = nullptr;
    std::erase(server.extras.seats, resource);
    std::erase(server.extras.keyboards, resource);
    std::erase(server.extras.surfaces, resource);
    std::erase(server.extras.toplevels, resource);
    std::erase(server.extras.desktop_surfaces, resource);
    std::erase_if(server.extras.wm_bases,
                  [&](const WmBase& base) { return base.resource == resource; });
    for (auto& output : server.extras.outputs) std::erase(output->resources, resource);
    if (server.extras.surface_output == resource) server.extras.surface_output = nullptr;
}

// Also when the client goes, so that nothing is sent to an object no longer there.
void resource_destroyed(wl_resource* resource) {
    forget(*static_cast<Server*>(wl_resource_get_user_data(resource)), resource);
}

double monotonic_seconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void record_line(Server& server, const std::string& line) {
    if (!server.extras.record) return;
    std::fputs((line + "\n").c_str(), server.extras.record);
    std::fflush(server.extras.record);
}

// What the commit carried: its buffer's size, the surface's scale, the damage since the last
// commit, and whether it asked for a frame callback.
void record_commit(Server& server) {
    Extras& extras = server.extras;
    std::string buffer = "none";
    if (wl_shm_buffer* shm = server.attached ? wl_shm_buffer_get(server.attached) : nullptr)
        buffer = std::to_string(wl_shm_buffer_get_width(shm)) + "x" +
                 std::to_string(wl_shm_buffer_get_height(shm));
    std::string damage;
    for (const Box& box : extras.damage)
        damage += (damage.empty() ? "" : ";") + std::to_string(box.x) + "," +
                  std::to_string(box.y) + "," + std::to_string(box.width) + "," +
                  std::to_string(box.height);
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", monotonic_seconds());
    record_line(server, "commit buffer=" + buffer +
                            " scale=" + std::to_string(extras.buffer_scale) + " damage=" + damage +
                            " frame=" + (extras.frame_requested ? "1" : "0") + " time=" + time);
    extras.damage.clear();
    extras.frame_requested = false;
}

void send_frames(Server& server) {
    const std::vector<wl_resource*> callbacks = std::move(server.callbacks);
    server.callbacks.clear();
    for (wl_resource* callback : callbacks) {
        wl_resource_post_event(callback, 0, 0u); // wl_callback.done
        wl_resource_destroy(callback);
    }
}

void shown_buffer_destroyed(wl_listener* listener, void*) {
    Extras* extras = wl_container_of(listener, extras, shown_destroyed);
    extras->shown = nullptr;
}

// serve: the buffer is released at once, or, as compositors that keep showing it do, when
// the next one is committed, or never; frame callbacks are done at once unless held back.
void serve_commit(Server& server) {
    Extras& extras = server.extras;
    if (extras.keep_buffers) {
        // released by none
    } else if (!extras.release_previous) {
        if (server.attached) wl_resource_post_event(server.attached, 0); // wl_buffer.release
    } else if (server.attached && server.attached != extras.shown) {
        if (extras.shown) {
            wl_resource_post_event(extras.shown, 0);
            wl_list_remove(&extras.shown_destroyed.link);
        }
        extras.shown = server.attached;
        extras.shown_destroyed.notify = shown_buffer_destroyed;
        wl_resource_add_destroy_listener(extras.shown, &extras.shown_destroyed);
    }
    if (!extras.hold_frames) send_frames(server);
}

void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
          const wl_interface* interface);

// The picture's pixels, written to a new file that then takes the dump's name, so that a
// reader never sees half a picture.
void dump_pixels(const Server& server, wl_shm_buffer* buffer) {
    const std::string partial = server.offer.dump + ".partial";
    FILE* file = std::fopen(partial.c_str(), "w");
    if (!file) return;
    wl_shm_buffer_begin_access(buffer);
    const auto* data = static_cast<const char*>(wl_shm_buffer_get_data(buffer));
    const std::int32_t stride = wl_shm_buffer_get_stride(buffer);
    const auto row = static_cast<std::size_t>(wl_shm_buffer_get_width(buffer)) * 4;
    for (std::int32_t y = 0; y < wl_shm_buffer_get_height(buffer); ++y)
        std::fwrite(data + static_cast<std::ptrdiff_t>(y) * stride, 1, row, file);
    wl_shm_buffer_end_access(buffer);
    std::fclose(file);
    std::rename(partial.c_str(), server.offer.dump.c_str());
}

void seat_bound(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    bind(client, data, version, id, &wl_seat_interface);
}

// The scaling state a commit applies, the picture it records, and what comes after it.
void scaling_committed(Server& server) {
    Scaling& scaling = server.scaling;
    scaling.scale = scaling.pending_scale;
    scaling.width = scaling.pending_width;
    scaling.height = scaling.pending_height;
    wl_shm_buffer* buffer = server.attached ? wl_shm_buffer_get(server.attached) : nullptr;
    if (!buffer) return;
    ++scaling.pictures;
    const std::string viewport =
        scaling.width < 0 ? "none"
                          : std::to_string(scaling.width) + "x" + std::to_string(scaling.height);
    record_line(server, "picture " + std::to_string(wl_shm_buffer_get_width(buffer)) + "x" +
                            std::to_string(wl_shm_buffer_get_height(buffer)) + " scale " +
                            std::to_string(scaling.scale) + " viewport " + viewport);
    if (!server.offer.dump.empty()) dump_pixels(server, buffer);
    if (scaling.pictures == 1 && server.offer.late_seat)
        wl_global_create(server.display, &wl_seat_interface, 5, &server, seat_bound);
    if (scaling.pictures == 2 && server.offer.rescale)
        for (wl_resource* each : scaling.fractional_scales)
            wl_resource_post_event(each, 0, *server.offer.rescale); // preferred_scale
}

// The options' requests: the scaling objects', the buffer scale, the seat's keyboard.
void scaling_request(Server& server, const std::string& interface, const std::string& request,
                     wl_argument* args, wl_resource* made) {
    Scaling& scaling = server.scaling;
    if (interface == "wl_surface" && request == "set_buffer_scale") {
        scaling.pending_scale = args[0].i;
    } else if (interface == "wp_viewport" && request == "set_destination") {
        scaling.pending_width = args[0].i;
        scaling.pending_height = args[1].i;
    } else if (interface == "wp_fractional_scale_manager_v1" && request == "get_fractional_scale" &&
               made) {
        scaling.fractional_scales.push_back(made);
        wl_resource_post_event(made, 0, *server.offer.fractional); // preferred_scale
    } else if (interface == "wl_seat" && request == "get_keyboard") {
        record_line(server, "keyboard");
    }
    if (made && server.offer.refuse == wl_resource_get_class(made))
        wl_resource_post_error(made, 0, "the test compositor refuses this object");
}

void send_ping(Server& server, WmBase& base) {
    base.ping = ++server.serial;
    base.sent = monotonic_seconds();
    base.commits = 0;
    wl_resource_post_event(base.resource, 0, base.ping); // xdg_wm_base.ping
    record_line(server, "ping " + std::to_string(base.ping));
}

void pong(Server& server, wl_resource* resource, std::uint32_t serial) {
    for (WmBase& base : server.extras.wm_bases)
        if (base.resource == resource && base.ping == serial && serial != 0) {
            base.ping = 0;
            base.commits = 0;
            record_line(server, "pong " + std::to_string(serial));
        }
}

// A client waits for its frame callback, reading its events, before it commits a picture;
// a ping that went out with a callback it waited for is read by its next commit that asks
// for one, and the one sent when it bound xdg_wm_base by the round trips of its set-up.
// Still unanswered three such commits or a second later, it never will be (commits without
// a callback, such as a decoration's, come in runs and count only for the second). True
// when the client was ended.
bool check_pings(Server& server, wl_client* client, bool frame) {
    constexpr std::uint32_t unresponsive = 6; // xdg_wm_base's error
    for (WmBase& base : server.extras.wm_bases) {
        if (wl_resource_get_client(base.resource) != client) continue;
        if (frame) ++base.commits;
        if (base.ping != 0 && (base.commits > 3 || monotonic_seconds() - base.sent > 1.0)) {
            record_line(server, "unanswered ping " + std::to_string(base.ping));
            std::fputs("tiny_compositor: a ping left unanswered\n", stderr);
            wl_resource_post_error(base.resource, unresponsive, "the ping was not answered");
            return true;
        }
        if (base.ping == 0 && base.commits >= 10) send_ping(server, base);
    }
    return false;
}

// A commit with a new buffer is a picture; one without keeps the picture shown.
void committed(Server& server, wl_resource* surface) {
    const bool frame = server.extras.frame_requested;
    record_commit(server);
    if (check_pings(server, wl_resource_get_client(surface), frame)) {
        server.attached = nullptr;
        return;
    }
    switch (server.mode) {
    case Mode::serve:
        serve_commit(server);
        break;
    case Mode::hold:
        break;
    case Mode::error:
        if (server.attached)
            wl_resource_post_error(surface, 0, "the test compositor refuses this picture");
        break;
    }
    server.attached = nullptr;
}

wl_resource* resource_of(const TestOutput& output, const wl_client* client) {
    for (wl_resource* resource : output.resources)
        if (wl_resource_get_client(resource) == client) return resource;
    return nullptr;
}

// The surface moves to the output announced last, once its client has bound it.
void move_surface(Server& server, wl_resource* surface) {
    Extras& extras = server.extras;
    if (extras.outputs.empty()) return;
    wl_resource* output = resource_of(*extras.outputs.back(), wl_resource_get_client(surface));
    if (!output || output == extras.surface_output) return;
    if (extras.surface_output) wl_resource_post_event(surface, 1, extras.surface_output); // leave
    wl_resource_post_event(surface, 0, output);                                           // enter
    extras.surface_output = output;
}

void record_bound(Server& server, const wl_interface& interface, std::uint32_t version) {
    record_line(server, std::string("bound ") + interface.name + " " + std::to_string(version));
}

void bind_output(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto& output = *static_cast<TestOutput*>(data);
    Server& server = *output.server;
    wl_resource* resource =
        create(server, client, &wl_output_interface, static_cast<int>(version), id);
    if (!resource) return;
    record_bound(server, wl_output_interface, version);
    output.resources.push_back(resource);
    // An event newer than the version bound, as a compositor that ignores versions sends it.
    if (server.offer.output_name) wl_resource_post_event(resource, 4, "TINY-1"); // name
    if (version >= 2) {
        wl_resource_post_event(resource, 3, output.scale); // scale
        wl_resource_post_event(resource, 2);               // done
    }
    for (wl_resource* surface : server.extras.surfaces) move_surface(server, surface);
}

void announce_output(Server& server, std::int32_t scale, int version = 3) {
    auto output = std::make_unique<TestOutput>();
    output->server = &server;
    output->scale = scale;
    output->global =
        wl_global_create(server.display, &wl_output_interface, version, output.get(), bind_output);
    server.extras.outputs.push_back(std::move(output));
}

void keyboard_made(Server& server, wl_resource* keyboard) {
    server.extras.keyboards.push_back(keyboard);
    wl_resource_post_event(keyboard, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, server.extras.keymap_fd,
                           server.extras.keymap_size);
}

void send_key(Server& server, std::uint32_t code, bool pressed) {
    Extras& extras = server.extras;
    for (wl_resource* keyboard : extras.keyboards) {
        if (!extras.keyboards_entered) {
            for (wl_resource* surface : extras.surfaces)
                if (wl_resource_get_client(surface) == wl_resource_get_client(keyboard)) {
                    wl_array keys;
                    wl_array_init(&keys);
                    wl_resource_post_event(keyboard, 1, ++server.serial, surface, &keys); // enter
                    wl_array_release(&keys);
                    break;
                }
        }
        wl_resource_post_event(keyboard, 3, ++server.serial, 0u, code,
                               pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                       : WL_KEYBOARD_KEY_STATE_RELEASED); // key
    }
    extras.keyboards_entered = true;
}

// The keymap every keyboard gets: a US layout, in a memfd of its own; or, as `kind` asks, one
// whose stated size runs pages past the file, random bytes, or the layout's first half.
bool create_keymap(Extras& extras, const std::string& kind) {
    const std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    const xkb_rule_names names{
        .rules = nullptr, .model = nullptr, .layout = "us", .variant = nullptr, .options = nullptr};
    const std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
        context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
                : nullptr,
        xkb_keymap_unref);
    const std::unique_ptr<char, void (*)(void*)> text(
        keymap ? xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr,
        std::free);
    if (!text) return false;
    std::string written(text.get(), std::strlen(text.get()) + 1);
    if (kind == "garbage") {
        std::uint32_t noise = 12345;
        for (char& c : written) c = static_cast<char>((noise = noise * 1103515245 + 12345) >> 16);
    } else if (kind == "truncated") {
        written.resize(written.size() / 2);
    }
    extras.keymap_size = static_cast<std::uint32_t>(written.size());
    if (kind == "oversized") extras.keymap_size += 3 * 4096;
    extras.keymap_fd = memfd_create("tiny-compositor-keymap", MFD_CLOEXEC); // for its whole life
    return extras.keymap_fd >= 0 && write(extras.keymap_fd, written.data(), written.size()) ==
                                        static_cast<ssize_t>(written.size());
}

void bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto& server = *static_cast<Server*>(data);
    wl_resource* seat = create(server, client, &wl_seat_interface, static_cast<int>(version), id);
    if (!seat) return;
    record_bound(server, wl_seat_interface, version);
    server.extras.seats.push_back(seat);
    wl_resource_post_event(seat, 0, WL_SEAT_CAPABILITY_KEYBOARD); // capabilities
}

bool offer_seat(Server& server, int version = 5) {
    if (server.extras.keymap_fd < 0 && !create_keymap(server.extras, server.offer.keymap))
        return false;
    return wl_global_create(server.display, &wl_seat_interface, version, &server, bind_seat) !=
           nullptr;
}

// `count` configures in a row to each toplevel, activated and not in turn, as a compositor
// busy with its own state changes may send them.
void configure_storm(Server& server, int count) {
    Extras& extras = server.extras;
    for (std::size_t t = 0; t < extras.toplevels.size(); ++t)
        for (int i = 0; i < count; ++i) {
            wl_array states;
            wl_array_init(&states);
            if (i % 2 == 0)
                *static_cast<std::uint32_t*>(wl_array_add(&states, sizeof(std::uint32_t))) =
                    4;                                                     // activated
            wl_resource_post_event(extras.toplevels[t], 0, 0, 0, &states); // configure
            wl_array_release(&states);
            wl_resource_post_event(extras.desktop_surfaces[t], 0, ++server.serial);
        }
    record_line(server, "last configure " + std::to_string(server.serial));
}

void run_command(Server& server, const std::string& command) {
    Extras& extras = server.extras;
    unsigned code = 0;
    char state[8] = {};
    int scale = 0;
    if (command == "hold frames") {
        extras.hold_frames = true;
    } else if (command == "send frames") {
        extras.hold_frames = false;
        send_frames(server);
    } else if (command == "release previous") {
        extras.release_previous = true;
    } else if (command == "keep buffers") {
        extras.keep_buffers = true;
    } else if (command == "seat") {
        if (!offer_seat(server)) {
            record_line(server, "failed " + command);
            return;
        }
    } else if (std::sscanf(command.c_str(), "key %u %7s", &code, state) == 2 &&
               std::strcmp(state, "tap") == 0) {
        // Both go out in the same write, so a client reads them at once.
        send_key(server, code, true);
        send_key(server, code, false);
    } else if (std::sscanf(command.c_str(), "key %u %7s", &code, state) == 2) {
        send_key(server, code, std::strcmp(state, "down") == 0);
    } else if (std::sscanf(command.c_str(), "output %d", &scale) == 1) {
        announce_output(server, scale);
    } else if (command == "close") {
        for (wl_resource* toplevel : extras.toplevels) wl_resource_post_event(toplevel, 1);
    } else if (std::sscanf(command.c_str(), "configure storm %d", &scale) == 1) {
        configure_storm(server, scale);
    } else {
        record_line(server, "unknown " + command);
        return;
    }
    wl_display_flush_clients(server.display);
    record_line(server, "done " + command);
}

int control_readable(int fd, std::uint32_t, void* data) {
    auto& server = *static_cast<Server*>(data);
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return 0;
    std::string& text = server.extras.control_text;
    text.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = text.find('\n')) != std::string::npos;) {
        const std::string command = text.substr(0, end);
        text.erase(0, end + 1);
        run_command(server, command);
    }
    return 0;
}

// The record and the control FIFO. False when one of them cannot be had.
bool add_extras(Server& server) {
    Extras& extras = server.extras;
    if (const char* path = std::getenv("TINY_COMPOSITOR_RECORD")) {
        extras.record = std::fopen(path, "w");
        if (!extras.record) return false;
    }
    if (const char* path = std::getenv("TINY_COMPOSITOR_CONTROL")) {
        const int control = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Held open for writing too, so that a test closing its end is no end of the input.
        if (control < 0 || open(path, O_WRONLY | O_CLOEXEC) < 0) return false;
        wl_event_loop_add_fd(wl_display_get_event_loop(server.display), control, WL_EVENT_READABLE,
                             control_readable, &server);
    }
    return true;
}

// What the tests read back and the outputs and keyboards they drive are told of these.
void note_request(Server& server, wl_resource* resource, const std::string& interface,
                  const std::string& request, wl_argument* args, wl_resource* made) {
    Extras& extras = server.extras;
    if (interface == "wl_compositor" && request == "create_surface" && made) {
        extras.surfaces.push_back(made);
        move_surface(server, made);
    } else if (interface == "xdg_surface" && request == "get_toplevel" && made) {
        extras.toplevels.push_back(made);
        extras.desktop_surfaces.push_back(resource);
    } else if (request == "get_keyboard" && made && std::ranges::count(extras.seats, resource)) {
        keyboard_made(server, made);
    } else if (interface == "wl_surface" && request == "set_buffer_scale") {
        extras.buffer_scale = args[0].i;
    } else if (interface == "wl_surface" && request == "damage_buffer") {
        extras.damage.push_back({args[0].i, args[1].i, args[2].i, args[3].i});
    } else if (interface == "wl_surface" && request == "frame") {
        extras.frame_requested = true;
    } else if (interface == "xdg_surface" && request == "ack_configure") {
        record_line(server, "ack " + std::to_string(args[0].u));
    }
}

// Every request of every object of ours: new objects are made with this dispatcher too,
// destructors destroy, and the few requests that matter to the client are answered.
int dispatch(const void* data, void* target, std::uint32_t, const wl_message* message,
             wl_argument* args) {
    auto& server = *static_cast<Server*>(const_cast<void*>(data));
    auto* resource = static_cast<wl_resource*>(target);
    wl_client* client = wl_resource_get_client(resource);
    const std::string interface = wl_resource_get_class(resource);
    const std::string request = message->name;

    wl_resource* made = nullptr;
    int index = 0;
    for (const char* c = message->signature; *c; ++c) {
        if ((*c >= '0' && *c <= '9') || *c == '?') continue;
        if (*c == 'n')
            made = create(server, client, message->types[index], wl_resource_get_version(resource),
                          args[index].n);
        ++index;
    }
    note_request(server, resource, interface, request, args, made);

    if (request == "destroy" || request == "release") {
        forget(server, resource);
        wl_resource_destroy(resource);
    } else if (interface == "wl_surface" && request == "attach") {
        // A server's object arguments are its resources, which begin with their wl_object.
        server.attached = reinterpret_cast<wl_resource*>(args[0].o);
    } else if (interface == "wl_surface" && request == "frame" && made) {
        server.callbacks.push_back(made);
    } else if (interface == "wl_surface" && request == "commit") {
        scaling_committed(server);
        committed(server, resource);
    } else if (interface == "xdg_wm_base" && request == "pong") {
        pong(server, resource, args[0].u);
    } else if (interface == "xdg_surface" && request == "get_toplevel" &&
               !server.offer.no_configure) {
        wl_resource_post_event(resource, 0, ++server.serial); // xdg_surface.configure
    }
    scaling_request(server, interface, request, args, made);
    return 0;
}

void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
          const wl_interface* interface) {
    auto& server = *static_cast<Server*>(data);
    wl_resource* made = create(server, client, interface, static_cast<int>(version), id);
    if (made) record_bound(server, *interface, version);
    if (made && interface == &wl_seat_interface)
        wl_resource_post_event(made, 0, std::uint32_t{WL_SEAT_CAPABILITY_KEYBOARD});
    if (made && interface == &xdg_wm_base_interface) {
        server.extras.wm_bases.push_back({.resource = made});
        send_ping(server, server.extras.wm_bases.back());
    }
}

template <const wl_interface* Interface>
void bind_global(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    bind(client, data, version, id, Interface);
}

// A wl_shm that lists ARGB8888 alone.
void shm_without_xrgb_bound(wl_client* client, void* data, std::uint32_t version,
                            std::uint32_t id) {
    wl_resource* made = create(*static_cast<Server*>(data), client, &wl_shm_interface,
                               static_cast<int>(version), id);
    if (made) wl_resource_post_event(made, 0, std::uint32_t{WL_SHM_FORMAT_ARGB8888});
}

// Reads the options; false for one it does not know.
bool read_offer(int argc, char** argv, Offer& offer) {
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string(name) + "=";
            if (!option.starts_with(prefix)) return std::nullopt;
            return option.substr(prefix.size());
        };
        if (auto v = value("leave-out")) {
            offer.leave_out = *v;
        } else if (auto v = value("compositor-version")) {
            offer.compositor_version = std::stoi(*v);
        } else if (auto v = value("fractional")) {
            const std::size_t comma = v->find(',');
            offer.fractional = static_cast<std::uint32_t>(std::stoul(v->substr(0, comma)));
            if (comma != std::string::npos)
                offer.rescale = static_cast<std::uint32_t>(std::stoul(v->substr(comma + 1)));
        } else if (option == "late-seat") {
            offer.late_seat = true;
        } else if (option == "newest") {
            offer.newest = true;
        } else if (option == "twice") {
            offer.twice = true;
        } else if (option == "no-decorations") {
            offer.no_decorations = true;
        } else if (auto v = value("keymap")) {
            offer.keymap = *v;
        } else if (option == "output-name") {
            offer.output_name = true;
        } else if (option == "no-configure") {
            offer.no_configure = true;
        } else if (auto v = value("refuse")) {
            offer.refuse = *v;
        } else if (auto v = value("dump")) {
            offer.dump = *v;
        } else {
            return false;
        }
    }
    return true;
}

// The globals the options add, or that stand in for ones left out.
void offer_globals(Server& server) {
    const Offer& offer = server.offer;
    if (offer.leave_out == "xrgb8888")
        wl_global_create(server.display, &wl_shm_interface, 1, &server, shm_without_xrgb_bound);
    if (offer.fractional) {
        wl_global_create(server.display, &wp_viewporter_interface, 1, &server,
                         bind_global<&wp_viewporter_interface>);
        wl_global_create(server.display, &wp_fractional_scale_manager_v1_interface, 1, &server,
                         bind_global<&wp_fractional_scale_manager_v1_interface>);
    }
}

} // namespace

int main(int argc, char** argv) {
    Server server;
    if (argc < 3 || !read_offer(argc, argv, server.offer)) {
        std::fputs("usage: tiny_compositor SOCKET serve|hold|error [OPTION...]\n", stderr);
        return 2;
    }
    const std::string mode = argv[2];
    server.mode = mode == "hold" ? Mode::hold : mode == "error" ? Mode::error : Mode::serve;
    server.display = wl_display_create();
    // The shm libwayland offers always lists XRGB8888.
    const bool own_shm = server.offer.leave_out == "wl_shm" || server.offer.leave_out == "xrgb8888";
    if (!server.display || wl_display_add_socket(server.display, argv[1]) != 0 ||
        (!own_shm && wl_display_init_shm(server.display) != 0)) {
        std::fputs("tiny_compositor: cannot listen\n", stderr);
        return 1;
    }
    const bool newest = server.offer.newest;
    wl_global_create(server.display, &wl_compositor_interface,
                     newest ? wl_compositor_interface.version : server.offer.compositor_version,
                     &server, bind_global<&wl_compositor_interface>);
    if (server.offer.leave_out != "xdg_wm_base")
        wl_global_create(server.display, &xdg_wm_base_interface,
                         newest ? xdg_wm_base_interface.version : 2, &server,
                         bind_global<&xdg_wm_base_interface>);
    offer_globals(server);
    if (newest && (!offer_seat(server, wl_seat_interface.version))) {
        std::fputs("tiny_compositor: cannot offer its seat\n", stderr);
        return 1;
    }
    if (newest || server.offer.output_name) announce_output(server, 1, wl_output_interface.version);
    if (server.offer.twice) {
        wl_global_create(server.display, &wl_compositor_interface, 3, &server,
                         bind_global<&wl_compositor_interface>);
        wl_global_create(server.display, &xdg_wm_base_interface, 2, &server,
                         bind_global<&xdg_wm_base_interface>);
        for (int seat = 0; seat < 2; ++seat)
            wl_global_create(server.display, &wl_seat_interface, 5, &server, seat_bound);
    }
    if (server.offer.no_decorations && server.offer.leave_out != "wl_subcompositor")
        wl_global_create(server.display, &wl_subcompositor_interface, 1, &server,
                         bind_global<&wl_subcompositor_interface>);
    if (!server.offer.no_decorations)
        wl_global_create(server.display, &zxdg_decoration_manager_v1_interface, 1, &server,
                         bind_global<&zxdg_decoration_manager_v1_interface>);
    if (!add_extras(server)) {
        std::fputs("tiny_compositor: cannot make its keymap, record or control\n", stderr);
        return 1;
    }
    record_line(server, "ready");
    wl_display_run(server.display);
    wl_display_destroy(server.display);
    return 0;
}
