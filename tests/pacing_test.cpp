// Pacing arithmetic: presentations at least 4 ms apart, none delayed once 4 ms have passed.
#include <gtest/gtest.h>

#include "window/pacing.h"

namespace {

struct PacingCase {
    double now;
    double pacing_point;
    double sleep;
};
class PacingTest : public testing::TestWithParam<PacingCase> {};

TEST_P(PacingTest, SleepsTheRestOfTheLimit) {
    EXPECT_NEAR(pacing_delay(GetParam().now, GetParam().pacing_point, 0.004), GetParam().sleep,
                1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacingTest,
    testing::Values(PacingCase{12345.0, 0.0, 0.0},   // the first presentation never waits
                    PacingCase{10.001, 10.0, 0.003}, // 1 ms of work: about 3 ms of sleep
                    PacingCase{10.010, 10.0, 0.0},   // 10 ms of work: no sleep
                    PacingCase{10.004, 10.0, 0.0},   // exactly the limit
                    PacingCase{10.0, 10.0, 0.004})); // straight after the last one

} // namespace
