#include "window/pacing.h"

#include "base/clock.h"

double pacing_delay(double now, double pacing_point, double limit) {
    const double delta = now - pacing_point;
    return delta < limit && limit - delta > 0 ? limit - delta : 0.0;
}

void pace(Pacing& pacing) {
    const double delay = pacing_delay(monotonic_seconds(), pacing.point, pacing.limit);
    if (delay > 0) sleep_monotonic(delay);
    pacing.point = monotonic_seconds();
}
