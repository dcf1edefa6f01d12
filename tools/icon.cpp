// tessaline-icon: renders the program's icon at build time through its own painters, so
// that no hand-made picture drifts from what the program paints.
//
//   tessaline-icon --png DIR SIZE...      DIR/SIZExSIZE/apps/tessaline.png for every size
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "paint/icon.h"
#include "platform/failure.h"
#include "platform/png.h"

namespace {

constexpr const char* usage = "usage: tessaline-icon --png DIR SIZE...";

// The icon's square, 1080 canvas units a side, painted at full size on white as in every
// frame, then shrunk to size x size pixels.
CanvasPtr render_icon(int size) {
    CanvasPtr square = create_canvas(1080, 1080);
    clear_canvas(*square, {0xFF, 0xFF, 0xFF, 255});
    paint_icon(*square);
    CanvasPtr icon = shrink_canvas(*square, size, size);
    // Opaque pixels are the same words premultiplied or not, as window managers want them.
    for (const std::uint32_t word : canvas_pixels(*icon))
        if (word >> 24 != 0xFF) throw Failure("the icon is not opaque");
    return icon;
}

void make_directories(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw Failure("cannot create " + dir.string() + ": " + error.message());
}

void write_pngs(const std::string& dir, const std::vector<int>& sizes) {
    for (const int size : sizes) {
        const std::string edge = std::to_string(size);
        const std::filesystem::path apps =
            std::filesystem::path(dir) / (edge + 'x' + edge) / "apps";
        make_directories(apps);
        write_png(*render_icon(size), (apps / "tessaline.png").string());
    }
}

// Sizes are whole numbers of pixels from 1 to 1024.
std::vector<int> parse_sizes(const std::vector<std::string_view>& args) {
    std::vector<int> sizes;
    for (const std::string_view arg : args) {
        int size = 0;
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
        if (error != std::errc() || end != arg.data() + arg.size() || size < 1 || size > 1024)
            throw Failure("not a size: \"" + std::string(arg) + '"');
        sizes.push_back(size);
    }
    return sizes;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() < 3 || args[0] != "--png") {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    try {
        write_pngs(std::string(args[1]), parse_sizes({args.begin() + 2, args.end()}));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tessaline-icon: %s\n", failure.what());
    }
    return 1;
}
