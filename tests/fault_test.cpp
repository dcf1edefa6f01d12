// Faults from outside while the program runs: each ends it with one line on standard
// error and a non-zero status, promptly, never a hang or a crash.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <fnmatch.h>
#include <unistd.h>

#include "tests/support/font_fixture.h"
#include "tests/support/process.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"

namespace {

using namespace std::chrono_literals;

class RunningProgram : public testing::Test {
  protected:
    XvfbServer server;
    // Each test's font family is its own, ready before the program starts.
    FontFixture fonts{"Tessaline Fault Sans", {"file=regular.ttf"}};
    ChildProcess program = start_process({TESSALINE_BINARY}, {fonts.environment()});
    ::Window window = 0;

    void SetUp() override {
        XClient client;
        window = client.find_window("Tessaline", 10s);
        ASSERT_NE(window, 0u) << "no window named Tessaline within 10 s; the program printed: "
                              << read_file(program.err_path);
        ASSERT_FALSE(wait_process(program, 200ms).has_value()) << read_file(program.err_path);
    }
    // The program must stop on its own within seconds (a busy machine may take more than
    // one), with one line of report matching one of the patterns ("*" is any text).
    void expect_stopped_with_one_of(const std::vector<std::string>& reports) {
        const auto status = wait_process(program, 5s);
        ASSERT_TRUE(status.has_value()) << "still running";
        EXPECT_EQ(*status, 1);
        const std::string err = read_file(program.err_path);
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&](const std::string& report) {
            return fnmatch(("tessaline: " + report + "\n").c_str(), err.c_str(), 0) == 0;
        })) << err;
        EXPECT_EQ(read_file(program.out_path), "");
    }
};

TEST_F(RunningProgram, StopsWhenTheXServerGoesAway) {
    server.stop();
    expect_stopped_with_one_of({"lost the connection to the X server"});
}

TEST_F(RunningProgram, StopsOnAnXProtocolError) {
    // Another client destroys the window: the next picture put into it is refused, a put
    // from shared memory (MIT-SHM's request 3).
    XClient client;
    int shm_request = 0, first_event = 0, first_error = 0;
    ASSERT_TRUE(
        XQueryExtension(client.display(), "MIT-SHM", &shm_request, &first_event, &first_error));
    XDestroyWindow(client.display(), window);
    client.sync();
    expect_stopped_with_one_of(
        {"X error BadDrawable (*) in request " + std::to_string(shm_request) + ".3"});
}

TEST_F(RunningProgram, StopsWhenTheFontFileIsDeleted) {
    const std::string file = fonts.font_path("regular.ttf");
    ASSERT_EQ(std::remove(file.c_str()), 0);
    // Gone before Fontconfig lists it, the family goes with it; gone after, its read fails.
    expect_stopped_with_one_of({"sans-serif resolves to no font family",
                                "cannot read font file " + file + ": No such file or directory"});
}

TEST_F(RunningProgram, StopsWhenTheFontFileIsTruncated) {
    const std::string file = fonts.font_path("regular.ttf");
    ASSERT_EQ(truncate(file.c_str(), 100), 0);
    // Fontconfig's cache may still list the file (FreeType cannot open it) or may have been
    // rebuilt without it (sans-serif finds no family): either way it stops.
    expect_stopped_with_one_of({"cannot open font file " + file + " (FreeType error *)",
                                "sans-serif resolves to no font family"});
}

} // namespace
