#include "platform/pacing.h"

#include "platform/clock.h"

double pacing_delay(double now, double pacing_point, double limit) {
    const double delta = now - pacing_point;
    return delta < limit && limit - delta > 0 ? limit - delta : 0.0;
}

double pace(double pacing_point, double limit) {
    const double delay = pacing_delay(monotonic_seconds(), pacing_point, limit);
    if (delay > 0) sleep_monotonic(delay);
    return monotonic_seconds();
}
