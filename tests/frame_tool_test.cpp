// tessaline-frame run as a user runs it: the PNG it writes, and how it refuses bad requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/scene_timeline.h"
#include "platform/png.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string usage = "usage: tessaline-frame [--force] ELAPSED_MS OUT.png";

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run_tool(const std::vector<std::string>& args,
                 const std::vector<std::string>& env_changes = {}) {
    std::vector<std::string> argv{TESSALINE_FRAME_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child = start_process(argv, env_changes);
    const auto status = wait_process(child, 60s);
    kill_process(child);
    Outcome outcome{status.value_or(-1), read_file(child.out_path), read_file(child.err_path)};
    return outcome;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool one_line(const std::string& text) {
    return std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n';
}

// Each test gets a fresh directory of its own.
class FrameTool : public testing::Test {
  protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "tessaline-frame-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The PNG holds exactly the canvas the program presents at that time.
    void expect_frame(const fs::path& png, float elapsed_ms) const {
        CanvasPtr written = read_png(png.string());
        ASSERT_EQ(canvas_width(*written), 1800);
        ASSERT_EQ(canvas_height(*written), 1080);
        CanvasPtr canvas = create_canvas(1800, 1080);
        clear_canvas(*canvas, {255, 255, 255, 255});
        paint_scene(*canvas, elapsed_ms);
        const auto want = canvas_pixels(*canvas);
        const auto got = canvas_pixels(*written);
        const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin());
        EXPECT_EQ(w, want.end()) << "first difference at pixel " << (w - want.begin());
    }

    fs::path dir;
};

class FrameToolTimes : public FrameTool, public testing::WithParamInterface<const char*> {};

TEST_P(FrameToolTimes, WritesTheSceneAtThatTimeSilently) {
    const fs::path out = dir / "frame.png";
    const Outcome outcome = run_tool({GetParam(), out.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    expect_frame(out, std::stof(GetParam()));
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"}) << "temporary files left behind";
}

INSTANTIATE_TEST_SUITE_P(Times, FrameToolTimes,
                         testing::Values("1", "5000", "14401", "18000", "30000"));

struct BadArguments {
    std::string name;
    std::vector<std::string> args; // "OUT" stands for a path in the test's directory
    std::string why;               // what the one line says before the usage
};
class FrameToolUsage : public FrameTool, public testing::WithParamInterface<BadArguments> {};

TEST_P(FrameToolUsage, RefusesWithAUsageLineAndStatus2) {
    const fs::path out = dir / "frame.png";
    std::vector<std::string> args = GetParam().args;
    std::replace(args.begin(), args.end(), std::string("OUT"), out.string());
    const Outcome outcome = run_tool(args);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    const std::string want = GetParam().why.empty()
                                 ? usage + "\n"
                                 : "tessaline-frame: " + GetParam().why + "; " + usage + "\n";
    EXPECT_EQ(outcome.err, want);
    EXPECT_TRUE(entries().empty()) << "nothing is written";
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
            "UnknownOption", {"--frobnicate", "5000", "OUT"}, "unknown option --frobnicate"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FrameTool, LargestWholeNumberIsAccepted) {
    const fs::path out = dir / "frame.png";
    const Outcome outcome = run_tool({"18446744073709551615", out.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    expect_frame(out, 18446744073709551615.0f);
}

TEST_F(FrameTool, UnwritablePathIsReportedInOneLine) {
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
    EXPECT_EQ(slurp(out), "keep");
    EXPECT_EQ(entries(), std::vector<std::string>{"frame.png"});
}

TEST_F(FrameTool, DanglingLinkCountsAsExisting) {
    const fs::path out = dir / "frame.png";
    fs::create_symlink(dir / "nowhere", out);
    EXPECT_EQ(run_tool({"5000", out.string()}).status, 1);
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(FrameTool, ForceOverwritesWhereverItStands) {
    const fs::path out = dir / "frame.png";
    for (const auto& args : {std::vector<std::string>{"--force", "5000", out.string()},
                             std::vector<std::string>{"5000", out.string(), "--force"}}) {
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
    EXPECT_EQ(outcome.err.rfind("tessaline-frame: cannot write " + out.string() + ": ", 0), 0u)
        << outcome.err;
    EXPECT_EQ(entries(), std::vector<std::string>{"frames"});
    EXPECT_TRUE(fs::is_empty(out));
}

// Without any font only the first phase, which draws the emblem glyph, may fail; when it
// does the failure is one line, status 1, and no file.
TEST_F(FrameTool, PainterFailuresAreReportedInOneLine) {
    const fs::path config = dir / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    const std::vector<std::string> no_fonts{"FONTCONFIG_FILE=" + config.string(),
                                            "FONTCONFIG_PATH=" + dir.string()};

    const fs::path later = dir / "later.png";
    const Outcome fine = run_tool({"18000", later.string()}, no_fonts);
    EXPECT_EQ(fine.status, 0) << fine.err;
    EXPECT_EQ(fine.err, "");

    const fs::path early = dir / "early.png";
    const Outcome outcome = run_tool({"1", early.string()}, no_fonts);
    if (outcome.status == 0) {
        EXPECT_EQ(outcome.err, "");
        EXPECT_TRUE(fs::exists(early));
    } else {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(one_line(outcome.err)) << outcome.err;
        EXPECT_EQ(outcome.err.rfind("tessaline-frame: ", 0), 0u) << outcome.err;
        EXPECT_FALSE(fs::exists(early));
    }
}

} // namespace
