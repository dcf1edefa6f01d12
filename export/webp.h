#pragma once
// Canvas pictures as one animated WebP, through libwebp's animation encoder.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/canvas.h"

struct Animation; // the encoder behind the adapter
struct AnimationDeleter {
    void operator()(Animation* animation) const noexcept;
};
using AnimationPtr = std::unique_ptr<Animation, AnimationDeleter>;

// An empty lossless animation of width × height pictures that loops for ever. Throws Failure
// when it cannot be made.
AnimationPtr start_animation(std::int32_t width, std::int32_t height);

// Adds the canvas, which must be opaque and of the animation's size, as the picture shown
// from `timestamp_ms` after the first one; timestamps rise from frame to frame. A picture
// equal to the one before it lengthens that one instead. Throws Failure when it cannot.
void add_animation_frame(Animation& animation, const Canvas& canvas, std::int32_t timestamp_ms);

// The file's bytes, the last picture shown until `end_ms`. Throws Failure when it cannot.
std::vector<std::uint8_t> finish_animation(Animation& animation, std::int32_t end_ms);
