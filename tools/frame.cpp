// tessaline-frame: renders the picture the program would present at a given elapsed time to
// a PNG file, without any window, through the same scene code the program runs.
//
//   tessaline-frame [--force] ELAPSED_MS OUT.png
//
// ELAPSED_MS is a whole number of milliseconds since start-up. An existing OUT.png is kept
// unless --force is given. Nothing is printed on success.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <vector>

#include "app/scene_timeline.h"
#include "platform/canvas.h"
#include "platform/png.h"

namespace {

constexpr const char* usage = "usage: tessaline-frame [--force] ELAPSED_MS OUT.png";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "tessaline-frame: %s; %s\n", why.c_str(), usage);
    return 2;
}

int failure(const std::string& why) {
    std::fprintf(stderr, "tessaline-frame: %s\n", why.c_str());
    return 1;
}

struct Milliseconds {
    std::optional<std::uint64_t> value; // nothing when the text is not a whole number
    bool too_large = false;
};

// Digits only: no sign, no fraction, no spaces, nothing after.
Milliseconds parse_milliseconds(std::string_view text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return {};
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return {std::nullopt, true};
    if (error != std::errc{} || end != text.data() + text.size()) return {};
    return {value, false};
}

// The canvas the frame loop would present: cleared to opaque white, then the scene.
void render(std::uint64_t elapsed_ms, const std::string& out) {
    CanvasPtr canvas = create_canvas(1800, 1080);
    clear_canvas(*canvas, {255, 255, 255, 255});
    // Whole milliseconds become the nearest 32-bit float, as the timeline makes them.
    paint_scene(*canvas, static_cast<float>(elapsed_ms));
    write_png(*canvas, out);
}

} // namespace

int main(int argc, char** argv) {
    bool force = false;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--force")
            force = true;
        else if (arg.starts_with("--"))
            return usage_error("unknown option " + arg);
        else
            operands.push_back(arg);
    }
    if (operands.size() != 2) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    const std::string& ms_text = operands[0];
    const std::string& out = operands[1];

    const Milliseconds ms = parse_milliseconds(ms_text);
    if (ms.too_large) return usage_error("ELAPSED_MS " + ms_text + " is too large");
    if (!ms.value)
        return usage_error("ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"" +
                           ms_text + "\"");
    if (out.empty()) return usage_error("OUT.png is empty");

    // lstat, so that a dangling symbolic link counts as existing too.
    struct stat existing;
    if (!force && lstat(out.c_str(), &existing) == 0)
        return failure(out + " already exists; give --force to overwrite it");

    try {
        render(*ms.value, out);
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::exception& error) {
        return failure(error.what());
    }
    return 0;
}
