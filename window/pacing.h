#pragma once
// Pacing, the same for every shell: presentations at least `limit` seconds apart on the
// monotonic clock. The chooser owns the one Pacing of a window; the shell paces with it at
// the moment its own waits allow.

struct Pacing {
    double limit = 0.004; // seconds; only tests and benchmarks change it
    double point = 0.0;   // monotonic seconds at which the last presentation's pacing ended
};

// How long pacing sleeps before a presentation, in seconds: the rest of `limit` since
// the previous pacing point, or 0 once it has passed.
double pacing_delay(double now, double pacing_point, double limit);

// Sleeps the rest of the limit since the last pacing point, then takes the monotonic clock
// as the new one. Throws Failure when the sleep fails.
void pace(Pacing& pacing);
