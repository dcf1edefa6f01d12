#include "tests/support/tiny_compositor.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <sys/stat.h>

#include "tests/support/wait.h"

TinyCompositor::TinyCompositor(const std::string& binary, const std::string& mode,
                               const std::string& socket, const std::vector<std::string>& options)
    : dir_("tessaline-wayland"), runtime_dir_(dir_.path().string()), socket_(socket) {
    chmod(runtime_dir_.c_str(), 0700);
    std::vector<std::string> command{binary, socket, mode};
    command.insert(command.end(), options.begin(), options.end());
    process_ = start_process(command, {"XDG_RUNTIME_DIR=" + runtime_dir_});
    const bool ready = wait_until("the tiny compositor to listen", std::chrono::seconds(10), [&] {
        return read_file(process_.out_path).starts_with("ready\n") ||
               wait_process(process_, std::chrono::milliseconds(0)).has_value();
    });
    if (!ready || !read_file(process_.out_path).starts_with("ready\n"))
        throw std::runtime_error("the tiny compositor did not start: " +
                                 read_file(process_.err_path));
}

int TinyCompositor::pictures() const {
    const std::string out = read_file(process_.out_path);
    return static_cast<int>(std::ranges::count(out, '\n')) - 1;
}

void TinyCompositor::kill() {
    kill_process(process_);
}
