#pragma once
// The system clocks: real time for the scene, monotonic time and sleep for pacing.
#include <cstdint>
#include <optional>

// An instant on the real-time clock: whole seconds and nanoseconds since the epoch.
struct WallInstant {
    std::int64_t seconds;
    std::int64_t nanoseconds;
};

// Nothing when the clock cannot be read.
std::optional<WallInstant> read_realtime();

// Seconds on the monotonic clock.
double monotonic_seconds();

// Sleeps the whole nanoseconds of `seconds` on the monotonic clock; a signal does not
// cut the sleep short. Throws Failure when the sleep fails for any other reason.
void sleep_monotonic(double seconds);
