#include "base/clock.h"

#include <cerrno>
#include <ctime>

#include "base/failure.h"

std::optional<WallInstant> read_realtime() {
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
    return WallInstant{now.tv_sec, now.tv_nsec};
}

double monotonic_seconds() {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) throw Failure("cannot read the monotonic clock");
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void sleep_monotonic(double seconds) {
    const auto nanos = static_cast<std::int64_t>(seconds * 1e9);
    timespec left{static_cast<time_t>(nanos / 1'000'000'000),
                  static_cast<long>(nanos % 1'000'000'000)};
    // clock_nanosleep returns the error number itself and leaves the rest of an
    // interrupted sleep in `left`.
    while (int err = clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left)) {
        if (err != EINTR) throw Failure("the pacing sleep failed");
    }
}
