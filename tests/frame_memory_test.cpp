// How many workers a sequence gets: one per processor as far as memory holds them, never
// fewer than one, and an asked number that memory cannot hold refused before anything runs.
// The memory left is read from meminfo and from the process's memory cgroups, v1 or v2,
// here from files laid out under a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <libdeflate.h>
#include <memory>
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
                 "available"},
        // Gigabytes from 10 GB on, megabytes below.
        PlanCase{"TenGigabytesAvailable", 64, 8, 1000, 10'000 * MB, 0,
                 "--jobs 64 needs about 19.8 GB of memory for 7200x4320 pictures; 10.0 GB is "
                 "available"},
        PlanCase{"OneByteLessThanTenGigabytesAvailable", 64, 8, 1000, 10'000 * MB - 1, 0,
                 "--jobs 64 needs about 19.8 GB of memory for 7200x4320 pictures; 10000 MB is "
                 "available"}),
    [](const auto& info) { return std::string(info.param.name); });

// What one worker holds, from the sizes of what it makes: the canvas, the full-size canvas
// a shrunk picture is painted in, and for a PNG file its rows of three channels after a
// filter byte and the stream libdeflate may write them into.
struct HeldCase {
    const char* name;
    PictureSize size;
    SequenceOutput output;
};

std::uint64_t canvas_bytes(std::uint64_t width, std::uint64_t height) {
    return width * height * 4;
}

std::uint64_t held_bytes(const HeldCase& c) {
    const auto width = static_cast<std::uint64_t>(c.size.width);
    const auto height = static_cast<std::uint64_t>(c.size.height);
    std::uint64_t bytes = canvas_bytes(width, height);
    if (c.size.factor > 1) bytes += canvas_bytes(1800, 1080);
    if (c.output == SequenceOutput::directory) {
        const std::uint64_t rows = height * (1 + width * 3);
        const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
            libdeflate_alloc_compressor(2), libdeflate_free_compressor);
        bytes += rows + libdeflate_zlib_compress_bound(compressor.get(), rows);
    }
    return bytes;
}

class WorkerMemory : public testing::TestWithParam<HeldCase> {};

// Never less than the worker holds, and no more than a page or so over: a plan made from it
// starts as many workers as fit, and no fewer.
TEST_P(WorkerMemory, IsWhatAWorkerHolds) {
    const std::uint64_t held = held_bytes(GetParam());
    const std::uint64_t planned = worker_bytes(GetParam().size, GetParam().output);
    EXPECT_GE(planned, held);
    EXPECT_LE(planned, held + 8192);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WorkerMemory,
    testing::Values(HeldCase{"PngAt1800x1080", {}, SequenceOutput::directory},
                    HeldCase{"WebpAt1800x1080", {}, SequenceOutput::webp},
                    HeldCase{"RawAt1800x1080", {}, SequenceOutput::raw},
                    HeldCase{"PngAt7200x4320", largest, SequenceOutput::directory},
                    HeldCase{"WebpAt7200x4320", largest, SequenceOutput::webp},
                    HeldCase{"RawAt7200x4320", largest, SequenceOutput::raw},
                    HeldCase{"PngAt450x270", {450, 270, 4, {}}, SequenceOutput::directory},
                    HeldCase{"RawAt450x270", {450, 270, 4, {}}, SequenceOutput::raw}),
    [](const auto& info) { return std::string(info.param.name); });

// The plan that follows: 2 GB holds six workers making 7200x4320 PNG files, not nine.
TEST(LargestPngWorkers, SixFitInTwoGigabytes) {
    const std::uint64_t per_worker = worker_bytes(largest, SequenceOutput::directory);
    EXPECT_EQ(plan_workers(0, 64, 100, per_worker, 2'000 * MB, largest).workers, 6u);
}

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

// Limits at two levels of the hierarchy: the one that leaves less room decides, whether it
// is the process's own cgroup or one above it.
struct NestedCase {
    const char* name;
    std::string inner_max, outer_max;
    std::uint64_t available;
};
class NestedCgroups : public MemoryFiles, public testing::WithParamInterface<NestedCase> {};

TEST_P(NestedCgroups, TheTighterLimitDecides) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "0::/build/job\n");
    put("sys/fs/cgroup/build/job/memory.max", GetParam().inner_max + "\n");
    put("sys/fs/cgroup/build/job/memory.current", "100000000\n");
    put("sys/fs/cgroup/build/memory.max", GetParam().outer_max + "\n");
    put("sys/fs/cgroup/build/memory.current", "400000000\n");
    EXPECT_EQ(available(), GetParam().available);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, NestedCgroups,
    testing::Values(NestedCase{"TighterBelow", "300000000", "3000000000", 200'000'000},
                    NestedCase{"TighterAbove", "3000000000", "1000000000", 600'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryFiles, NestedCgroupV1Limits) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "4:memory:/docker/abc\n");
    put("sys/fs/cgroup/memory/docker/abc/memory.limit_in_bytes", "700000000\n");
    put("sys/fs/cgroup/memory/docker/abc/memory.usage_in_bytes", "200000000\n");
    put("sys/fs/cgroup/memory/docker/memory.limit_in_bytes", "4000000000\n");
    put("sys/fs/cgroup/memory/docker/memory.usage_in_bytes", "1000000000\n");
    EXPECT_EQ(available(), 500'000'000u);
}

// Both hierarchies at once, as on systems that mount v1's memory controller beside v2: the
// one that leaves less room decides.
TEST_F(MemoryFiles, CgroupsV1AndV2TheTighterDecides) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "4:memory:/session\n0::/session\n");
    put("sys/fs/cgroup/memory/session/memory.limit_in_bytes", "900000000\n");
    put("sys/fs/cgroup/memory/session/memory.usage_in_bytes", "200000000\n");
    put("sys/fs/cgroup/session/memory.max", "3000000000\n");
    put("sys/fs/cgroup/session/memory.current", "200000000\n");
    EXPECT_EQ(available(), 700'000'000u);
}

// Lines that are not "hierarchy:controllers:path" are passed over.
TEST_F(MemoryFiles, LinesOfNoCgroupAreSkipped) {
    put("proc/meminfo", meminfo);
    put("proc/self/cgroup", "0:\nnothing here\n0::/job\n");
    put("sys/fs/cgroup/job/memory.max", "1000000000\n");
    put("sys/fs/cgroup/job/memory.current", "250000000\n");
    EXPECT_EQ(available(), 750'000'000u);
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
