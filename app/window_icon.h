#pragma once
// The icon the window offers window managers and docks, rendered at build time by
// tessaline-icon from the same painters as the installed icon files.
#include <span>

#include "window/window.h"

// Square pictures, smallest first.
std::span<const WindowIcon> window_icon_pictures();
