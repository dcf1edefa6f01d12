#pragma once
// The scale pictures are best painted at: pixels per window pixel, each way, as a whole
// number (an output's scale) or in 120ths (a compositor's preferred fractional scale).
#include <algorithm>
#include <cstdint>

struct WindowScale {
    std::int32_t numerator = 1;
    std::int32_t denominator = 1;
    friend bool operator==(const WindowScale&, const WindowScale&) = default;
};

// `numerator` / `denominator` held between 1 and 4: below 1 the compositor shrinks a
// picture painted at 1, and above 4 pictures (and their buffers) would grow without bound
// for nothing a screen can show. Any 64-bit numerator, zero or negative too, is safe here.
inline WindowScale clamped_scale(std::int64_t numerator, std::int32_t denominator) {
    const std::int64_t held = std::clamp<std::int64_t>(numerator, denominator, 4 * denominator);
    return {static_cast<std::int32_t>(held), denominator};
}
