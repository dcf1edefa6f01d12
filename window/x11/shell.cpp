// The window shell on Xlib: set-up as a run of steps in reading order (connect, check the
// visual, intern the atoms, create the window, what window managers and desktops read,
// protocols, cursors, image, map); presentation at the display's refresh through Present
// where the server offers it, else paced puts into the window, through memory shared with the
// server where it can attach it, else with a plain image put; nothing while the window cannot
// be seen; one flat dispatch over the events.
#include "window/x11/shell.h"

#include <X11/Xlib.h>
#include <variant>

#include "window/x11/display.h"
#include "window/x11/events.h"
#include "window/x11/pictures.h"
#include "window/x11/shell_state.h"
#include "window/x11/toplevel.h"

template <> void DeleteOpaque<x11::Shell>::operator()(x11::Shell* shell) const noexcept {
    delete shell;
}

namespace x11 {

SharedMemoryUse shared_memory_use = SharedMemoryUse::when_offered;
PresentUse present_use = PresentUse::when_offered;

ShellPtr open_window(const char* title, unsigned long width, unsigned long height,
                     std::span<const WindowIcon> icons, bool& close_request) {
    ShellPtr shell(new Shell);
    shell->close_request = &close_request;
    connect_display(*shell);
    check_visual(*shell);
    intern_atoms(*shell);
    create_window(*shell, width, height);
    set_name_and_size_hints(*shell, title, width, height);
    set_desktop_properties(*shell, title, icons);
    create_icon_pixmap(*shell, icons);
    set_wm_hints(*shell);
    set_protocols(*shell);
    load_cursors(*shell);
    choose_presentation(*shell);
    create_image(*shell, width, height);
    map_window(*shell);
    return shell;
}

WindowSize window_size(const Shell& shell) {
    return shell.size;
}

bool is_key_held(const Shell& shell, unsigned long keysym) {
    return key_held(shell.keys, keysym);
}

void show_pixels(Shell& shell, Pacing& pacing, std::span<const std::uint32_t> pixels,
                 std::size_t width, std::size_t height, Scale) {
    if (shell.present) take_exposures(shell);
    if (!wait_until_presentable(shell)) return;
    pace(pacing);
    if (shell.present) {
        present_picture(shell, pixels, width, height);
    } else {
        if (shell.put_pending) wait_for_completion(shell);
        fill_window_image(ximage_of(shell), shell.format, pixels, width, height);
        put_image(shell, shell.window);
    }
    XFlush(shell.display.get());
    handle_events(shell);
}

unsigned long window_xid(const Shell& shell) {
    return shell.window;
}
void sync_window(Shell& shell) {
    XSync(shell.display.get(), False);
}

bool presents_through_shared_memory(const Shell& shell) {
    return (shell.present && shares_memory(*shell.present)) ||
           std::holds_alternative<SharedImagePtr>(shell.image);
}
bool presents_at_refresh(const Shell& shell) {
    return shell.present != nullptr;
}

} // namespace x11

void set_shared_memory_use(SharedMemoryUse use) {
    x11::shared_memory_use = use;
}
void set_present_use(PresentUse use) {
    x11::present_use = use;
}
