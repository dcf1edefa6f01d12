// The frame tool's workers over fake steps: which frames fail, in which step and in what
// order; which frames are delivered, and which failure is reported. Each case runs in a
// child process with a deadline, so workers left waiting for ever fail the case instead of
// hanging the suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/process.h"
#include "tools/frame_jobs.h"

namespace {

using namespace std::chrono_literals;

enum class Step { prepare, deliver };

struct Fault {
    Step step;
    std::uint64_t frame;
    friend bool operator==(const Fault&, const Fault&) = default;
};

// What a faulty step throws.
struct FrameFailed {
    std::uint64_t frame;
};

// Makes the faults happen in the order given, while the frames after them are under way:
// each throws once every earlier fault has thrown and the steps it waits for have begun,
// which are every later fault's and, for the first, the next frame's preparation (another
// worker takes that frame while nothing has failed yet).
class FaultScript {
  public:
    FaultScript(std::vector<Fault> faults, std::uint64_t frames, std::size_t jobs)
        : faults_(std::move(faults)) {
        for (std::size_t i = 0; i < faults_.size(); ++i) {
            waits_for_.emplace_back(faults_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                    faults_.end());
            if (i == 0 && jobs > 1 && faults_[0].frame + 1 < frames)
                waits_for_[0].push_back({Step::prepare, faults_[0].frame + 1});
        }
    }

    // Called as each step begins; throws when the step is one of the faults.
    void begin(Fault step) {
        std::unique_lock lock(mutex_);
        begun_.push_back(step);
        changed_.notify_all();
        const auto at = std::find(faults_.begin(), faults_.end(), step);
        if (at == faults_.end()) return;
        const auto index = static_cast<std::size_t>(at - faults_.begin());
        const auto has_begun = [&](const Fault& other) {
            return std::find(begun_.begin(), begun_.end(), other) != begun_.end();
        };
        // Only a broken order waits this long; the case then fails saying so.
        if (!changed_.wait_for(lock, 10s, [&] {
                return thrown_ == index &&
                       std::all_of(waits_for_[index].begin(), waits_for_[index].end(), has_begun);
            }))
            out_of_order_ = true;
        ++thrown_;
        changed_.notify_all();
        throw FrameFailed{step.frame};
    }

    bool out_of_order() const { return out_of_order_; }

  private:
    const std::vector<Fault> faults_;
    std::vector<std::vector<Fault>> waits_for_; // for each fault
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Fault> begun_;
    std::size_t thrown_ = 0;
    bool out_of_order_ = false;
};

struct JobsCase {
    std::string name;
    std::uint64_t frames;
    std::size_t jobs;
    std::vector<Fault> faults;            // in the order they happen
    std::vector<std::uint64_t> delivered; // the frames whose delivery began, in that order
    std::optional<std::uint64_t> reported;
};

std::string describe(const std::vector<std::uint64_t>& delivered,
                     std::optional<std::uint64_t> reported) {
    std::string text = "delivered:";
    for (const std::uint64_t k : delivered) text.append(" ").append(std::to_string(k));
    if (reported)
        text.append("; reported frame ").append(std::to_string(*reported));
    else
        text.append("; no failure");
    return text;
}

// Runs the workers over the case's fake steps; what happened, and anything that broke the
// workers' rules, in words.
std::string run_case(const JobsCase& c) {
    FaultScript script(c.faults, c.frames, c.jobs);
    std::mutex mutex;
    std::vector<std::uint64_t> delivered;
    std::string broken;
    std::atomic<int> delivering = 0;
    std::vector<std::optional<std::uint64_t>> prepared(c.jobs);
    std::vector<FrameWorker> workers;
    for (std::size_t i = 0; i < c.jobs; ++i) {
        const auto prepare = [&, i](std::uint64_t k) {
            script.begin({Step::prepare, k});
            prepared[i] = k;
        };
        const auto deliver = [&, i](std::uint64_t k) {
            struct Leave {
                std::atomic<int>& count;
                ~Leave() { --count; }
            } leave{delivering};
            const bool alone = ++delivering == 1;
            {
                const std::lock_guard lock(mutex);
                const std::string frame = "; frame " + std::to_string(k);
                if (!alone) broken.append(frame).append(" overlaps another");
                if (prepared[i] != k) broken.append(frame).append(" was not prepared first");
                delivered.push_back(k);
            }
            script.begin({Step::deliver, k});
        };
        workers.push_back({prepare, deliver});
    }
    std::optional<std::uint64_t> reported;
    try {
        run_in_frame_order(c.frames, workers);
    } catch (const FrameFailed& failure) {
        reported = failure.frame;
    }
    if (script.out_of_order()) broken += "; the faults did not happen in the case's order";
    return describe(delivered, reported) + broken;
}

// run_case in a child process; nothing when it has not ended by the deadline.
std::optional<std::string> run_case_in_child(const JobsCase& c) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "no pipe";
    const pid_t parent = getpid();
    ChildProcess child;
    child.pid = fork();
    if (child.pid < 0) return "cannot fork";
    if (child.pid == 0) {
        end_with_parent(parent);
        close(pipe_ends[0]);
        const std::string text = run_case(c);
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(pipe_ends[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(1);
            done += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipe_ends[1]);
    // The few words fit in the pipe, so the child never waits for us to read.
    const auto status = wait_process(child, 60s);
    std::string text;
    char buffer[512];
    for (ssize_t n; status && (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(pipe_ends[0]);
    if (!status) return std::nullopt;
    if (*status != 0)
        return std::string("the child ended with status ").append(std::to_string(*status));
    return text;
}

class FrameJobs : public testing::TestWithParam<JobsCase> {};

TEST_P(FrameJobs, DeliverInOrderAndReportTheEarliestFailure) {
    const JobsCase& c = GetParam();
    const auto outcome = run_case_in_child(c);
    ASSERT_TRUE(outcome) << "the workers hung: still running after 60 s";
    EXPECT_EQ(*outcome, describe(c.delivered, c.reported));
}

constexpr Fault prepare(std::uint64_t k) {
    return {Step::prepare, k};
}
constexpr Fault deliver(std::uint64_t k) {
    return {Step::deliver, k};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameJobs,
    testing::Values(
        JobsCase{"NothingFails", 9, 3, {}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
        JobsCase{"NoFrames", 0, 3, {}, {}, std::nullopt},
        JobsCase{"MoreWorkersThanFrames", 2, 5, {}, {0, 1}, std::nullopt},
        JobsCase{"OneWorkerStopsAtAPrepareFailure", 6, 1, {prepare(3)}, {0, 1, 2}, 3},
        JobsCase{"TheFirstFramesPrepareFails", 6, 4, {prepare(0)}, {}, 0},
        JobsCase{"AWriteFailureStopsTheWorkersBehindIt", 9, 4, {deliver(2)}, {0, 1, 2}, 2},
        JobsCase{"TheLastFramesWriteFails", 5, 3, {deliver(4)}, {0, 1, 2, 3, 4}, 4},
        // The earliest frame is reported, whichever failure comes first.
        JobsCase{"AWriteFailureThenTheNextFramesPrepareFails",
                 9,
                 4,
                 {deliver(2), prepare(3)},
                 {0, 1, 2},
                 2},
        JobsCase{"AWriteFailureThenALaterPrepareFailureOnTwoWorkers",
                 9,
                 2,
                 {deliver(2), prepare(3)},
                 {0, 1, 2},
                 2},
        JobsCase{"AWriteFailureThenSeveralLaterPrepareFailures",
                 20,
                 8,
                 {deliver(5), prepare(6), prepare(9)},
                 {0, 1, 2, 3, 4, 5},
                 5},
        JobsCase{
            "APrepareFailureThenAnEarlierWriteFailure", 9, 4, {prepare(3), deliver(1)}, {0, 1}, 1},
        JobsCase{"TwoPrepareFailuresTheEarlierFirst", 8, 4, {prepare(1), prepare(3)}, {0}, 1},
        JobsCase{"TwoPrepareFailuresTheLaterFirst", 8, 4, {prepare(3), prepare(1)}, {0}, 1}),
    [](const auto& info) { return info.param.name; });

} // namespace
