#pragma once
// Waiting for what another process, the X server or the frame loop does: asked again and
// again until it holds, never past a deadline, and a failure that names what was awaited.
#include <chrono>
#include <gtest/gtest.h>
#include <string_view>
#include <thread>

// Asks `done` at once and then after every `pause`, until it answers true or `timeout`
// has passed.
template <typename Done>
testing::AssertionResult
wait_until(std::string_view what, std::chrono::milliseconds timeout, Done&& done,
           std::chrono::milliseconds pause = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return testing::AssertionFailure()
                   << "gave up waiting for " << what << " after " << timeout.count() << " ms";
        std::this_thread::sleep_for(pause);
    }
    return testing::AssertionSuccess();
}
