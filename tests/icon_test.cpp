// The icon is the program's own picture: within its square it is what the window shows
// once the star-ring chevron has come to rest over the rainbow.
#include <gtest/gtest.h>

#include "paint/icon.h"
#include "tests/support/scene.h"

namespace {

TEST(Icon, IsTheWindowsPictureWithinItsSquare) {
    for (const float elapsed_ms : {19800.0f, 21599.0f}) {
        const CanvasPtr scene = scene_at(elapsed_ms);
        CanvasPtr icon = blank_canvas(white);
        paint_icon(*icon);
        int differing = 0;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1080; ++x)
                if (pixel_at(*icon, x, y) != pixel_at(*scene, x, y) && differing++ == 0)
                    ADD_FAILURE() << elapsed_ms << " ms: pixel (" << x << ", " << y << ") is "
                                  << hex_word(pixel_at(*icon, x, y)) << ", the window shows "
                                  << hex_word(pixel_at(*scene, x, y));
        EXPECT_EQ(differing, 0) << elapsed_ms << " ms";
    }
}

} // namespace
