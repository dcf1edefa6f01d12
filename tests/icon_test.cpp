// The icon is the program's own picture: within its square it is what the window shows
// once the star-ring chevron has come to rest over the rainbow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "paint/icon.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"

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

// The build's icon tool into folders that are not there yet: it makes them, the icon theme's
// size folders and the source's own.
TEST(IconTool, MakesTheFoldersItWritesInto) {
    const TempDir dir("tessaline-icon-tool");
    const std::filesystem::path theme = dir.path() / "hicolor";
    run_to_end({TESSALINE_ICON_BINARY, "--png", theme.string(), "16", "48"});
    for (const int size : {16, 48}) {
        const std::string edge = std::to_string(size);
        const CanvasPtr png =
            read_png((theme / (edge + "x" + edge) / "apps" / "tessaline.png").string());
        EXPECT_EQ(canvas_width(*png), size);
    }
    const std::filesystem::path source = dir.path() / "new" / "folder" / "icons.cpp";
    run_to_end({TESSALINE_ICON_BINARY, "--source", source.string(), "16"});
    EXPECT_TRUE(std::filesystem::exists(source));
}

} // namespace
