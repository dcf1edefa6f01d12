#pragma once
// tessaline-frame's output: the picture at an elapsed time, as one PNG, as numbered PNGs in a
// directory, or as raw frames on standard output. Failures throw Failure with the reason.
#include <cstdint>
#include <string>

#include "render/canvas.h"
#include "tools/frame_options.h"

// Renders pictures at one size, reusing its canvases from frame to frame.
struct FrameRenderer {
    PictureSize size;
    CanvasPtr full;  // the canvas the program presents
    CanvasPtr small; // the shrunk copy; nothing at the canvas's own size
};

FrameRenderer create_frame_renderer(PictureSize size);

// The canvas the frame loop would present at `elapsed_ms` (cleared to opaque white, then
// the scene), shrunk to the renderer's size.
const Canvas& render_picture(FrameRenderer& renderer, std::uint64_t elapsed_ms);

// The name of frame k of a sequence in `dir`: dir/frame-000042.png.
std::string frame_path(const std::string& dir, std::uint64_t k);

// Runs a request that parse_frame_args accepted.
void run_frame_request(const FrameRequest& request);
