#pragma once
// Canvas pictures as PNG files, for the frame renderer and for tests.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

// The canvas as a PNG file's bytes: 8-bit RGB when every pixel is opaque (as every frame
// is), 8-bit RGBA with the colours divided by alpha otherwise. Throws Failure when it cannot.
std::vector<std::uint8_t> encode_png(const Canvas& canvas);

// Writes encode_png's bytes to `path` whole or not at all (write_whole_file). Throws Failure
// with the reason.
void write_png(const Canvas& canvas, const std::string& path);

// Reads a PNG into a new canvas of its size. Throws Failure when it cannot.
CanvasPtr read_png(const std::string& path);
