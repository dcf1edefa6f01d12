// The whole program as a user runs it: in a real X server, ended by holding Escape.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>

#include "tests/support/program.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

class ProgramTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ProgramTest, HoldingEscapeEndsItWithStatus0AndNoOutput) {
    XvfbServer server;
    std::vector<std::string> argv{TESSALINE_BINARY};
    for (const std::string& arg : GetParam()) argv.push_back(arg); // arguments change nothing
    ChildProcess program = start_process(argv);
    XClient client;
    ::Window window = 0;
    ASSERT_TRUE(find_and_focus(client, program, window));

    // Let it run a little, then hold Escape until it is gone.
    EXPECT_FALSE(wait_process(program, 300ms).has_value());
    const auto status = hold_escape_until_exit(client, program);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProgramTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"--help", "-x", "extra"}));

TEST(ProgramWithoutDisplay, StopsWithOneLineAndNonZeroStatus) {
    for (const std::string& display : {std::string("DISPLAY"), std::string("DISPLAY=:")}) {
        ChildProcess program = start_process({TESSALINE_BINARY}, {display});
        const auto status = wait_process(program, 10s);
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        const std::string err = read_file(program.err_path);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("tessaline: ", 0), 0u) << err;
        EXPECT_EQ(read_file(program.out_path), "");
    }
}

TEST(ProgramWithoutDisplay, RefusedConnectionStopsIt) {
    ChildProcess program =
        start_process({TESSALINE_BINARY}, {std::string("DISPLAY=") + unreachable_display});
    const auto status = wait_process(program, 10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(read_file(program.err_path).find("cannot open display"), std::string::npos);
}

} // namespace
