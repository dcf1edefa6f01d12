#pragma once
// A sequence's frames shared out among worker threads: each frame is prepared in parallel
// with the others, and delivered in frame order, one at a time.
#include <cstdint>
#include <functional>
#include <vector>

// One worker's two steps for frame k. `prepare` runs alongside the other workers; `deliver`
// runs once every earlier frame has been delivered, and no other worker delivers meanwhile.
// Whatever `prepare` made for frame k stays with this worker until it delivers k.
struct FrameWorker {
    std::function<void(std::uint64_t k)> prepare;
    std::function<void(std::uint64_t k)> deliver;
};

// Frames 0 to count - 1, each prepared and delivered by whichever worker takes it next. One
// worker runs on the calling thread, more run on a thread each. The earliest frame whose step
// throws stops the run: no frame after it is delivered, frames before it are, workers take
// no new frame, and its exception is thrown here once every worker has stopped.
void run_in_frame_order(std::uint64_t count, std::vector<FrameWorker>& workers);

// The processors this process may run on, at least 1.
unsigned usable_processors();
