#include "window/x11/pictures.h"

#include <X11/Xlib.h>
#include <optional>

#include "base/failure.h"
#include "window/x11/error_trap.h"
#include "window/x11/events.h"

namespace x11 {

void create_image(Shell& shell, unsigned long width, unsigned long height) {
    shell.put_pending = false;
    shell.image = ImagePtr{}; // the old segment goes before a new one is made
    if (shell.present) {
        resize_present_target(*shell.present, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
        // Pictures are written into the pixmaps' own segments: the window needs no image.
        if (shares_memory(*shell.present)) {
            shell.size = {width, height};
            return;
        }
    }
    SharedImagePtr shared;
    if (shared_memory_use == SharedMemoryUse::when_offered)
        shared = create_shared_image(shell.display.get(), shell.visual, shell.depth, width, height);
    if (shared) {
        shell.completion_type = shared->completion_type;
        shell.image = std::move(shared);
    } else if (ImagePtr plain = create_plain_image(shell.display.get(), shell.visual, shell.depth,
                                                   width, height)) {
        shell.image = std::move(plain);
    } else {
        throw Failure("cannot create the window's image");
    }
    shell.size = {width, height};
}

XImage& ximage_of(Shell& shell) {
    if (auto* shared = std::get_if<SharedImagePtr>(&shell.image)) return *(*shared)->image;
    return *std::get<ImagePtr>(shell.image);
}

void choose_presentation(Shell& shell) {
    if (present_use == PresentUse::never) return;
    // The target's requests are all Present's, whose opcode is known only once it answers.
    ErrorTrap trap(shell.display.get());
    shell.present =
        create_present_target(shell.display.get(), shell.window, shell.visual, shell.depth,
                              shared_memory_use == SharedMemoryUse::when_offered);
    if (shell.present && present_use == PresentUse::refused) ask_present_amiss(*shell.present);
    if (error_caught(trap)) shell.present.reset();
}

void put_image(Shell& shell, Drawable drawable) {
    Display* d = shell.display.get();
    const auto w = static_cast<unsigned>(shell.size.width);
    const auto h = static_cast<unsigned>(shell.size.height);
    GC gc = DefaultGC(d, DefaultScreen(d));
    if (auto* shared = std::get_if<SharedImagePtr>(&shell.image)) {
        // The server says when it has read the segment; until then it is not written again.
        XShmPutImage(d, drawable, gc, (*shared)->image, 0, 0, 0, 0, w, h, True);
        shell.put_pending = true;
    } else {
        XPutImage(d, drawable, gc, std::get<ImagePtr>(shell.image).get(), 0, 0, 0, 0, w, h);
    }
}

// The picture shown at the next refresh, whole: written into an idle pixmap's segment, or
// into the window's image and put into the pixmap. Should the server refuse, Present is left
// for the rest of the run and this picture is put into the window.
void present_picture(Shell& shell, std::span<const std::uint32_t> pixels, std::size_t width,
                     std::size_t height) {
    PresentSlot& slot = *idle_slot(*shell.present);
    std::optional<PixelBox> update = PixelBox{0, 0, static_cast<std::size_t>(shell.size.width),
                                              static_cast<std::size_t>(shell.size.height)};
    if (slot.shared) {
        update = fill_shared_slot(*shell.present, slot, shell.format, pixels, width, height);
    } else {
        if (shell.put_pending) wait_for_completion(shell);
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, slot.pixmap);
    }
    bool refused = false;
    {
        ErrorTrap trap(shell.display.get(), shell.present->opcode);
        present_slot(*shell.present, slot, update);
        refused = error_caught(trap);
        if (refused) shell.present.reset(); // what it frees is Present's too
    }
    if (refused) {
        create_image(shell, shell.size.width, shell.size.height);
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, shell.window);
        return;
    }
    wait_for_presentation(shell);
}

} // namespace x11
