#pragma once
// The pictures' buffers: wl_shm buffers of XRGB8888 words, each on a memfd of its own. A
// buffer the compositor still reads is never written; when none is free, one more is made,
// up to a bound: a compositor that keeps every buffer gets no more. When the pictures' size
// changes (a new buffer scale), buffers of the old size go once the compositor has let go of
// them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "window/pixel_box.h"
#include "window/wayland/owned.h"

struct ShmBuffer {
    Owned<wl_buffer> buffer;
    Mapping pixels;
    std::size_t width = 0; // in pixels
    std::size_t height = 0;
    bool busy = false; // attached and committed, not yet released by the compositor
};

struct BufferPool {
    // Each buffer stays where it is, since its release listener points at it.
    std::vector<std::unique_ptr<ShmBuffer>> buffers;
};

// The most buffers of one size a pool holds: the one on screen, one the compositor may still
// be taking, and two to paint into meanwhile.
constexpr std::size_t most_buffers = 4;

// A free buffer of width x height pixels, made when every one is busy and fewer than
// `most_buffers` of that size are held; nothing when that many are all busy. Free buffers of
// another size are dropped. Throws Failure when the memory or the buffer cannot be had.
ShmBuffer* free_buffer(BufferPool& pool, wl_shm* shm, std::size_t width, std::size_t height);

// Copies `pixels` (width times height words) into the buffer, and marks it busy.
void fill_buffer(ShmBuffer& buffer, std::span<const std::uint32_t> pixels);

// The compositor has let go of the buffer.
void buffer_released(ShmBuffer& buffer);
