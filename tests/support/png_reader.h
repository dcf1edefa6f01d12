#pragma once
// PNG files read back into canvases, to compare what was written with what was painted.
#include <string>

#include "render/canvas.h"

// A new canvas of the PNG's size holding its pixels as premultiplied words. Throws Failure
// when the file cannot be read.
CanvasPtr read_png(const std::string& path);
