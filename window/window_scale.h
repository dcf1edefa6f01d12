#pragma once
// The one place a compositor's scale is held to what pictures are painted at.
#include <algorithm>
#include <cstdint>

#include "base/scale.h"

// `numerator` / `denominator` held between 1 and 4: below 1 the compositor shrinks a
// picture painted at 1, and above 4 pictures (and their buffers) would grow without bound
// for nothing a screen can show. Any 64-bit numerator, zero or negative too, is safe here.
inline Scale clamped_scale(std::int64_t numerator, std::int32_t denominator) {
    const std::int64_t held = std::clamp<std::int64_t>(numerator, denominator, 4 * denominator);
    return {static_cast<std::int32_t>(held), denominator};
}
