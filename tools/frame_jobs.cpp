#include "tools/frame_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <sched.h>
#include <thread>

namespace {

constexpr std::uint64_t no_frame = std::numeric_limits<std::uint64_t>::max();

// Which frame is taken next, whose turn it is to be delivered, and the earliest failure.
class Schedule {
  public:
    explicit Schedule(std::uint64_t count) : count_(count) {}

    std::optional<std::uint64_t> take() {
        const std::lock_guard lock(mutex_);
        if (failed_at_ != no_frame || next_taken_ == count_) return std::nullopt;
        return next_taken_++;
    }

    // Waits until frame k may be delivered; false when an earlier frame failed instead.
    bool wait_turn(std::uint64_t k) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return next_delivered_ == k || failed_at_ < k; });
        return failed_at_ > k;
    }

    void delivered(std::uint64_t k) {
        {
            const std::lock_guard lock(mutex_);
            next_delivered_ = k + 1;
        }
        changed_.notify_all();
    }

    void failed(std::uint64_t k, std::exception_ptr failure) {
        {
            const std::lock_guard lock(mutex_);
            if (k < failed_at_) failed_at_ = k, failure_ = std::move(failure);
        }
        changed_.notify_all();
    }

    // Once every worker has stopped.
    void rethrow_failure() const {
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::uint64_t count_;
    std::uint64_t next_taken_ = 0;
    std::uint64_t next_delivered_ = 0;
    std::uint64_t failed_at_ = no_frame;
    std::exception_ptr failure_;
};

void work(Schedule& schedule, FrameWorker& worker) {
    while (const auto k = schedule.take()) {
        try {
            worker.prepare(*k);
            if (!schedule.wait_turn(*k)) return;
            worker.deliver(*k);
        } catch (...) {
            schedule.failed(*k, std::current_exception());
            return;
        }
        schedule.delivered(*k);
    }
}

} // namespace

void run_in_frame_order(std::uint64_t count, std::vector<FrameWorker>& workers) {
    Schedule schedule(count);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 1; i < workers.size(); ++i)
            threads.emplace_back([&schedule, &worker = workers[i]] { work(schedule, worker); });
        if (!workers.empty()) work(schedule, workers.front());
    } // every thread joined
    schedule.rethrow_failure();
}

unsigned usable_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
