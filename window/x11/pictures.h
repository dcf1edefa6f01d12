#pragma once
// The window's pictures: its image (in memory shared with the server where it attaches the
// segment, else in Xlib's own), put into the window, or presented at the display's refresh
// through Present where the server offers it.
#include <cstdint>
#include <span>

#include "window/x11/shell_state.h"

namespace x11 {

// The window's image at this size: shared with the server when it attaches the segment,
// silently a plain one otherwise; with Present's own segments, none. Throws Failure when
// neither can be made.
void create_image(Shell& shell, unsigned long width, unsigned long height);
XImage& ximage_of(Shell& shell);

// Present where the server offers it and takes the first requests; else, silently, the
// pictures are put into the window.
void choose_presentation(Shell& shell);

// The window's image put into `drawable` (the window, or a pixmap to present).
void put_image(Shell& shell, Drawable drawable);

// The picture shown at the next refresh, whole; should the server refuse, Present is left
// for the rest of the run and this picture is put into the window.
void present_picture(Shell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                     std::size_t height);

} // namespace x11
