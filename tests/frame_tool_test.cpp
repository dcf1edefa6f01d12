// tessaline-frame run as a user runs it: the PNG it writes, and how it refuses bad requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/frame_tool.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/webp_reader.h"
#include "tools/frame_memory.h"
#include "tools/frame_options.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts the built tessaline-frame as a child process and compares its exit status, both output
// streams and the files it leaves with what was expected. The FrameTool fixture gives a test its
// own directory and the helpers for running and comparing, and the fixtures derived from it add a
// table of cases. Expected pictures come from scene_at, painted in the test process, or from the
// single-frame form of the tool, which is itself checked against scene_at; sequences, raw streams
// and animations are then held against those. Status 2 stands for a refused command line, status 1
// for a request that failed later.
const std::string usage = "usage: tessaline-frame [--force] [--size WxH] ELAPSED_MS OUT.png";
const std::string sequence_usage =
    "usage: tessaline-frame [--force] [--size WxH] [--jobs N] --from "
    "MS --to MS --fps N (--out DIR | --raw | --webp OUT.webp)";
// Printed alone when the words fit no form at all.
const std::string all_usage =
    "usage: tessaline-frame [--force] [--size WxH] ELAPSED_MS OUT.png\n"
    "       tessaline-frame [--force] [--size WxH] [--jobs N] --from MS --to MS --fps N --out DIR\n"
    "       tessaline-frame [--size WxH] [--jobs N] --from MS --to MS --fps N --raw\n"
    "       tessaline-frame [--force] [--size WxH] [--jobs N] --from MS --to MS --fps N --webp "
    "OUT.webp\n";

// What a refused --size says before the usage.
std::string size_refusal(const std::string& size) {
    // The rejected text is quoted back unchanged, so a case passes the same string to the tool and
    // to this function. Of the sizes named, 450x270 is 1800x1080 divided by 4, and 4800x2880 is it
    // times 8/3.
    return "--size must be 1800x1080 divided by a whole number, such as 900x540 or 450x270, or "
           "1800x1080 times a scale up to 4 with both sides whole, such as 3600x2160 or "
           "4800x2880, not \"" +
           size + "\"";
}

// The count is tested first, so back() is not reached for an empty string, where it would be
// undefined.
bool one_line(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n';
}

// Each test gets a fresh directory of its own.
class FrameTool : public testing::Test {
  protected:
    // Runs before the fixture's members are destroyed, so the directory held by temp is still
    // there to be walked.
    void TearDown() override {
        // A test that failed half-way may have left a directory read-only.
        std::error_code ignored;
        // A directory gets its permissions back in the loop body before the increment descends
        // into it, so one that could not be listed can be by then. Errors go to `ignored` because
        // an exception here would hide the failure that left the directory in that state.
        for (auto it = fs::recursive_directory_iterator(dir, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }

    // Runs the tool with `args` on a small file system of its own (`access` "rw" or "ro"),
    // made by tmpfs_run in a process of its own, where the relative path "frames" names a
    // directory made there; what the tool leaves in it is copied to `copy_to`. The test
    // process keeps its own namespaces, and nothing stays mounted. The test is skipped, and
    // says why, only where the kernel refuses to mount without root; any other failure to
    // make the file system fails it. Callers return when the test is skipped or failed.
    void run_tool_on_tmpfs(const char* access, const std::vector<std::string>& args,
                           const fs::path& copy_to, Outcome& outcome) {
        // The words up to the binary's path are for tmpfs_run: size, access, the directory to make
        // and where to copy it. What follows the path is the tool's own command line.
        std::vector<std::string> argv{
            TMPFS_RUN, "64k", access, "frames", copy_to.string(), TESSALINE_FRAME_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess child = start_process(argv);
        const auto status = wait_process(child, 120s);
        kill_process(child);
        // -1 stands for a wait that gave no status; an exit status is never negative, so no
        // expected status can match it by chance.
        outcome = {status.value_or(-1), read_file(child.out_path), read_file(child.err_path)};
        // Status 77 is read as a refused mount and 125 as another failure of tmpfs_run, so neither
        // is taken for a result of the tool. Both macros return from this function alone and need
        // it to return void, which is why the outcome goes out through a reference and the caller
        // must check IsSkipped() and HasFatalFailure().
        if (outcome.status == 77) GTEST_SKIP() << outcome.err;
        ASSERT_NE(outcome.status, 125) << outcome.err;
    }

    // Runs the tool with "OUT" standing for `out_name` in the test's directory, expects a
    // refusal with status 2 that prints nothing on standard output and writes nothing, and
    // returns what it printed on standard error.
    std::string refusal(std::vector<std::string> args, const std::string& out_name) {
        const std::string out = (dir / out_name).string();
        // Whole arguments are compared, so "--out" and "OUT.png" stay as they are. A case without
        // "OUT" passes through unchanged.
        std::replace(args.begin(), args.end(), std::string("OUT"), out);
        const Outcome outcome = run_tool(args);
        // These are EXPECTs because an ASSERT cannot be used in a function that returns a value;
        // the caller still gets the error text to compare.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(entries().empty()) << "nothing is written";
        return outcome.err;
    }

    // Lists the names directly inside `where`, or inside the test's directory when it is empty,
    // subdirectories included. A directory that does not exist makes the iterator throw, which
    // fails the test.
    std::vector<std::string> entries(const fs::path& where = {}) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where.empty() ? dir : where))
            names.push_back(entry.path().filename().string());
        // A directory is read in no particular order, so the names are sorted to be comparable
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The PNG holds exactly the canvas the program presents at that time.
    void expect_frame(const fs::path& png, float elapsed_ms) const {
        CanvasPtr written = read_png(png.string());
        // The sizes must be settled before the pixels are compared: the mismatch below is given no
        // end for the second picture and would read past a smaller one.
        ASSERT_EQ(canvas_width(*written), 1800);
        ASSERT_EQ(canvas_height(*written), 1080);
        const CanvasPtr canvas = scene_at(elapsed_ms);
        const auto want = canvas_pixels(*canvas);
        const auto got = canvas_pixels(*written);
        const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin());
        // The index runs row by row, 1800 pixels to a row: a difference at 5407 is row 3, column
        // 7.
        EXPECT_EQ(w, want.end()) << "first difference at pixel " << (w - want.begin());
    }

    TempDir temp{"tessaline-frame-test"};
    // Initialized from temp, so it has to be declared after it.
    const fs::path dir = temp.path();
};

// The time is kept as text so that the very same characters go on the command line and, through
// stof, into the expected scene.
class FrameToolTimes : public FrameTool, public testing::WithParamInterface<const char*> {};

TEST_P(FrameToolTimes, WritesTheSceneAtThatTimeSilently) {
    const fs::path out = dir / "frame.png";
    const Outcome outcome = run_tool({GetParam(), out.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // The times in this suite are whole numbers far below 2^24, so a float holds them exactly and
    // both sides paint the same instant.
    expect_frame(out, std::stof(GetParam()));
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"}) << "temporary files left behind";
}

// 14401 lies just past the phase boundary at 14400 ms, where a time off by a little would show
// another scene.
INSTANTIATE_TEST_SUITE_P(Times, FrameToolTimes,
                         testing::Values("1", "5000", "14401", "18000", "30000"));

// One refused command line. An empty `why` means that the words fit no form, and the full list of
// forms is expected in place of a reason.
struct BadArguments {
    std::string name;
    std::vector<std::string> args; // "OUT" stands for a path in the test's directory
    std::string why;               // what the one line says before the usage
};
class FrameToolUsage : public FrameTool, public testing::WithParamInterface<BadArguments> {};

TEST_P(FrameToolUsage, RefusesWithAUsageLineAndStatus2) {
    // A reason is joined to the single-frame usage in one line after the program's name; the full
    // list of forms is printed without that prefix.
    const std::string want = GetParam().why.empty()
                                 ? all_usage
                                 : "tessaline-frame: " + GetParam().why + "; " + usage + "\n";
    EXPECT_EQ(refusal(GetParam().args, "frame.png"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, FrameToolUsage,
    testing::Values(
        BadArguments{"Nothing", {}, ""}, BadArguments{"NoOutput", {"5000"}, ""},
        BadArguments{"OnlyForce", {"--force", "5000"}, ""},
        BadArguments{"ThreeOperands", {"5000", "OUT", "extra"}, ""},
        BadArguments{"NotANumber",
                     {"abc", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"abc\""},
        BadArguments{"Negative",
                     {"-5", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"-5\""},
        BadArguments{"Fraction",
                     {"1.5", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"1.5\""},
        BadArguments{"TrailingJunk",
                     {"12x", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"12x\""},
        BadArguments{"Plus",
                     {"+5", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"+5\""},
        BadArguments{"Space",
                     {" 5", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \" 5\""},
        BadArguments{"Empty",
                     {"", "OUT"},
                     "ELAPSED_MS must be a whole number of milliseconds, 0 or more, not \"\""},
        BadArguments{"Overflow",
                     {"18446744073709551616", "OUT"},
                     "ELAPSED_MS 18446744073709551616 is too large"},
        BadArguments{"EmptyOutput", {"5000", ""}, "OUT.png is empty"},
        BadArguments{
            "SizeNotAWholeFraction", {"--size", "500x300", "5000", "OUT"}, size_refusal("500x300")},
        BadArguments{"SizeOtherShape", {"--size=900x270", "5000", "OUT"}, size_refusal("900x270")},
        // Widths that do not divide 1800, whose height the rounded-down quotient would still
        // take to 1080: no whole factor paints them.
        BadArguments{
            "SizeWidthNotDividing", {"--size", "700x540", "5000", "OUT"}, size_refusal("700x540")},
        BadArguments{"SizeWidthNotDividingAtFullHeight",
                     {"--size", "1000x1080", "5000", "OUT"},
                     size_refusal("1000x1080")},
        // Larger: the 5:3 shape, up to four times, both sides whole.
        BadArguments{"SizeFor4KVideoUnpadded",
                     {"--size", "3840x2160", "5000", "OUT"},
                     size_refusal("3840x2160")},
        BadArguments{"SizeBeyondFourTimes",
                     {"--size", "7205x4323", "5000", "OUT"},
                     size_refusal("7205x4323")},
        BadArguments{"SizeLargerNotWhole",
                     {"--size", "1801x1081", "5000", "OUT"},
                     size_refusal("1801x1081")},
        BadArguments{"SizeLargerOtherShape",
                     {"--size", "3600x2000", "5000", "OUT"},
                     size_refusal("3600x2000")},
        BadArguments{"SizeOverflowing",
                     {"--size", "18446744073709551616x18446744073709551616", "5000", "OUT"},
                     size_refusal("18446744073709551616x18446744073709551616")},
        BadArguments{"ForceWithValue", {"--force=yes", "5000", "OUT"}, "--force takes no value"},
        BadArguments{
            "UnknownOption", {"--frobnicate", "5000", "OUT"}, "unknown option --frobnicate"}),
    [](const auto& info) { return info.param.name; });

// --help wins over everything else on the line: every form on standard output, status 0.
TEST_F(FrameTool, HelpPrintsEveryForm) {
    // The second line has a bad --from, no --to and a stray operand; it would be refused with
    // status 2 if --help were not looked for before the rest is judged.
    for (const auto& args : {std::vector<std::string>{"--help"},
                             std::vector<std::string>{"--from", "x", "--raw", "--help", "5000"}}) {
        const Outcome outcome = run_tool(args);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, all_usage);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(entries().empty());
}

// 2^64 - 1 is the largest time that is accepted, the neighbour of the Overflow case above. As a
// float it rounds to 2^64, and the expected scene is painted from that same rounded value.
TEST_F(FrameTool, LargestWholeNumberIsAccepted) {
    const fs::path out = dir / "frame.png";
    const Outcome outcome = run_tool({"18446744073709551615", out.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    expect_frame(out, 18446744073709551615.0f);
}

TEST_F(FrameTool, UnwritablePathIsReportedInOneLine) {
    // The parent directory does not exist, and the tool does not make it for a single frame.
    const fs::path out = dir / "missing" / "frame.png";
    const Outcome outcome = run_tool({"5000", out.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "tessaline-frame: cannot write " + out.string() + ": No such file or directory\n");
}

TEST_F(FrameTool, ExistingFileIsKeptWithoutForce) {
    const fs::path out = dir / "frame.png";
    std::ofstream(out) << "keep";
    const Outcome outcome = run_tool({"5000", out.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tessaline-frame: " + out.string() +
                               " already exists; give --force to overwrite it\n");
    // The old content shows that the file was not truncated before the refusal, and the listing
    // that no temporary file stayed beside it.
    EXPECT_EQ(read_file(out), "keep");
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"});
}

TEST_F(FrameTool, DanglingLinkCountsAsExisting) {
    const fs::path out = dir / "frame.png";
    // A check that follows links would find nothing at the target and call the name free. The link
    // must count as an existing file, and the target must not be created through it.
    fs::create_symlink(dir / "nowhere", out);
    EXPECT_EQ(run_tool({"5000", out.string()}).status, 1);
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(FrameTool, ForceOverwritesWhereverItStands) {
    const fs::path out = dir / "frame.png";
    for (const auto& args : {std::vector<std::string>{"--force", "5000", out.string()},
                             std::vector<std::string>{"5000", out.string(), "--force"}}) {
        // Written anew in both rounds; otherwise the second would overwrite the first round's
        // correct picture and could pass without writing anything.
        std::ofstream(out) << "old";
        const Outcome outcome = run_tool(args);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        expect_frame(out, 5000);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"});
}

TEST_F(FrameTool, ForceOntoADirectoryFailsAndLeavesNothingBehind) {
    const fs::path out = dir / "frames";
    fs::create_directory(out);
    const Outcome outcome = run_tool({"--force", "5000", out.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(one_line(outcome.err)) << outcome.err;
    // rfind with position 0 can match at the start alone, which makes this a prefix test. The
    // system's reason after the prefix is left open.
    EXPECT_EQ(outcome.err.rfind("tessaline-frame: cannot write " + out.string() + ": ", 0), 0u)
        << outcome.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"frames"});
    // The picture must not have been put inside the directory under some other name.
    EXPECT_TRUE(fs::is_empty(out));
}

// Without any font only the first phase, which draws the emblem glyph, fails: with the
// lookup's report in one line, status 1, and no file.
TEST_F(FrameTool, PainterFailuresAreReportedInOneLine) {
    // A valid configuration that lists no font directories, so a lookup has nothing to find.
    const fs::path config = dir / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    // Added to the tool's environment so that fontconfig reads this file and not the system's
    // configuration.
    const std::vector<std::string> no_fonts{"FONTCONFIG_FILE=" + config.string(),
                                            "FONTCONFIG_PATH=" + dir.string()};

    const fs::path later = dir / "later.png";
    // 18000 ms is past the first phase. Its success shows that the lack of fonts harms no frame
    // that draws no glyph, so the failure at 1 ms below comes from the emblem.
    const Outcome fine = run_tool({"18000", later.string()}, no_fonts);
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");

    const fs::path early = dir / "early.png";
    const Outcome outcome = run_tool({"1", early.string()}, no_fonts);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "tessaline-frame: sans-serif resolves to no font family\n");
    // The directory already holds the configuration and the later frame, so the one name is
    // checked instead of the whole listing.
    EXPECT_FALSE(fs::exists(early));
}

// A new PNG gets the mode any new file gets under the user's umask, not the private mode
// of the temporary file it was written as.
class FrameToolMode : public FrameTool, public testing::WithParamInterface<mode_t> {};

// The umask is set in a shell that then replaces itself with the tool, because setting it in the
// test process would change the files that later tests make.
TEST_P(FrameToolMode, FollowsTheUmask) {
    const fs::path out = dir / "frame.png";
    char umask_text[8];
    std::snprintf(umask_text, sizeof umask_text, "%03o", GetParam());
    // With sh -c, the words after the script become $0, $1 and $2: the tool's path, the umask and
    // the output path. Passing them this way spares quoting the paths inside the script.
    ChildProcess child = start_process({"/bin/sh", "-c", "umask $1 && exec \"$0\" 19800 \"$2\"",
                                        TESSALINE_FRAME_BINARY, umask_text, out.string()});
    ASSERT_EQ(wait_process(child, 60s), 0) << read_file(child.err_path);
    struct stat status {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    // 07777 drops the file type bits from st_mode. A umask of 022 leaves 0644, 002 leaves 0664,
    // 077 leaves 0600 and 000 leaves 0666.
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~GetParam()) << "umask " << umask_text;
}

INSTANTIATE_TEST_SUITE_P(Umasks, FrameToolMode, testing::Values(022, 077, 002, 000),
                         [](const auto& info) {
                             // The value is printed in octal, so 022 gives Umask022 and not the
                             // decimal 18.
                             char name[16];
                             std::snprintf(name, sizeof name, "Umask%03o", info.param);
                             return std::string(name);
                         });

// ---- sequences ----

// The frame count for every span and rate agrees with counting the frames one by one.
TEST(FrameTimes, CountMatchesTheFramesThatFallWithinTheSpan) {
    // Counting by hand works because the offsets rise with k. At 30 fps they are 0, 33, 67 and 100
    // ms, so a span of 99 holds three frames and a span of 100 holds four. Both ends of the span
    // count, hence a span of 0 holds one frame.
    for (const std::uint32_t fps : {1u, 7u, 16u, 24u, 25u, 30u, 60u, 999u, 1000u})
        for (std::uint64_t span = 0; span <= 2100; ++span) {
            std::uint64_t k = 0;
            while (frame_offset_ms(k, fps) <= span) ++k;
            ASSERT_EQ(frame_count_within(span, fps, max_sequence_frames), k)
                << span << " ms at " << fps << " fps";
        }
}

// At 1 fps, 999,999 ms hold the frames at 0 to 999 s, which is 1000, and 999,999,000 ms hold
// exactly the million allowed. With the largest span at 1000 fps the count would be 2^64, which
// wraps to 0 in 64 bits and would pass for a small number. The last line lifts the limit to show
// that a huge count that does fit is still exact.
TEST(FrameTimes, CountsBeyondTheLimitAreRefusedWithoutOverflow) {
    EXPECT_EQ(frame_count_within(999'999, 1, 1'000'000), 1'000u);
    EXPECT_EQ(frame_count_within(999'999'000, 1, 1'000'000), 1'000'000u);
    EXPECT_EQ(frame_count_within(999'999'999, 1000, 1'000'000), std::nullopt);
    EXPECT_EQ(frame_count_within(UINT64_MAX, 1000, 1'000'000), std::nullopt);
    EXPECT_EQ(frame_count_within(UINT64_MAX, 1, UINT64_MAX), UINT64_MAX / 1000 + 1);
}

// `times` lists the millisecond that each frame must show, so its length is also the number of
// frames expected.
struct Sequence {
    std::string name;
    std::vector<std::string> range; // the options before --out or --raw
    std::vector<std::uint64_t> times;
};
class FrameToolSequence : public FrameTool, public testing::WithParamInterface<Sequence> {};

// Every frame is the single-frame tool's PNG for its time, byte for byte.
TEST_P(FrameToolSequence, WritesNumberedFramesAtRoundedTimes) {
    const fs::path frames = dir / "frames";
    std::vector<std::string> args = GetParam().range;
    args.insert(args.end(), {"--out", frames.string()});
    const Outcome outcome = run_tool(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "") << "no progress bar without a terminal";

    std::vector<std::string> want_names;
    for (std::size_t k = 0; k < GetParam().times.size(); ++k) {
        char name[32];
        // Six digits with leading zeros make the sorted listing agree with the order of the
        // frames.
        std::snprintf(name, sizeof name, "frame-%06zu.png", k);
        want_names.push_back(name);
    }
    // Must hold before the loop below, which reads the files under these names.
    ASSERT_EQ(entries(frames), want_names);
    for (std::size_t k = 0; k < GetParam().times.size(); ++k) {
        const fs::path single = dir / ("single-" + std::to_string(k) + ".png");
        ASSERT_EQ(run_tool({std::to_string(GetParam().times[k]), single.string()}).status, 0);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files' bytes on a
        // failure.
        EXPECT_TRUE(read_file(frames / want_names[k]) == read_file(single))
            << want_names[k] << " differs from the frame at " << GetParam().times[k] << " ms";
    }
}

// Times are rounded from the exact k * 1000 / fps and not added up from a rounded step: at 30 fps
// frame 2 is at 66.67 ms, so 67 and not 66. At 16 fps frame 1 falls on 62.5 and goes up to 63. At
// 1 fps from 1000 the next frame would be at 2000, past 1999. The options come in both spellings
// and in different orders.
INSTANTIATE_TEST_SUITE_P(
    Ranges, FrameToolSequence,
    testing::Values(
        Sequence{"ThirtyPerSecondToTheNearestMillisecond",
                 {"--from", "0", "--to", "100", "--fps", "30"},
                 {0, 33, 67, 100}},
        Sequence{"HalvesRoundUp", {"--from=0", "--to=125", "--fps=16"}, {0, 63, 125}},
        Sequence{"ToBetweenFrames", {"--from", "1000", "--to", "1999", "--fps", "1"}, {1000}},
        Sequence{"OneInstant", {"--fps", "25", "--to", "20000", "--from", "20000"}, {20000}},
        Sequence{"AcrossAPhaseBoundary",
                 {"--from", "14399", "--to", "14401", "--fps", "1000"},
                 {14399, 14400, 14401}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FrameTool, ExistingFramesAreKeptWithoutForce) {
    const fs::path frames = dir / "frames";
    fs::create_directory(frames);
    // The third of the four frames, so a tool that checked a name just before writing it would
    // already have left two frames behind.
    std::ofstream(frames / "frame-000002.png") << "keep";
    const std::vector<std::string> args{"--from", "0",  "--to",  "100",
                                        "--fps",  "30", "--out", frames.string()};
    const Outcome refused = run_tool(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tessaline-frame: " + (frames / "frame-000002.png").string() +
                               " already exists; give --force to overwrite it\n");
    // Neither frame 0 nor frame 1 is there: the names are checked before the first frame is
    // written.
    EXPECT_EQ(entries(frames), std::vector<std::string>{"frame-000002.png"}) << "nothing written";

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    const Outcome outcome = run_tool(forced);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(entries(frames).size(), 4u);
    // Frame 2 at 30 fps is at 67 ms; the kept text has been replaced by a whole picture.
    expect_frame(frames / "frame-000002.png", 67);
}

// A frame file that appears after the tool checked the names, while it renders, is kept all
// the same: the run stops at that frame and says so.
TEST_F(FrameTool, FrameThatAppearsDuringTheRunIsKept) {
    const fs::path frames = dir / "frames";
    fs::create_directory(frames);
    // The watch is in place before the tool starts, so the first frame's arrival cannot slip by
    // unseen.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0) << std::strerror(errno);
    // Closes the descriptor on every way out, including the returns hidden in the ASSERT macros
    // below.
    struct Close {
        int fd;
        ~Close() { close(fd); }
    } closing{watch};
    // A name can appear by a rename into the directory or by being created there, for instance as
    // a link; both events are watched.
    ASSERT_GE(inotify_add_watch(watch, frames.c_str(), IN_MOVED_TO | IN_CREATE), 0);
    // One worker renders one frame at a time, so when the first frame takes its name the
    // last one is twenty renders away.
    ChildProcess tool = start_process({TESSALINE_FRAME_BINARY, "--jobs", "1", "--from", "0", "--to",
                                       "2000", "--fps", "10", "--out", frames.string()});
    const fs::path late = frames / "frame-000020.png";
    bool first_written = false;
    // Each wait lasts up to 60 s. On a timeout or an error poll returns 0 or less, the loop ends,
    // and the ASSERT after it reports the tool's own message.
    for (pollfd ready{watch, POLLIN, 0}; !first_written && poll(&ready, 1, 60'000) > 0;) {
        // One read can deliver several events packed together. The buffer is aligned for the event
        // type because its bytes are read in place through a cast pointer.
        alignas(inotify_event) char buffer[4096];
        const ssize_t n = read(watch, buffer, sizeof buffer);
        // A failed read returns -1, and the loop body is then skipped.
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Once set, the flag stays set for the other events in the buffer. An event with len 0
            // carries no name, so len is tested before the name is read.
            first_written =
                first_written || (event->len > 0 && std::string(event->name) == "frame-000000.png");
            // Events vary in length: the name and its padding follow the fixed part, and len
            // counts both.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ASSERT_TRUE(first_written) << "the first frame never took its name: "
                               << read_file(tool.err_path);
    {
        // O_EXCL makes this fail if the tool has already written the last frame, so the test
        // cannot pass by replacing the tool's file with its own.
        const int fd = open(late.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
        ASSERT_GE(fd, 0) << "the tool wrote the last frame before the test could: "
                         << std::strerror(errno);
        ASSERT_EQ(write(fd, "keep", 4), 4);
        close(fd);
    }
    EXPECT_EQ(wait_process(tool, 120s), 1);
    EXPECT_EQ(read_file(tool.err_path), "tessaline-frame: " + late.string() +
                                            " already exists; give --force to overwrite it\n");
    EXPECT_EQ(read_file(late.string()), "keep");
    const std::vector<std::string> left = entries(frames);
    // 0 to 2000 ms at 10 fps is 21 frames, numbered 0 to 20. The twenty before the taken name are
    // kept, and a leftover temporary file would raise the count.
    EXPECT_EQ(left.size(), 21u) << "frames 0 to 19 and the one that appeared, and nothing else";
    EXPECT_EQ(left.back(), "frame-000020.png");
}

// Raw frames are the canvas's words in order: B, G, R, A bytes on this machine.
TEST_F(FrameTool, RawStreamHoldsEveryFrameAsTheCanvas) {
    // 100 fps puts the frames 10 ms apart: 19990, 20000 and 20010.
    const Outcome outcome = run_tool({"--from", "19990", "--to", "20010", "--fps", "100", "--raw"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    constexpr std::size_t frame_bytes = 1800 * 1080 * 4;
    // 1800 * 1080 * 4 is 7,776,000 bytes a frame. The exact total rules out headers or padding
    // between the frames.
    ASSERT_EQ(outcome.out.size(), 3 * frame_bytes);
    // The first and the last frame are compared; a shift anywhere before the last one would spoil
    // its comparison.
    for (const auto& [k, elapsed_ms] : {std::pair{0, 19990.0f}, {2, 20010.0f}}) {
        const CanvasPtr canvas = scene_at(elapsed_ms);
        const auto pixels = canvas_pixels(*canvas);
        EXPECT_EQ(outcome.out.compare(k * frame_bytes, frame_bytes,
                                      reinterpret_cast<const char*>(pixels.data()), frame_bytes),
                  0)
            << "frame " << k;
    }
}

// Each pixel of a smaller picture is the rounded mean of the block of the canvas it covers.
TEST_F(FrameTool, SizeAveragesBlocksOfTheCanvas) {
    const fs::path full = dir / "full.png", small = dir / "small.png";
    ASSERT_EQ(run_tool({"19800", full.string()}).status, 0);
    // 450x270 is a quarter of the canvas each way, so one small pixel stands for a block of 4 by
    // 4.
    ASSERT_EQ(run_tool({"--size", "450x270", "19800", small.string()}).status, 0);
    CanvasPtr big = read_png(full.string()), little = read_png(small.string());
    ASSERT_EQ(canvas_width(*little), 450);
    ASSERT_EQ(canvas_height(*little), 270);
    const auto from = canvas_pixels(*big), to = canvas_pixels(*little);
    std::size_t wrong = 0, mixed = 0;
    for (std::size_t y = 0; y < 270; ++y)
        for (std::size_t x = 0; x < 450; ++x) {
            std::uint32_t want = 0;
            bool uniform = true;
            // The four 8-bit channels of a word are averaged apart from one another, with c as the
            // shift of the channel.
            for (int c = 0; c < 32; c += 8) {
                std::uint32_t sum = 0;
                for (std::size_t dy = 0; dy < 4; ++dy)
                    for (std::size_t dx = 0; dx < 4; ++dx) {
                        const std::uint32_t word = from[(y * 4 + dy) * 1800 + x * 4 + dx];
                        sum += word >> c & 0xFF;
                        // Compares whole words with the block's top left pixel, to tell blocks
                        // that have something to average from flat ones.
                        uniform = uniform && word == from[y * 4 * 1800 + x * 4];
                    }
                // Adding 8, half of the 16 pixels, rounds to the nearest. A block with eight
                // pixels at 255 and eight at 0 sums to 2040; 2048 / 16 gives 128, where plain
                // division would give 127.
                want |= (sum + 8) / 16 << c;
            }
            wrong += to[y * 450 + x] != want;
            mixed += !uniform;
        }
    // Differences are counted over the picture and reported once, not pixel by pixel.
    EXPECT_EQ(wrong, 0u);
    // In flat blocks, picking one pixel gives the same result as the mean, so without enough mixed
    // blocks the test would prove little.
    EXPECT_GT(mixed, 100u) << "the picture has edges to average";

    // The raw stream at this size must hold the same averaged pixels as the PNG, in 450 * 270 * 4
    // = 486,000 bytes.
    const Outcome raw =
        run_tool({"--size", "450x270", "--from", "19800", "--to", "19800", "--fps", "1", "--raw"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    ASSERT_EQ(raw.out.size(), 450u * 270 * 4);
    EXPECT_EQ(raw.out.compare(0, raw.out.size(), reinterpret_cast<const char*>(to.data()),
                              to.size_bytes()),
              0);
}

// Larger than the canvas, the picture is painted at that scale, not stretched: the single
// frame is the scene painted at the scale, and a sequence on two workers, its raw stream
// and its animation hold exactly the single frames.
struct ScaledOutput {
    std::string name;
    std::string size;
    Scale scale;
};
class FrameToolScaled : public FrameTool, public testing::WithParamInterface<ScaledOutput> {};

TEST_P(FrameToolScaled, PaintsAtTheScaleInEveryOutput) {
    const std::string size = GetParam().size;
    // 50 ms apart, which is the step of the 20 fps used for the sequences below, so both ways of
    // asking give the same two instants.
    const std::vector<std::uint64_t> times{14350, 14400};
    std::vector<CanvasPtr> singles;
    for (const std::uint64_t ms : times) {
        const fs::path png = dir / ("single-" + std::to_string(ms) + ".png");
        const Outcome outcome = run_tool({"--size", size, std::to_string(ms), png.string()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        singles.push_back(read_png(png.string()));
        // Painted at the scale in the test process; a picture enlarged after painting at 1800x1080
        // would differ from it along the edges.
        const CanvasPtr want = scene_at(static_cast<float>(ms), GetParam().scale);
        ASSERT_EQ(canvas_width(*singles.back()), canvas_width(*want));
        ASSERT_EQ(canvas_height(*singles.back()), canvas_height(*want));
        EXPECT_TRUE(std::ranges::equal(canvas_pixels(*singles.back()), canvas_pixels(*want)))
            << "the frame at " << ms << " ms is not the scene painted at " << size;
    }

    const std::vector<std::string> range{"--size", size,    "--from", "14350",  "--to",
                                         "14400",  "--fps", "20",     "--jobs", "2"};
    // Runs the same range with the destination given, so the three outputs differ in nothing but
    // their form.
    auto run = [&](const std::vector<std::string>& output) {
        std::vector<std::string> args = range;
        args.insert(args.end(), output.begin(), output.end());
        return run_tool(args);
    };
    const fs::path frames = dir / "frames";
    const Outcome files = run({"--out", frames.string()});
    ASSERT_EQ(files.status, 0) << files.err;
    const std::vector<std::string> names{"frame-000000.png", "frame-000001.png"};
    ASSERT_EQ(entries(frames), names);
    // Whole files are compared, not just pixels, so a sequence must also encode its PNGs as the
    // single-frame form does.
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_TRUE(read_file(frames / names[k]) ==
                    read_file(dir / ("single-" + std::to_string(times[k]) + ".png")))
            << "frame " << k;

    const Outcome raw = run({"--raw"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    // Taken from the picture read back, since the frame size depends on the case: 3600x2160 makes
    // 31,104,000 bytes.
    const std::size_t frame_bytes = canvas_pixels(*singles[0]).size_bytes();
    ASSERT_EQ(raw.out.size(), times.size() * frame_bytes);
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(raw.out.compare(k * frame_bytes, frame_bytes,
                                  reinterpret_cast<const char*>(canvas_pixels(*singles[k]).data()),
                                  frame_bytes),
                  0)
            << "raw frame " << k;

    const fs::path webp = dir / "scaled.webp";
    const Outcome animation = run({"--webp", webp.string()});
    ASSERT_EQ(animation.status, 0) << animation.err;
    const std::vector<WebpFrame> decoded = decode_webp(read_file(webp));
    // The count is settled first because the loop indexes `decoded` by frame number.
    ASSERT_EQ(decoded.size(), times.size());
    // Exact equality demands that the animation keep the pixels without loss.
    for (std::size_t k = 0; k < times.size(); ++k)
        EXPECT_TRUE(std::ranges::equal(decoded[k].pixels, canvas_pixels(*singles[k])))
            << "animation frame " << k;
}

// One whole factor and one fraction; with 8/3, canvas coordinates do not in general land on whole
// pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameToolScaled,
                         testing::Values(ScaledOutput{"For4KVideo", "3600x2160", {2, 1}},
                                         ScaledOutput{"EightThirds", "4800x2880", {8, 3}}),
                         [](const auto& info) { return info.param.name; });

// Frames are shared out among workers, yet the files and the raw stream are exactly those
// of one worker, frame for frame and in order.
class FrameToolJobs : public FrameTool, public testing::WithParamInterface<const char*> {};

TEST_P(FrameToolJobs, MakeTheFramesOfOneJob) {
    // Five frames across the first change of phase.
    const std::vector<std::string> range{"--from", "14350", "--to", "14450", "--fps", "40"};
    // The number of jobs and the destination vary while the range stays fixed, so a difference
    // between two runs comes from the workers.
    auto run = [&](const std::string& jobs, const std::vector<std::string>& output) {
        std::vector<std::string> args = range;
        args.insert(args.end(), {"--jobs", jobs});
        args.insert(args.end(), output.begin(), output.end());
        return run_tool(args);
    };
    const fs::path one = dir / "one", many = dir / "many";
    ASSERT_EQ(run("1", {"--out", one.string()}).status, 0);
    const Outcome outcome = run(GetParam(), {"--out", many.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    ASSERT_EQ(entries(many), entries(one));
    // Two empty directories would also be equal, so the number is pinned as well.
    ASSERT_EQ(entries(many).size(), 5u);
    for (const std::string& name : entries(one))
        EXPECT_TRUE(read_file(many / name) == read_file(one / name)) << name;

    const Outcome raw_one = run("1", {"--raw"}), raw_many = run(GetParam(), {"--raw"});
    ASSERT_EQ(raw_many.status, 0) << raw_many.err;
    // Five frames of 7,776,000 bytes each; without this, two streams cut short in the same way
    // would still compare equal.
    EXPECT_EQ(raw_many.out.size(), 5u * 1800 * 1080 * 4);
    EXPECT_TRUE(raw_many.out == raw_one.out) << "the raw frames differ or come out of order";

    // The same animation: frame for frame, each as long.
    const fs::path webp_one = dir / "one.webp", webp_many = dir / "many.webp";
    ASSERT_EQ(run("1", {"--webp", webp_one.string()}).status, 0);
    const Outcome webp = run(GetParam(), {"--webp", webp_many.string()});
    ASSERT_EQ(webp.status, 0) << webp.err;
    const std::vector<WebpFrame> want = decode_webp(read_file(webp_one));
    const std::vector<WebpFrame> got = decode_webp(read_file(webp_many));
    // The decoded frames match the five rendered ones because no two neighbours are alike; the
    // count guards that assumption about the chosen range.
    ASSERT_EQ(want.size(), 5u) << "every frame differs from the one before";
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(got[i].pixels == want[i].pixels) << "frame " << i;
        // Pixels alone would not show a frame held for the wrong time.
        EXPECT_EQ(got[i].end_ms, want[i].end_ms) << "frame " << i;
    }
}

// For five frames, 2 and 3 jobs leave an uneven share, and 8 asks for more workers than there are
// frames. These counts also drive the other tests of this fixture further down.
INSTANTIATE_TEST_SUITE_P(Counts, FrameToolJobs, testing::Values("2", "3", "8"));

// Every frame of the first phase looks its font up and opens and closes its faces through
// FreeType on its worker's thread; eight workers at once make exactly the frames of one.
// Workers sharing one FreeType library fail here, mostly in closing a face whose record
// another thread's face took (or they crash, or hang): the more frames, the surer that is.
TEST_F(FrameTool, ManyFirstPhaseFramesAtEightJobsAreThoseOfOne) {
    const fs::path one = dir / "one", eight = dir / "eight";
    // 14,400 ms at 100 fps is 1441 frames, both ends counted. The small size keeps the files short
    // without leaving out the glyph work.
    const std::vector<std::string> range{"--size", "450x270", "--from", "0",
                                         "--to",   "14400",   "--fps",  "100"};
    // The one-job run comes first and serves as the reference for the other.
    for (const auto& [jobs, out] : {std::pair{"1", one}, {"8", eight}}) {
        std::vector<std::string> args = range;
        args.insert(args.end(), {"--jobs", jobs, "--out", out.string()});
        // About 40 s for one job under the sanitizers here; the others take 60 s at most.
        const Outcome outcome = run_tool(args, {}, std::chrono::seconds(240));
        ASSERT_EQ(outcome.status, 0) << jobs << " jobs: " << outcome.err;
    }
    const std::vector<std::string> names = entries(one);
    ASSERT_EQ(names.size(), 1441u);
    ASSERT_EQ(entries(eight), names);
    // Differing names are gathered and shown together, so a failure tells how many frames went
    // wrong and which.
    std::vector<std::string> differing;
    for (const std::string& name : names)
        if (read_file(one / name) != read_file(eight / name)) differing.push_back(name);
    EXPECT_EQ(differing, std::vector<std::string>{}) << "frames unlike those of one job";
    // The emblem, pure yellow, shows in the first two seconds: at 1000 ms, say.
    const CanvasPtr frame = read_png((one / "frame-000100.png").string());
    // 0xFFFFFF00 is alpha, red and green at full and blue at none. If the emblem were absent from
    // both runs, the frames would agree without having tested the font work at all.
    const auto pixels = canvas_pixels(*frame);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), 0xFFFFFF00u), 100)
        << "no emblem in the frames compared";
}

// A frame that cannot be written stops every worker: the frames before it are whole under
// their names, nothing after it is written, no temporary file is left, and the one line
// names the frame, whichever number of workers ran.
TEST_P(FrameToolJobs, StopAtTheFirstFrameThatFails) {
    const fs::path frames = dir / "frames";
    fs::create_directories(frames / "frame-000003.png"); // a directory in the fourth frame's way
    // --force is needed to get as far as writing: without it the existing name would be refused
    // before the first frame. The range holds 81 frames, so many are still to come when the fourth
    // one fails.
    const Outcome outcome = run_tool({"--force", "--jobs", GetParam(), "--from", "19000", "--to",
                                      "21000", "--fps", "40", "--out", frames.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tessaline-frame: cannot write " +
                               (frames / "frame-000003.png").string() + ": Is a directory\n");
    // frame-000003.png in this list is the directory that the test made. Frames that other workers
    // had finished ahead of the failed one must not show up under their names.
    EXPECT_EQ(entries(frames), (std::vector<std::string>{"frame-000000.png", "frame-000001.png",
                                                         "frame-000002.png", "frame-000003.png"}));
    // Frame 2 at 40 fps is 50 ms after 19000.
    expect_frame(frames / "frame-000002.png", 19050);
}

// The emblem's font is looked up by every worker for every frame of the first phase; without
// any font the first frame's failure is the one reported, and nothing is written.
TEST_P(FrameToolJobs, ReportTheFirstFramesPainterFailure) {
    const fs::path config = dir / "fonts.conf";
    // The same configuration without font directories as in the single-frame test above.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const fs::path frames = dir / "frames";
    // The last of the three frames is past the first phase and needs no font.
    const Outcome outcome =
        run_tool({"--jobs", GetParam(), "--from", "14390", "--to", "14410", "--fps", "100", "--out",
                  frames.string()},
                 {"FONTCONFIG_FILE=" + config.string(), "FONTCONFIG_PATH=" + dir.string()});
    // The frames are at 14390, 14400 and 14410 ms. The last can succeed on another worker, and
    // that must not turn the run into a success.
    EXPECT_EQ(outcome.status, 1) << "this system finds fonts without any configuration";
    EXPECT_EQ(outcome.err, "tessaline-frame: sans-serif resolves to no font family\n");
    // The listing throws if the directory does not exist, so this also requires that the tool made
    // it before the painter failed.
    EXPECT_TRUE(entries(frames).empty());
}

class FrameToolSequenceUsage : public FrameTool,
                               public testing::WithParamInterface<BadArguments> {};

TEST_P(FrameToolSequenceUsage, RefusesWithTheSequenceUsageAndStatus2) {
    // "OUT" becomes a directory name that does not exist yet, and refusal() expects the listing to
    // stay empty, so a bad command line must be refused before the output directory is made. Among
    // the cases, 100,000,000 ms at 30 fps would make 3,000,001 frames, over the million allowed.
    EXPECT_EQ(refusal(GetParam().args, "frames"),
              "tessaline-frame: " + GetParam().why + "; " + sequence_usage + "\n");
}

// Each case breaks one part of "--from 0 --to 100 --fps 30 --out OUT".
INSTANTIATE_TEST_SUITE_P(
    Arguments, FrameToolSequenceUsage,
    testing::Values(
        BadArguments{"ToBeforeFrom",
                     {"--from", "200", "--to", "100", "--fps", "30", "--out", "OUT"},
                     "--to 100 is before --from 200"},
        BadArguments{"FromNotANumber",
                     {"--from", "abc", "--to", "100", "--fps", "30", "--out", "OUT"},
                     "--from must be a whole number of milliseconds, 0 or more, not \"abc\""},
        BadArguments{"ToNegative",
                     {"--from", "0", "--to", "-100", "--fps", "30", "--out", "OUT"},
                     "--to must be a whole number of milliseconds, 0 or more, not \"-100\""},
        BadArguments{"ToFraction",
                     {"--from", "0", "--to", "99.5", "--fps", "30", "--out", "OUT"},
                     "--to must be a whole number of milliseconds, 0 or more, not \"99.5\""},
        BadArguments{"FromTooLarge",
                     {"--from=18446744073709551616", "--to", "100", "--fps", "30", "--out", "OUT"},
                     "--from 18446744073709551616 is too large"},
        BadArguments{"ZeroRate",
                     {"--from", "0", "--to", "100", "--fps", "0", "--out", "OUT"},
                     "--fps must be a whole number of frames per second from 1 to 1000, not \"0\""},
        BadArguments{
            "NegativeRate",
            {"--from", "0", "--to", "100", "--fps", "-30", "--out", "OUT"},
            "--fps must be a whole number of frames per second from 1 to 1000, not \"-30\""},
        BadArguments{
            "FractionalRate",
            {"--from", "0", "--to", "100", "--fps", "29.97", "--out", "OUT"},
            "--fps must be a whole number of frames per second from 1 to 1000, not \"29.97\""},
        BadArguments{
            "RateFinerThanMilliseconds",
            {"--from", "0", "--to", "100", "--fps", "1001", "--out", "OUT"},
            "--fps must be a whole number of frames per second from 1 to 1000, not \"1001\""},
        BadArguments{"TooManyFrames",
                     {"--from", "0", "--to", "100000000", "--fps", "30", "--out", "OUT"},
                     "that range makes more than 1000000 frames, too many for one run"},
        BadArguments{"MissingTo", {"--from", "0", "--fps", "30", "--out", "OUT"}, "missing --to"},
        BadArguments{
            "MissingRate", {"--from", "0", "--to", "100", "--out", "OUT"}, "missing --fps"},
        BadArguments{"RateWithoutValue",
                     {"--from", "0", "--to", "100", "--out", "OUT", "--fps"},
                     "--fps needs a value"},
        BadArguments{"NoDestination",
                     {"--from", "0", "--to", "100", "--fps", "30"},
                     "missing --out DIR, --raw or --webp OUT.webp"},
        BadArguments{"TwoDestinations",
                     {"--from", "0", "--to", "100", "--fps", "30", "--out", "OUT", "--raw"},
                     "give --out DIR or --raw, not both"},
        BadArguments{"EmptyDirectory",
                     {"--from", "0", "--to", "100", "--fps", "30", "--out", ""},
                     "--out is empty"},
        BadArguments{"StrayOperand",
                     {"--from", "0", "--to", "100", "--fps", "30", "--out", "OUT", "5000"},
                     "unexpected operand \"5000\""},
        BadArguments{"NoJobs",
                     {"--from", "0", "--to", "100", "--fps", "30", "--jobs", "0", "--out", "OUT"},
                     "--jobs must be a whole number from 1 to 256, not \"0\""},
        BadArguments{"TooManyJobs",
                     {"--from", "0", "--to", "100", "--fps", "30", "--jobs=257", "--out", "OUT"},
                     "--jobs must be a whole number from 1 to 256, not \"257\""},
        BadArguments{"RawAndWebp",
                     {"--from", "0", "--to", "100", "--fps", "30", "--raw", "--webp", "OUT"},
                     "give --raw or --webp OUT.webp, not both"},
        BadArguments{"EmptyWebp",
                     {"--from", "0", "--to", "100", "--fps", "30", "--webp", ""},
                     "--webp is empty"},
        BadArguments{"RawWithValue",
                     {"--from", "0", "--to", "100", "--fps", "30", "--raw=yes"},
                     "--raw takes no value"},
        // --jobs belongs to sequences alone, so one frame with it is a sequence gone wrong.
        BadArguments{
            "JobsForOneFrame", {"--jobs", "2", "5000", "OUT"}, "unexpected operand \"5000\""}),
    [](const auto& info) { return info.param.name; });

// One output directory that cannot be used. "{dir}" in `why` stands for the test's directory,
// whose path is not known yet when the table of cases is built.
struct BadDirectory {
    std::string name;
    std::string out;  // below the test's directory
    std::string file; // a plain file made there first, if any
    std::string why;  // the reason, after the path
};
class FrameToolDirectory : public FrameTool, public testing::WithParamInterface<BadDirectory> {};

TEST_P(FrameToolDirectory, IsReportedInOneLine) {
    // The plain file has to exist before the tool runs; depending on the case it stands at the
    // output path itself or in place of its parent.
    if (!GetParam().file.empty()) std::ofstream(dir / GetParam().file) << "plain";
    const fs::path out = dir / GetParam().out;
    const Outcome outcome =
        run_tool({"--from", "0", "--to", "100", "--fps", "30", "--out", out.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    std::string why = GetParam().why;
    // 5 is the length of "{dir}". A case whose text lacks the mark would make replace throw, so
    // each needs it once.
    why.replace(why.find("{dir}"), 5, dir.string());
    EXPECT_EQ(outcome.err, "tessaline-frame: " + why + "\n");
}

// The tool makes the last directory of the path alone, so a missing parent is an error. These are
// failures met in the file system, hence status 1 and no usage text.
INSTANTIATE_TEST_SUITE_P(
    Directories, FrameToolDirectory,
    testing::Values(BadDirectory{"AFile", "frames", "frames", "{dir}/frames is not a directory"},
                    BadDirectory{"ParentMissing", "missing/frames", "",
                                 "cannot create {dir}/missing/frames: No such file or directory"},
                    BadDirectory{"BelowAFile", "plain/frames", "plain",
                                 "cannot create {dir}/plain/frames: Not a directory"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FrameTool, MissingDirectoryIsMade) {
    const fs::path frames = dir / "frames";
    // Equal ends still hold one frame, the one at --from.
    const Outcome outcome =
        run_tool({"--from", "0", "--to", "0", "--fps", "1", "--out", frames.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    expect_frame(frames / "frame-000000.png", 0);
}

// More workers than memory holds, asked for: refused in one line before anything is made.
TEST_F(FrameTool, JobsBeyondTheMemoryAreRefusedBeforeAnyFrame) {
    // The most workers that may be asked for, making 7200x4320 PNG files: about 80 GB.
    const std::uint64_t needed =
        256 * worker_bytes({7200, 4320, 1, {4, 1}}, SequenceOutput::directory);
    const auto available = available_memory();
    ASSERT_TRUE(available.has_value()) << "this machine's memory cannot be read";
    if (*available >= needed)
        GTEST_SKIP() << "this machine has room for 256 workers at 7200x4320, so none is refused";
    const fs::path frames = dir / "frames";
    const Outcome outcome = run_tool({"--jobs", "256", "--size", "7200x4320", "--from", "0", "--to",
                                      "5000", "--fps", "1000", "--out", frames.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.starts_with("tessaline-frame: --jobs 256 needs about ")) << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with(" is available\n")) << outcome.err;
    EXPECT_TRUE(one_line(outcome.err)) << outcome.err;
    EXPECT_FALSE(fs::exists(frames)) << "the directory was made";
}

TEST_F(FrameTool, UnwritableDirectoryIsReportedAtTheFirstFrame) {
    const fs::path frames = dir / "frames";
    std::vector<std::string> args{"--from", "0", "--to", "100", "--fps", "30", "--out"};
    // Filled by either branch, so the checks at the end serve both ways of making the directory
    // unwritable.
    Outcome outcome;
    std::string failed, reason;
    // Root writes through permission bits, so it gets a read-only file system instead.
    if (geteuid() == 0) {
        args.push_back("frames");
        // Copies what the tool left into `frames`, so the final listing looks at the same place in
        // both branches.
        run_tool_on_tmpfs("ro", args, frames, outcome);
        // A skip or a fatal failure inside the helper ends the helper alone; without this return
        // the checks below would run on an outcome that is not the tool's.
        if (IsSkipped() || HasFatalFailure()) return;
        // Relative, because the tool repeats the path as it was given, and here it was given as
        // "frames".
        failed = "frames/frame-000000.png";
        reason = "Read-only file system";
    } else {
        fs::create_directory(frames);
        // Read and search without write: the directory can be looked through, but no file can be
        // made in it. TearDown gives the owner's permissions back.
        fs::permissions(frames, fs::perms::owner_read | fs::perms::owner_exec);
        args.push_back(frames.string());
        outcome = run_tool(args);
        failed = (frames / "frame-000000.png").string();
        reason = "Permission denied";
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "tessaline-frame: cannot write " + failed + ": " + reason + "\n");
    EXPECT_TRUE(entries(frames).empty());
}

// A disk that fills mid-sequence: the run stops with the reason, leaves only whole frames
// under their final names and no temporary files.
TEST_F(FrameTool, FullDiskStopsWithOnlyWholeFramesLeft) {
    const fs::path frames = dir / "frames";
    Outcome outcome;
    // The file system holds 64 KiB, and the range asks for 11 frames, 10 ms apart.
    run_tool_on_tmpfs("rw", {"--from", "19800", "--to", "19900", "--fps", "100", "--out", "frames"},
                      frames, outcome);
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> left = entries(frames);
    // All eleven present would mean that the disk never filled and nothing was tested.
    ASSERT_LT(left.size(), 11u) << "the disk filled up";
    char failed[32];
    // Whole frames are numbered from 0 without gaps, so their count is also the number of the one
    // that failed: with three files left it is frame-000003.
    std::snprintf(failed, sizeof failed, "frames/frame-%06zu.png", left.size());
    EXPECT_EQ(outcome.err, "tessaline-frame: cannot write " + std::string(failed) +
                               ": No space left on device\n");
    for (std::size_t k = 0; k < left.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06zu.png", k);
        // Proves the numbering that the failed name above relies on, and a temporary file left
        // behind would show up here as a wrong name.
        ASSERT_EQ(left[k], name);
        expect_frame(frames / name, static_cast<float>(19800 + 10 * k));
    }
}

// /dev/full fails every write with "no space", as a full disk does.
TEST_F(FrameTool, RawStreamOntoAFullDeviceFails) {
    // The shell makes the redirection and then becomes the tool through exec, so the status waited
    // for is the tool's own. "$0" is the path given after the script.
    ChildProcess child =
        start_process({"/bin/sh", "-c", "exec \"$0\" --from 0 --to 100 --fps 30 --raw >/dev/full",
                       TESSALINE_FRAME_BINARY});
    const auto status = wait_process(child, 60s);
    kill_process(child);
    const std::string err = read_file(child.err_path);
    // An empty optional, from a wait that ran out, does not equal 1 either.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "tessaline-frame: cannot write to standard output: No space left on device\n");
}

// ---- at a terminal ----

// Runs the tool with standard error on a terminal, and standard output there too or on
// /dev/null; returns everything the terminal showed.
Outcome run_at_terminal(const std::vector<std::string>& args, bool output_at_terminal) {
    // The child writes to `terminal` and the test reads the other end, `master`. Both streams
    // share the terminal when output_at_terminal is set, so the text arrives mixed in one string.
    int master = -1, terminal = -1;
    if (openpty(&master, &terminal, nullptr, nullptr, nullptr) != 0) return {-1, "", "openpty"};
    std::vector<std::string> argv{TESSALINE_FRAME_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // Read before the fork, since getpid() in the child would give the child's own number.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        end_with_parent(parent);
        // Puts the child in a session of its own, away from the terminal that the tests themselves
        // may be run from.
        setsid();
        const int out = output_at_terminal ? terminal : open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        // execv wants a list of char pointers ended by a null. The pointers lead into argv, which
        // stays alive until the call.
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        execv(raw[0], raw.data());
        // Reached if execv fails. _exit skips the exit handlers and the buffered output that the
        // child copied from the test process, which would otherwise run or be printed twice.
        _exit(127);
    }
    // The parent must give up its copy: while it held one, the terminal would stay open after the
    // child's exit, and the reads below would find no end.
    close(terminal);
    std::string shown;
    // The terminal reads end (EIO) once the child has closed its side.
    const testing::AssertionResult closed = wait_until(
        "tessaline-frame to close the terminal", std::chrono::seconds(60),
        [&] {
            pollfd watch{master, POLLIN, 0};
            // The short wait returns control to wait_until about every 10 ms, so a silent child
            // cannot block the read past the time limit.
            if (poll(&watch, 1, 10) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) return false;
            // An error other than EINTR, such as EIO, counts as the end, as does a read of 0
            // bytes.
            if (n <= 0) return true;
            shown.append(buffer, static_cast<std::size_t>(n));
            return false;
        },
        std::chrono::milliseconds(0));
    // Reported without leaving the function, so the descriptor is still closed and the child still
    // collected.
    if (!closed) ADD_FAILURE() << closed.message();
    close(master);
    int status = 0;
    // 0 means that the child is still there; it is killed so that the blocking wait below cannot
    // hang.
    if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
    // Collects a child that was still running above. If the first call already did, this one fails
    // and leaves `status` as it was.
    waitpid(pid, &status, 0);
    // Death by a signal gives -1. The terminal's text goes in `out`, standard error's part
    // included, and `err` stays empty.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, ""};
}

TEST_F(FrameTool, ProgressBarOnlyAtATerminal) {
    const fs::path frames = dir / "frames";
    const Outcome outcome = run_at_terminal(
        {"--from", "0", "--to", "100", "--fps", "30", "--out", frames.string()}, true);
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    // The carriage return takes the cursor back to the start of the line, so the bar is redrawn in
    // place.
    EXPECT_NE(outcome.out.find("\r["), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("] 1/4 frames, 0 ms"), std::string::npos) << outcome.out;
    // The terminal turns the newline into "\r\n". The last count comes with the last frame's time,
    // 100 ms, not with the span or the next frame's time.
    EXPECT_NE(outcome.out.find("] 4/4 frames, 100 ms\r\n"), std::string::npos)
        << "the bar ends with its line: " << outcome.out;
    EXPECT_EQ(entries(frames).size(), 4u);
}

TEST_F(FrameTool, RawStreamRefusesATerminal) {
    const Outcome outcome =
        run_at_terminal({"--from", "0", "--to", "100", "--fps", "30", "--raw"}, true);
    // Status 1 and not 2: the command line is valid, and it is where the output goes that is
    // refused.
    EXPECT_EQ(outcome.status, 1);
    // Both streams end up in this text, so equality also shows that no frame bytes reached the
    // terminal.
    EXPECT_EQ(outcome.out, "tessaline-frame: standard output is a terminal; pipe the frames "
                           "into a video encoder\r\n");
}

} // namespace
