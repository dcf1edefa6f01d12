// How many workers a sequence gets: one per processor as far as memory holds them, never
// fewer than one, and an asked number that memory cannot hold refused before anything runs.
// The memory left is read from meminfo and from the process's memory cgroups, v1 or v2,
// here from files laid out under a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/frame_memory.h"

namespace {

namespace fs = std::filesystem;

// Checks plan_workers with a table of cases and available_memory with small file trees. The table
// puts one worker's cost at 310 MB, so the expected counts and refusals follow from setting the
// available memory against multiples of it. The file cases lay out meminfo and cgroup files with
// put(), then call available() on the same root. MB is a million bytes, not 2^20.
constexpr std::uint64_t MB = 1'000'000;
const PictureSize largest{7200, 4320, 1, {4, 1}};

// Where asked is 0 the workers come from processors, frames and memory. A case with a refusal text
// has its workers left uncompared.
struct PlanCase {
    const char* name;
    unsigned asked, processors;
    std::uint64_t frames;
    std::optional<std::uint64_t> available;
    std::uint64_t workers;
    std::string refusal;
};

class WorkerPlans : public testing::TestWithParam<PlanCase> {};

TEST_P(WorkerPlans, FitTheMemoryLeft) {
    const PlanCase& c = GetParam();
    const WorkerPlan plan =
        plan_workers(c.asked, c.processors, c.frames, 310 * MB, c.available, largest);
    EXPECT_EQ(plan.refusal, c.refusal);
    if (c.refusal.empty()) {
        EXPECT_EQ(plan.workers, c.workers);
    }
}

// 2000 MB over 310 MB is 6.45, so six workers run on 64 processors. Four asked for two frames are
// cut to two before memory is weighed: 620 MB fits in 700, where four would need 1240. 256 workers
// need 79,360 MB, printed as 79.4 GB.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkerPlans,
    testing::Values(
        PlanCase{"OnePerProcessorWhereMemoryHoldsThem", 0, 8, 100, 24'000 * MB, 8, ""},
        PlanCase{"NoMoreThanThereAreFrames", 0, 8, 3, 24'000 * MB, 3, ""},
        PlanCase{"AsManyAsMemoryHolds", 0, 64, 100, 2'000 * MB, 6, ""},
        PlanCase{"OneEvenWhereMemoryHoldsNone", 0, 8, 100, 100 * MB, 1, ""},
        PlanCase{"OnePerProcessorWhereMemoryIsUnknown", 0, 8, 100, std::nullopt, 8, ""},
        PlanCase{"AnAskedNumberThatFits", 4, 2, 100, 24'000 * MB, 4, ""},
        PlanCase{"AnAskedNumberCutToTheFrames", 4, 2, 2, 700 * MB, 2, ""},
        PlanCase{"AnAskedNumberThatDoesNotFit", 2, 8, 100, 500 * MB, 0,
                 "--jobs 2 needs about 620 MB of memory for 7200x4320 pictures; 500 MB is "
                 "available"},
        PlanCase{"AnAskedNumberFarBeyond", 256, 8, 1000, 24'000 * MB, 0,
                 "--jobs 256 needs about 79.4 GB of memory for 7200x4320 pictures; 24.0 GB is "
                 "available"}),
    [](const auto& info) { return std::string(info.param.name); });

// A machine's files under a folder: meminfo, the process's cgroup lines and the cgroups'
// limits and usage.
class MemoryFiles : public testing::Test {
  protected:
    // The path must be relative: joining an absolute one to root would drop root and write to the
    // real system.
    void put(const std::string& path, const std::string& text) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    std::optional<std::uint64_t> available() { return available_memory(root.string() + "/"); }

    TempDir temp{"tessaline-memory-files"};
    // Declared after temp because members are initialized in that order.
    const fs::path root = temp.path();
};

const std::string meminfo = "MemTotal:       24000000 kB\n"
                            "MemFree:          100000 kB\n"
                            "MemAvailable:    8000000 kB\n";

TEST_F(MemoryFiles, WithoutACgroupLimitTheSystemsAvailableMemory) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "0::/user.slice/session\n");
    put("sys/fs/cgroup/user.slice/session/memory.max", "max\n");
    put("sys/fs/cgroup/user.slice/session/memory.current", "5000000\n");
    // 8,000,000 kB of 1024 bytes each; MemFree is not what counts.
    EXPECT_EQ(available(), 8'192'000'000u);
}

TEST_F(MemoryFiles, TheTightestCgroupV2FromTheProcessUp) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "0::/build/job\n");
    put("sys/fs/cgroup/build/job/memory.max", "max\n");
    put("sys/fs/cgroup/build/job/memory.current", "100000000\n");
    put("sys/fs/cgroup/build/memory.max", "1000000000\n");
    put("sys/fs/cgroup/build/memory.current", "400000000\n");
    // The job itself has no limit, but its parent leaves 1,000,000,000 - 400,000,000, far below
    // what meminfo offers.
    EXPECT_EQ(available(), 600'000'000u);
}

TEST_F(MemoryFiles, ACgroupV1MemoryController) {
    put("proc/meminfo", meminfo);
    // The memory controller shares its line with cpu, so the controller list has to be split at
    // the commas.
    put("proc/self/cgroup", "12:pids:/x\n4:cpu,memory:/docker/abc\n");
    put("sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "2000000000\n");
    put("sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "1500000000\n");
    EXPECT_EQ(available(), 500'000'000u);
}

TEST_F(MemoryFiles, ACgroupFullerThanItsLimitLeavesNothing) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "0::/full\n");
    put("sys/fs/cgroup/full/memory.max", "1000\n");
    put("sys/fs/cgroup/full/memory.current", "2000\n");
    // Subtracting 2000 from 1000 in unsigned arithmetic would wrap to a huge amount.
    EXPECT_EQ(available(), 0u);
}

TEST_F(MemoryFiles, NothingReadableIsUnknown) {
    EXPECT_EQ(available(), std::nullopt);
}

} // namespace
