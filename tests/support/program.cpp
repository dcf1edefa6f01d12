#include "tests/support/program.h"

using namespace std::chrono_literals;

testing::AssertionResult find_and_focus(XClient& client, const ChildProcess& program,
                                        ::Window& window) {
    window = client.find_window("Tessaline", 10s);
    if (!window)
        return testing::AssertionFailure()
               << "no window; the program printed: " << read_file(program.err_path);
    if (!client.focus_when_viewable(window, 10s))
        return testing::AssertionFailure() << "the window never became viewable";
    return testing::AssertionSuccess();
}

std::optional<int> hold_escape_until_exit(XClient& client, ChildProcess& program) {
    client.key(escape_keysym, true);
    const auto status = wait_process(program, 10s);
    client.key(escape_keysym, false);
    return status;
}
