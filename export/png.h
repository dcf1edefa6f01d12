#pragma once
// Canvas pictures as PNG files, for the frame renderer and for tests.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/canvas.h"

// What encode_png reuses from picture to picture: its buffers and its compressor. Made
// afresh for every frame they cost more than the compression itself (fresh pages to fault
// in and clear), so each frame tool worker keeps one.
struct PngEncoder;
struct PngEncoderDeleter {
    void operator()(PngEncoder* encoder) const noexcept;
};
using PngEncoderPtr = std::unique_ptr<PngEncoder, PngEncoderDeleter>;

PngEncoderPtr create_png_encoder();

// The canvas as a PNG file's bytes: 8-bit RGB when every pixel is opaque (as every frame
// is), 8-bit RGBA with the colours divided by alpha otherwise. The bytes stay in the
// encoder until its next use. Throws Failure when it cannot.
std::span<const std::uint8_t> encode_png(PngEncoder& encoder, const Canvas& canvas);

// Writes encode_png's bytes to `path` whole or not at all (write_whole_file). Throws Failure
// with the reason.
void write_png(const Canvas& canvas, const std::string& path);
