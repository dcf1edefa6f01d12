// tessaline-frame: renders the picture the program would present at a given elapsed time,
// without any window, through the same scene code the program runs: one frame to a PNG,
// a range of times to numbered PNGs, or a range as raw frames for a video encoder.
//
//   tessaline-frame [--force] [--size WxH] ELAPSED_MS OUT.png
//   tessaline-frame [--force] [--size WxH] --from MS --to MS --fps N --out DIR
//   tessaline-frame [--size WxH] --from MS --to MS --fps N --raw
//
// Existing PNG files are kept unless --force is given. Nothing is printed on success but a
// progress bar, and that only when standard error is a terminal.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tools/frame_export.h"
#include "tools/frame_options.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedArgs parsed = parse_frame_args(args);
    if (parsed.help) {
        std::printf("%s\n", frame_usage().c_str());
        return 0;
    }
    if (!parsed.refusal.empty()) {
        std::fprintf(stderr, "%s\n", parsed.refusal.c_str());
        return 2;
    }
    try {
        run_frame_request(parsed.request);
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("tessaline-frame: out of memory\n", stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tessaline-frame: %s\n", failure.what());
    }
    return 1;
}
