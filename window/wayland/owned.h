#pragma once
// Owners for what the Wayland shell creates: each object released with its own destroy
// function (a proxy destroyed locally when its interface has no destroy request). Every
// holder may be empty.
#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_keyboard;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_shm_pool;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct libdecor;
struct libdecor_frame;

struct WaylandRelease {
    void operator()(wl_buffer* p) const noexcept;
    void operator()(wl_callback* p) const noexcept;
    void operator()(wl_compositor* p) const noexcept;
    void operator()(wl_display* p) const noexcept;
    void operator()(wl_event_queue* p) const noexcept;
    void operator()(wl_keyboard* p) const noexcept;
    void operator()(wl_output* p) const noexcept;
    void operator()(wl_registry* p) const noexcept;
    void operator()(wl_seat* p) const noexcept;
    void operator()(wl_shm* p) const noexcept;
    void operator()(wl_shm_pool* p) const noexcept;
    void operator()(wl_surface* p) const noexcept;
    void operator()(xdg_surface* p) const noexcept;
    void operator()(xdg_toplevel* p) const noexcept;
    void operator()(xdg_wm_base* p) const noexcept;
    void operator()(zxdg_decoration_manager_v1* p) const noexcept;
    void operator()(zxdg_toplevel_decoration_v1* p) const noexcept;
    void operator()(wp_viewporter* p) const noexcept;
    void operator()(wp_viewport* p) const noexcept;
    void operator()(wp_fractional_scale_manager_v1* p) const noexcept;
    void operator()(wp_fractional_scale_v1* p) const noexcept;
    void operator()(xkb_context* p) const noexcept;
    void operator()(xkb_keymap* p) const noexcept;
    void operator()(xkb_state* p) const noexcept;
    void operator()(libdecor* p) const noexcept;
    void operator()(libdecor_frame* p) const noexcept;
};

template <typename T> using Owned = std::unique_ptr<T, WaylandRelease>;

// A mapping of shared memory, unmapped when it goes.
struct Mapping {
    void* address = nullptr;
    std::size_t size = 0;
    Mapping() = default;
    Mapping(void* a, std::size_t s) : address(a), size(s) {}
    Mapping(Mapping&& other) noexcept : address(other.address), size(other.size) {
        other.address = nullptr;
    }
    Mapping& operator=(Mapping&& other) noexcept;
    ~Mapping();
};

// A file descriptor, closed when it goes.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int f) : fd(f) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    ~FileDescriptor();
};
