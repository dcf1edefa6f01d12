// tessaline-icon: renders the program's icon at build time through its own painters, so
// that no hand-made picture drifts from what the program paints.
//
//   tessaline-icon --png DIR SIZE...      DIR/SIZExSIZE/apps/tessaline.png for every size
//   tessaline-icon --source FILE SIZE...  FILE: the pictures as C++ arrays for the window
//
// Both forms render the same pixels, so the window's icon is the installed one.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "export/png.h"
#include "export/whole_file.h"
#include "paint/icon.h"

namespace {

constexpr const char* usage = "usage: tessaline-icon --png DIR SIZE...\n"
                              "       tessaline-icon --source FILE SIZE...";

// The icon's square, 1080 canvas units a side, painted at full size on white as in every
// frame, then shrunk to each size x size pixels.
std::vector<CanvasPtr> render_icons(const std::vector<int>& sizes) {
    CanvasPtr square = create_canvas(1080, 1080);
    clear_canvas(*square, {0xFF, 0xFF, 0xFF, 255});
    paint_icon(*square);
    std::vector<CanvasPtr> icons;
    for (const int size : sizes) {
        icons.push_back(shrink_canvas(*square, size, size));
        // Opaque pixels are the same words premultiplied or not, as window managers want.
        if (!canvas_is_opaque(*icons.back())) throw Failure("the icon is not opaque");
    }
    return icons;
}

void create_folder(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) throw Failure("cannot create " + dir.string() + ": " + error.message());
}

void write_pngs(const std::string& dir, const std::vector<int>& sizes) {
    const std::vector<CanvasPtr> icons = render_icons(sizes);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string edge = std::to_string(sizes[i]);
        const std::filesystem::path apps =
            std::filesystem::path(dir) / (edge + 'x' + edge) / "apps";
        create_folder(apps);
        write_png(*icons[i], (apps / "tessaline.png").string());
    }
}

// Written whole or not at all, so a failed run never leaves a source that looks up to date.
void write_source(const std::string& path, const std::vector<int>& sizes) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) create_folder(dir);
    std::ostringstream out;
    out << "// Written by tessaline-icon at build time: the icon at the sizes the window offers.\n"
           "#include \"app/window_icon.h\"\n\nnamespace {\n";
    const std::vector<CanvasPtr> icons = render_icons(sizes);
    char word_text[16];
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        out << "\nconstexpr std::uint32_t icon_" << sizes[k] << "[] = {";
        const auto pixels = canvas_pixels(*icons[k]);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            std::snprintf(word_text, sizeof word_text, "0x%08X,", pixels[i]);
            out << (i % 8 == 0 ? "\n    " : " ") << word_text;
        }
        out << "\n};\n";
    }
    out << "\nconstexpr WindowIcon pictures[] = {\n";
    for (const int size : sizes) out << "    {" << size << ", icon_" << size << "},\n";
    out << "};\n\n} // namespace\n\n"
           "std::span<const WindowIcon> window_icon_pictures() {\n    return pictures;\n}\n";
    const std::string text = out.str();
    write_whole_file(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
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
    if (args.size() < 3 || (args[0] != "--png" && args[0] != "--source")) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    try {
        const std::vector<int> sizes = parse_sizes({args.begin() + 2, args.end()});
        if (args[0] == "--png")
            write_pngs(std::string(args[1]), sizes);
        else
            write_source(std::string(args[1]), sizes);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tessaline-icon: %s\n", failure.what());
    }
    return 1;
}
