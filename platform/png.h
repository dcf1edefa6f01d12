#pragma once
// Canvas pictures as PNG files, for the frame renderer and for tests.
#include <string>

#include "platform/canvas.h"

// Writes the canvas to `path` through a temporary file beside it, so a failed write never
// leaves a half-written file under the final name. Throws Failure with the reason.
void write_png(const Canvas& canvas, const std::string& path);

// Reads a PNG into a new canvas of its size. Throws Failure when it cannot.
CanvasPtr read_png(const std::string& path);
