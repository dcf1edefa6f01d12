#pragma once
// tessaline-frame's command line: what it asks for, or why it is refused.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/canvas.h"

// The picture's size: the canvas painted at a scale from 1 to 4, then shrunk by a whole
// factor (only at scale 1).
struct PictureSize {
    std::int32_t width = 1800;
    std::int32_t height = 1080;
    std::int32_t factor = 1; // 1800 / width and 1080 / height alike, at scale 1
    Scale scale;             // width / 1800 and height / 1080 alike, at factor 1
};

// Frames at FROM + k × 1000 / FPS milliseconds (rounded), for every k that stays within TO.
struct FrameRange {
    std::uint64_t from_ms = 0;
    std::uint64_t to_ms = 0;
    std::uint32_t fps = 0;
};

// Where a sequence goes: numbered PNG files in a directory, raw frames on standard output,
// or one animated WebP file.
enum class SequenceOutput : std::uint8_t { directory, raw, webp };

struct FrameRequest {
    bool force = false; // overwrite existing files
    PictureSize size;
    std::uint64_t elapsed_ms = 0;    // one frame only
    std::optional<FrameRange> range; // nothing: one frame at elapsed_ms
    std::string out;                 // OUT.png for one frame; DIR or OUT.webp for a sequence
    SequenceOutput output = SequenceOutput::directory;
    std::uint64_t frame_count = 1; // how many frames the request makes
    unsigned jobs = 0;             // frames rendered at once; 0: one per core
};

struct ParsedArgs {
    FrameRequest request;
    bool help = false;
    std::string refusal; // when not empty: the one line to print before exiting with status 2
};

// Every form the tool accepts, one per line, for --help and a bare refusal.
const std::string& frame_usage();

// A sequence may hold this many frames at most, so that six-digit names sort in order.
inline constexpr std::uint64_t max_sequence_frames = 1'000'000;

// --jobs may ask for this many threads at most.
inline constexpr unsigned max_jobs = 256;

ParsedArgs parse_frame_args(const std::vector<std::string_view>& args);

// Milliseconds from FROM to frame k: k × 1000 / fps rounded to the nearest whole, halves up.
std::uint64_t frame_offset_ms(std::uint64_t k, std::uint32_t fps);

// How many frames of `fps` fall within `span_ms` (both ends included); nothing when that is
// more than `limit`. fps is at most 1000.
std::optional<std::uint64_t> frame_count_within(std::uint64_t span_ms, std::uint32_t fps,
                                                std::uint64_t limit);
