#include "tools/frame_export.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"
#include "export/png.h"
#include "export/webp.h"
#include "export/whole_file.h"
#include "paint/scene.h"
#include "tools/frame_jobs.h"
#include "tools/frame_memory.h"

// Raw frames go out as the canvas's 0xAARRGGBB words, which are B, G, R, A bytes only here.
static_assert(std::endian::native == std::endian::little);

namespace {

bool exists(const std::string& path) {
    // lstat, so that a dangling symbolic link counts as existing too.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

[[noreturn]] void refuse_existing(const std::string& path) {
    throw Failure(path + " already exists; give --force to overwrite it");
}

// Without --force a file is never put in place of another, not even of one that appeared
// after the checks before the run.
void write_output(const FrameRequest& request, const std::string& path,
                  std::span<const std::uint8_t> bytes) {
    if (request.force)
        write_whole_file(path, bytes);
    else if (!write_new_file(path, bytes))
        refuse_existing(path);
}

// The directory for a sequence, made when it is missing.
void prepare_directory(const std::string& dir) {
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        throw Failure("cannot create " + dir + ": " + std::strerror(errno));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure(dir + " is not a directory");
}

// A one-line bar on standard error, redrawn in place, shown only to a person at a terminal.
struct ProgressBar {
    std::uint64_t total;
    bool shown = isatty(STDERR_FILENO) == 1;
    bool drawn = false;

    void draw(std::uint64_t done, std::uint64_t elapsed_ms) {
        if (!shown) return;
        constexpr std::uint64_t width = 40;
        const std::uint64_t filled = done * width / total;
        std::fprintf(stderr, "\r[%s%s] %llu/%llu frames, %llu ms", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(),
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(elapsed_ms));
        drawn = true;
    }
    // The terminal's next line, an error report or the prompt, starts on a line of its own.
    ~ProgressBar() {
        if (drawn) std::fputc('\n', stderr);
    }
};

// What one worker renders with, and what it made of its frame until it delivers it.
struct WorkerState {
    FrameRenderer renderer;
    PngEncoderPtr encoder;
    const Canvas* picture = nullptr;
    std::span<const std::uint8_t> png; // in the encoder
};

// Checked before anything is written, so a refused run changes nothing; a file that
// appears later is still kept (write_output).
void check_destination(const FrameRequest& request) {
    switch (request.output) {
    case SequenceOutput::directory:
        prepare_directory(request.out);
        if (!request.force)
            for (std::uint64_t k = 0; k < request.frame_count; ++k)
                if (exists(frame_path(request.out, k))) refuse_existing(frame_path(request.out, k));
        break;
    case SequenceOutput::raw:
        if (isatty(STDOUT_FILENO) == 1)
            throw Failure("standard output is a terminal; pipe the frames into a video encoder");
        break;
    case SequenceOutput::webp:
        if (!request.force && exists(request.out)) refuse_existing(request.out);
        break;
    }
}

// Frames are rendered (and made PNG files) by several workers at once, and delivered in
// frame order: files, raw frames and animation frames come out as one worker makes them.
void run_sequence(const FrameRequest& request) {
    // A number of workers that memory cannot hold is refused before anything is made.
    const WorkerPlan plan =
        plan_workers(request.jobs, usable_processors(), request.frame_count,
                     worker_bytes(request.size, request.output), available_memory(), request.size);
    if (!plan.refusal.empty()) throw Failure(plan.refusal);
    const std::uint64_t jobs = plan.workers;
    check_destination(request);
    const FrameRange& range = *request.range;
    const auto time_of = [&](std::uint64_t k) {
        return range.from_ms + frame_offset_ms(k, range.fps);
    };
    // Timestamps count from the first frame; a million frames at 1 fps stay below 2^31 ms.
    const auto animation_ms = [&](std::uint64_t k) {
        return static_cast<std::int32_t>(frame_offset_ms(k, range.fps));
    };

    const AnimationPtr animation = request.output == SequenceOutput::webp
                                       ? start_animation(request.size.width, request.size.height)
                                       : nullptr;
    ProgressBar progress{request.frame_count};
    std::vector<WorkerState> states;
    for (std::uint64_t i = 0; i < jobs; ++i)
        states.push_back({create_frame_renderer(request.size), create_png_encoder(), nullptr, {}});

    std::vector<FrameWorker> workers;
    for (WorkerState& state : states) {
        const auto prepare = [&](std::uint64_t k) {
            state.picture = &render_picture(state.renderer, time_of(k));
            if (request.output == SequenceOutput::directory)
                state.png = encode_png(*state.encoder, *state.picture);
        };
        const auto deliver = [&](std::uint64_t k) {
            switch (request.output) {
            case SequenceOutput::directory:
                write_output(request, frame_path(request.out, k), state.png);
                break;
            case SequenceOutput::raw: {
                const auto pixels = canvas_pixels(*state.picture);
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
                if (const int err = write_fully(STDOUT_FILENO, {bytes, pixels.size_bytes()}))
                    throw Failure(std::string("cannot write to standard output: ") +
                                  std::strerror(err));
                break;
            }
            case SequenceOutput::webp:
                add_animation_frame(*animation, *state.picture, animation_ms(k));
                break;
            }
            progress.draw(k + 1, time_of(k));
        };
        workers.push_back({prepare, deliver});
    }
    run_in_frame_order(request.frame_count, workers);
    if (animation)
        write_output(request, request.out,
                     finish_animation(*animation, animation_ms(request.frame_count)));
}

} // namespace

FrameRenderer create_frame_renderer(PictureSize size) {
    FrameRenderer renderer{size, create_canvas(1800, 1080, size.scale), nullptr};
    if (size.factor != 1) renderer.small = create_canvas(size.width, size.height);
    return renderer;
}

const Canvas& render_picture(FrameRenderer& renderer, std::uint64_t elapsed_ms) {
    Canvas& full = *renderer.full;
    // Whole milliseconds become the nearest 32-bit float, as the timeline makes them.
    paint_picture(full, static_cast<float>(elapsed_ms));
    if (!renderer.small) return full;
    shrink_canvas_into(full, *renderer.small);
    return *renderer.small;
}

std::string frame_path(const std::string& dir, std::uint64_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(k));
    return dir + "/" + name;
}

void run_frame_request(const FrameRequest& request) {
    if (request.range) return run_sequence(request);
    if (!request.force && exists(request.out)) refuse_existing(request.out);
    FrameRenderer renderer = create_frame_renderer(request.size);
    write_output(request, request.out,
                 encode_png(*create_png_encoder(), render_picture(renderer, request.elapsed_ms)));
}
