#pragma once
// Pictures the window cannot show: each refused with one line, before anything is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>

#include "base/failure.h"
#include "window/window.h"

struct RefusedSize {
    std::size_t width, height;
    const char* message; // the Failure's
    Scale scale{};       // the one the picture says it was painted at
};

// Hands `pixels` to the window as a picture of each size in turn, and expects each refused
// with its message.
inline void expect_refused(AppWindow& window, std::span<const std::uint32_t> pixels,
                           std::initializer_list<RefusedSize> sizes) {
    for (const RefusedSize& size : sizes) {
        try {
            show_pixels(window, pixels, size.width, size.height, size.scale);
            ADD_FAILURE() << size.width << "x" << size.height << " was shown";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), size.message);
        }
    }
}
