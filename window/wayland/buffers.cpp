#include "window/wayland/buffers.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "base/failure.h"

namespace {

void buffer_release(void* data, wl_buffer*) {
    buffer_released(*static_cast<ShmBuffer*>(data));
}

const wl_buffer_listener buffer_listener{.release = buffer_release};

std::unique_ptr<ShmBuffer> create_buffer(wl_shm* shm, std::size_t width, std::size_t height) {
    const std::size_t stride = width * 4;
    const std::size_t size = stride * height;
    const FileDescriptor memory(memfd_create("tessaline-picture", MFD_CLOEXEC));
    if (memory.fd < 0 || ftruncate(memory.fd, static_cast<off_t>(size)) != 0)
        throw Failure("cannot make shared memory for a picture");
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory.fd, 0);
    if (address == MAP_FAILED) throw Failure("cannot map shared memory for a picture");
    auto made = std::make_unique<ShmBuffer>();
    made->pixels = Mapping(address, size);
    made->width = width;
    made->height = height;
    // The buffer keeps the pool's memory; the pool itself is needed no longer.
    const Owned<wl_shm_pool> shm_pool(
        wl_shm_create_pool(shm, memory.fd, static_cast<std::int32_t>(size)));
    made->buffer.reset(wl_shm_pool_create_buffer(
        shm_pool.get(), 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
        static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888));
    if (!made->buffer) throw Failure("cannot create a picture's buffer");
    wl_buffer_add_listener(made->buffer.get(), &buffer_listener, made.get());
    return made;
}

} // namespace

ShmBuffer* free_buffer(BufferPool& pool, wl_shm* shm, std::size_t width, std::size_t height) {
    const auto fits = [&](const auto& b) { return b->width == width && b->height == height; };
    std::erase_if(pool.buffers, [&](const auto& b) { return !b->busy && !fits(b); });
    const auto free =
        std::ranges::find_if(pool.buffers, [&](const auto& b) { return !b->busy && fits(b); });
    if (free != pool.buffers.end()) return free->get();
    if (static_cast<std::size_t>(std::ranges::count_if(pool.buffers, fits)) >= most_buffers)
        return nullptr;
    pool.buffers.push_back(create_buffer(shm, width, height));
    return pool.buffers.back().get();
}

void fill_buffer(ShmBuffer& buffer, std::span<const std::uint32_t> pixels) {
    // XRGB8888 is a little-endian word 0xXXRRGGBB, as the canvas's words are; the canvas is
    // opaque, so its premultiplied words are the plain colours.
    std::memcpy(buffer.pixels.address, pixels.data(),
                std::min(pixels.size_bytes(), buffer.pixels.size));
    buffer.busy = true;
}

void buffer_released(ShmBuffer& buffer) {
    buffer.busy = false;
}
