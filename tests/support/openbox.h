#pragma once
// openbox, a real window manager, on the current display.
#include <string>
#include <unistd.h>

#include "tests/support/process.h"
#include "tests/support/wait.h"

// Ready once it manages windows: it runs its start-up command then.
struct Openbox {
    std::string ready_file = "/tmp/tessaline-test-openbox-" + std::to_string(getpid());
    ChildProcess process =
        start_process({"/usr/bin/openbox", "--startup", "/usr/bin/touch " + ready_file});

    testing::AssertionResult wait_until_ready() {
        return wait_until(
            "openbox to manage windows", std::chrono::seconds(10),
            [&] { return unlink(ready_file.c_str()) == 0; }, std::chrono::milliseconds(10));
    }
};
