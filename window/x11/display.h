#pragma once
// The connection to the X server: Xlib's handlers for a lost connection and for protocol
// errors, the default visual and its pixel format, the atoms, and a DirectColor visual's
// colour map.
#include "window/x11/shell_state.h"

namespace x11 {

// Connects to the default display and its default screen. From here on Xlib's handlers
// report a lost connection or a protocol error and end the program.
void connect_display(Shell& shell);
// The default visual must keep each pixel in a 32-bit word, and be one the canvas's words
// can be converted to; any other is refused before a window exists.
void check_visual(Shell& shell);
void intern_atoms(Shell& shell);
// A DirectColor visual's map of its own, which gives every channel value its own level.
Colormap create_identity_colormap(Display* d, ::Window root, Visual* visual);

} // namespace x11
