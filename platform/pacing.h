#pragma once
// Pacing, the same for every shell: presentations at least `limit` seconds apart on the
// monotonic clock.

// How long pacing sleeps before a presentation, in seconds: the rest of `limit` since
// the previous pacing point, or 0 once it has passed.
double pacing_delay(double now, double pacing_point, double limit);

// Sleeps the rest of `limit` since `pacing_point` and returns the new pacing point: the
// monotonic clock after the sleep. Throws Failure when the sleep fails.
double pace(double pacing_point, double limit);
