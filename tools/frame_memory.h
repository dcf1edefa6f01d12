#pragma once
// How many frames tessaline-frame renders at once: one per processor, as far as the memory
// left to this process holds that many workers.
#include <cstdint>
#include <optional>
#include <string>

#include "tools/frame_options.h"

// The bytes one worker holds while it makes a picture of `size` for `output`: its canvas
// (and the small canvas a shrunk picture is made in), and for PNG files the filtered rows
// and the compressed stream, each as large as the encoder may need.
std::uint64_t worker_bytes(const PictureSize& size, SequenceOutput output);

// The bytes this process may still take: the system's available memory, or less where a
// memory cgroup (v1 or v2) of the process, or one above it, leaves less room. Read under
// `root` ("/" but in tests). Nothing when neither can be read.
std::optional<std::uint64_t> available_memory(const std::string& root = "/");

// The number of workers for a sequence of `frames` frames: `asked` when given (0: not
// given), else one per processor, never more than there are frames, and by default never
// more than `available` holds (but always one). An asked number that `available` cannot
// hold is refused with one line.
struct WorkerPlan {
    std::uint64_t workers = 1;
    std::string refusal; // when not empty: why `asked` cannot run
};
WorkerPlan plan_workers(unsigned asked, unsigned processors, std::uint64_t frames,
                        std::uint64_t per_worker, std::optional<std::uint64_t> available,
                        const PictureSize& size);
