#include "tests/support/program.h"

#include "tests/support/wait.h"

using namespace std::chrono_literals;

testing::AssertionResult find_and_focus(XClient& client, const ChildProcess& program,
                                        ::Window& window) {
    window = client.find_window("Tessaline", 10s);
    if (!window)
        return testing::AssertionFailure() << "no window named Tessaline within 10 s; the "
                                              "program printed: "
                                           << read_file(program.err_path);
    return client.focus_when_viewable(window, 10s);
}

testing::AssertionResult shows_new_pictures(XClient& client, ::Window window, int count) {
    const auto row = [&] { return client.pixels(window, 0, 1, 1800, 1); };
    std::vector<unsigned long> last = row();
    int seen = 0;
    bool unreadable = last.empty();
    const testing::AssertionResult shown = wait_until(
        std::to_string(count) + " new pictures in the window", 20s,
        [&] {
            std::vector<unsigned long> now = row();
            unreadable = now.empty();
            if (!unreadable && now != last) ++seen, last = std::move(now);
            return unreadable || seen >= count;
        },
        1ms);
    if (unreadable) return testing::AssertionFailure() << "the window's pixels cannot be read";
    return shown;
}

std::optional<int> hold_escape_until_exit(XClient& client, ChildProcess& program) {
    client.key(escape_keysym, true);
    const auto status = wait_process(program, 10s);
    client.key(escape_keysym, false);
    return status;
}
