#pragma once
// tessaline-frame run as a child process, as a user would run it.
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

struct Outcome {
    int status; // -1 when it had to be ended
    std::string out, err;
};

// Runs tessaline-frame with these words (and these changes to the environment) and waits
// for it to end, `limit` at most.
inline Outcome run_tool(const std::vector<std::string>& args,
                        const std::vector<std::string>& env_changes = {},
                        std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::vector<std::string> argv{TESSALINE_FRAME_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child = start_process(argv, env_changes);
    const auto status = wait_process(child, limit);
    kill_process(child);
    if (!status) ADD_FAILURE() << "tessaline-frame still ran after " << limit.count() << " s";
    return {status.value_or(-1), read_file(child.out_path), read_file(child.err_path)};
}

// tessaline-frame's picture at `elapsed_ms`, of `size` ("WxH") pixels. Throws when the tool
// fails.
inline CanvasPtr frame_tool_picture_of_size(long elapsed_ms, const std::string& size) {
    TempDir folder("tessaline-frame-picture");
    const std::string png = (folder.path() / "frame.png").string();
    const Outcome tool =
        run_tool({"--size", size, std::to_string(elapsed_ms), png}, {}, std::chrono::seconds(30));
    if (tool.status != 0) throw std::runtime_error("tessaline-frame failed: " + tool.err);
    return read_png(png);
}
