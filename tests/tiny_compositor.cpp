// A tiny Wayland compositor for the Wayland shell's tests: it offers wl_compositor, wl_shm,
// xdg_wm_base and xdg-decoration, accepts every request, and gives each new surface role
// its first configure. What it does when a picture is committed is the test's choice:
//
//   tiny_compositor SOCKET serve   frame callbacks done and buffers released at each commit
//   tiny_compositor SOCKET hold    neither: the client waits for its frame callback
//   tiny_compositor SOCKET error   a protocol error on the surface at the first picture
//
// It listens on SOCKET in XDG_RUNTIME_DIR, prints "ready" once it does and "picture" at each
// commit of an attached buffer, and runs until it is killed.
//
// Options after the mode change what it offers, for the shell's scaling and fallbacks:
//
//   leave-out=NAME          offers no xdg_wm_base, no wl_shm, or a wl_shm without xrgb8888
//   compositor-version=N    offers wl_compositor at version N (4 otherwise)
//   fractional=N[,M]        offers wp_viewporter and wp_fractional_scale_manager_v1, prefers
//                           the scale N/120, and M/120 once the second picture is in
//   late-seat               announces a wl_seat with a keyboard only at the first picture
//   refuse=INTERFACE        answers the making of an object of that interface with a
//                           protocol error on it
//   record=FILE             appends a line to FILE for each picture ("picture WxH scale S
//                           viewport WxH", "viewport none" when unset) and "keyboard" when a
//                           client takes the seat's keyboard
//   dump=FILE               writes each picture's pixels to FILE (replaced whole), row by row
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <wayland-server.h>

extern "C" {
// Defined by the protocol code the build generates for the program.
extern const wl_interface xdg_wm_base_interface;
extern const wl_interface zxdg_decoration_manager_v1_interface;
extern const wl_interface wp_viewporter_interface;
extern const wl_interface wp_fractional_scale_manager_v1_interface;
}

namespace {

enum class Mode { serve, hold, error };

// What the options change: globals left out or added, and what is recorded.
struct Offer {
    std::string leave_out; // "xdg_wm_base", "wl_shm", "xrgb8888" or nothing
    int compositor_version = 4;
    std::optional<std::uint32_t> fractional; // the preferred scale, in 120ths
    std::optional<std::uint32_t> rescale;    // the one preferred from the third picture
    bool late_seat = false;
    std::string refuse; // the interface whose objects are refused
    std::string record; // file of picture lines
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
    Offer offer;
    Scaling scaling;
};

int dispatch(const void* data, void* target, std::uint32_t opcode, const wl_message* message,
             wl_argument* args);

wl_resource* create(Server& server, wl_client* client, const wl_interface* interface, int version,
                    std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, interface, version, id);
    if (!resource) {
        wl_client_post_no_memory(client);
        return nullptr;
    }
    wl_resource_set_dispatcher(resource, dispatch, &server, nullptr, nullptr);
    return resource;
}

void forget(Server& server, wl_resource* resource) {
    std::erase(server.callbacks, resource);
    std::erase(server.scaling.fractional_scales, resource);
    if (server.attached == resource) server.attached = nullptr;
}

void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
          const wl_interface* interface);

void record(const Server& server, const std::string& line) {
    if (server.offer.record.empty()) return;
    if (FILE* file = std::fopen(server.offer.record.c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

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
    record(server, "picture " + std::to_string(wl_shm_buffer_get_width(buffer)) + "x" +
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
        record(server, "keyboard");
    }
    if (made && server.offer.refuse == wl_resource_get_class(made))
        wl_resource_post_error(made, 0, "the test compositor refuses this object");
}

// A commit with a new buffer is a picture; one without keeps the picture shown.
void committed(Server& server, wl_resource* surface) {
    if (server.attached) {
        std::puts("picture");
        std::fflush(stdout);
    }
    switch (server.mode) {
    case Mode::serve:
        if (server.attached) wl_resource_post_event(server.attached, 0); // wl_buffer.release
        for (wl_resource* callback : server.callbacks) {
            wl_resource_post_event(callback, 0, 0u); // wl_callback.done
            wl_resource_destroy(callback);
        }
        server.callbacks.clear();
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
    } else if (interface == "xdg_surface" && request == "get_toplevel") {
        wl_resource_post_event(resource, 0, ++server.serial); // xdg_surface.configure
    }
    scaling_request(server, interface, request, args, made);
    return 0;
}

void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
          const wl_interface* interface) {
    wl_resource* made =
        create(*static_cast<Server*>(data), client, interface, static_cast<int>(version), id);
    if (made && interface == &wl_seat_interface)
        wl_resource_post_event(made, 0, std::uint32_t{WL_SEAT_CAPABILITY_KEYBOARD});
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
        } else if (auto v = value("refuse")) {
            offer.refuse = *v;
        } else if (auto v = value("record")) {
            offer.record = *v;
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
    wl_global_create(server.display, &wl_compositor_interface, server.offer.compositor_version,
                     &server, bind_global<&wl_compositor_interface>);
    if (server.offer.leave_out != "xdg_wm_base")
        wl_global_create(server.display, &xdg_wm_base_interface, 2, &server,
                         bind_global<&xdg_wm_base_interface>);
    offer_globals(server);
    wl_global_create(server.display, &zxdg_decoration_manager_v1_interface, 1, &server,
                     bind_global<&zxdg_decoration_manager_v1_interface>);
    std::puts("ready");
    std::fflush(stdout);
    wl_display_run(server.display);
    wl_display_destroy(server.display);
    return 0;
}
