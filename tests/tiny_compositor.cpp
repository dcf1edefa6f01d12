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
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <wayland-server.h>

extern "C" {
// Defined by the protocol code the build generates for the program.
extern const wl_interface xdg_wm_base_interface;
extern const wl_interface zxdg_decoration_manager_v1_interface;
}

namespace {

enum class Mode { serve, hold, error };

struct Server {
    wl_display* display = nullptr;
    Mode mode = Mode::serve;
    std::vector<wl_resource*> callbacks; // frame callbacks not yet done
    wl_resource* attached = nullptr;     // the buffer the next commit shows
    std::uint32_t serial = 0;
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
    if (server.attached == resource) server.attached = nullptr;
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
        committed(server, resource);
    } else if (interface == "xdg_surface" && request == "get_toplevel") {
        wl_resource_post_event(resource, 0, ++server.serial); // xdg_surface.configure
    }
    return 0;
}

void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id,
          const wl_interface* interface) {
    create(*static_cast<Server*>(data), client, interface, static_cast<int>(version), id);
}

template <const wl_interface* Interface>
void bind_global(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    bind(client, data, version, id, Interface);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tiny_compositor SOCKET serve|hold|error\n", stderr);
        return 2;
    }
    Server server;
    const std::string mode = argv[2];
    server.mode = mode == "hold" ? Mode::hold : mode == "error" ? Mode::error : Mode::serve;
    server.display = wl_display_create();
    if (!server.display || wl_display_add_socket(server.display, argv[1]) != 0 ||
        wl_display_init_shm(server.display) != 0) {
        std::fputs("tiny_compositor: cannot listen\n", stderr);
        return 1;
    }
    wl_global_create(server.display, &wl_compositor_interface, 4, &server,
                     bind_global<&wl_compositor_interface>);
    wl_global_create(server.display, &xdg_wm_base_interface, 2, &server,
                     bind_global<&xdg_wm_base_interface>);
    wl_global_create(server.display, &zxdg_decoration_manager_v1_interface, 1, &server,
                     bind_global<&zxdg_decoration_manager_v1_interface>);
    std::puts("ready");
    std::fflush(stdout);
    wl_display_run(server.display);
    wl_display_destroy(server.display);
    return 0;
}
