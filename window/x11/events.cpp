#include "window/x11/events.h"

#include <X11/Xlib.h>
#include <optional>

#include "window/x11/pictures.h"
#include "window/x11/toplevel.h"

namespace x11 {

namespace {

void key_changed(Shell& shell, XKeyEvent& event, bool held) {
    set_key(shell.keys, XLookupKeysym(&event, 0), held);
}

// What an event said that the shell acts on: a close request, and a new size for the
// window's image.
struct Happened {
    bool close_request = false;
    std::optional<WindowSize> new_size;
};

// The window's size as the server's own ConfigureNotify gives it, when it is another than the
// image's; the same size is a move.
std::optional<WindowSize> new_size_of(const Shell& shell, const XConfigureEvent& event) {
    const WindowSize size{static_cast<unsigned long>(event.width),
                          static_cast<unsigned long>(event.height)};
    if (size.width == shell.size.width && size.height == shell.size.height) return std::nullopt;
    return size;
}

// Whether the server has read the current segment; a completion from a segment since replaced
// is not ours to wait for.
bool completes_put(const Shell& shell, const XEvent& event) {
    const auto* shared = std::get_if<SharedImagePtr>(&shell.image);
    return shared && is_completion_of(**shared, event);
}

// Reads one event into the shell's state, and reports what the shell must act on.
Happened read_event(Shell& shell, XEvent& event) {
    // No event has type 0, the completion type before a segment is attached.
    if (event.type == shell.completion_type) {
        if (completes_put(shell, event)) shell.put_pending = false;
        return {};
    }
    if (shell.present && take_present_event(*shell.present, event)) return {};
    if (event.type == GenericEvent || event.xany.window != shell.window) return {};
    switch (event.type) {
    case KeyPress:
        key_changed(shell, event.xkey, true);
        break;
    case KeyRelease:
        key_changed(shell, event.xkey, false);
        break;
    case ConfigureNotify:
        // Only the server's own say what size the window is: another client may send any
        // (window managers send their own to say where it lies, with the size it has).
        if (!event.xconfigure.send_event)
            return {.close_request = false, .new_size = new_size_of(shell, event.xconfigure)};
        break;
    case ClientMessage:
        if (is_close_request(shell, event.xclient))
            return {.close_request = true, .new_size = std::nullopt};
        break;
    case MapNotify:
        shell.mapped = true;
        break;
    case UnmapNotify:
        shell.mapped = false;
        break;
    case DestroyNotify:
        shell.destroyed = true;
        // Nothing is reported of a window that is gone, its presentations' completions too.
        if (shell.present) window_gone(*shell.present);
        break;
    case VisibilityNotify:
        shell.obscured = event.xvisibility.state == VisibilityFullyObscured;
        break;
    case Expose:
        shell.obscured = false; // some of it is on the screen
        // What was drawn there is lost: the next presentation updates the whole window.
        if (shell.present) update_whole_window(*shell.present);
        break;
    case PropertyNotify:
        if (event.xproperty.atom == shell.atoms[wm_state]) read_wm_state(shell);
        if (event.xproperty.atom == shell.atoms[net_wm_state]) read_net_wm_state(shell);
        break;
    default:
        break; // buttons and the rest: nothing the program reads
    }
    return {};
}

// A destroyed window never can, but waiting for it would wait for ever: the program goes on
// to its next request on the window, whose error ends it.
bool can_be_seen(const Shell& shell) {
    return shell.destroyed || (shell.mapped && !shell.iconic && !shell.hidden && !shell.obscured);
}

// Whether a picture may go to the server now: the window can be seen and, through Present,
// the last picture has been shown and a pixmap is free.
bool may_present(const Shell& shell) {
    if (!can_be_seen(shell)) return false;
    return !shell.present || (!shell.present->pending && idle_slot(*shell.present));
}

// Handles one event: its state read, then what it said acted on. True when it was the close
// request.
bool handle_event(Shell& shell, XEvent& event) {
    const Happened happened = read_event(shell, event);
    if (happened.new_size) create_image(shell, happened.new_size->width, happened.new_size->height);
    if (happened.close_request) *shell.close_request = true;
    return happened.close_request;
}

} // namespace

// Handles exactly the events queued now; a close request ends this round early.
void handle_events(Shell& shell) {
    Display* d = shell.display.get();
    for (int pending = XPending(d); pending > 0; --pending) {
        XEvent event;
        XNextEvent(d, &event);
        if (handle_event(shell, event)) return;
    }
}

// An exposure means the window lost what was drawn there, so the next presentation copies
// the whole picture: exposures that came since the last round are taken now, while every
// other event keeps its turn after the presentation.
void take_exposures(Shell& shell) {
    XEvent event;
    while (XCheckTypedWindowEvent(shell.display.get(), shell.window, Expose, &event))
        handle_event(shell, event);
}

// Blocks on the connection, handling every event, until a picture may go to the server.
// False when the picture at hand is not to be shown: a key event came (the caller sees the
// key before it paints again), or the window could not be seen meanwhile (the picture is of
// that time). A lost connection ends the program here as anywhere, through Xlib's handler.
bool wait_until_presentable(Shell& shell) {
    bool was_unseen = false;
    shell.keys.changed = false;
    while (!may_present(shell)) {
        was_unseen |= !can_be_seen(shell);
        if (was_unseen && shell.present) update_whole_window(*shell.present);
        XEvent event;
        XNextEvent(shell.display.get(), &event);
        handle_event(shell, event);
        if (shell.keys.changed) return false;
    }
    return !was_unseen;
}

// Blocks until the server has read the segment, leaving every other event queued, in order,
// for the dispatch after this presentation.
void wait_for_completion(Shell& shell) {
    XEvent event;
    const auto completes = [](Display*, XEvent* e, XPointer s) -> Bool {
        return completes_put(*reinterpret_cast<const Shell*>(s), *e) ? True : False;
    };
    XIfEvent(shell.display.get(), &event, completes, reinterpret_cast<XPointer>(&shell));
    shell.put_pending = false;
}

// Blocks until the server reports the last presentation shown, leaving other events queued,
// as the wait for a segment's completion does: the next picture is painted only then. The
// window destroyed by another client ends the wait too, since no completion follows.
void wait_for_presentation(Shell& shell) {
    const auto completes = [](Display*, XEvent* e, XPointer s) -> Bool {
        const auto& shell = *reinterpret_cast<const Shell*>(s);
        return is_completion(*shell.present, *e) ||
               (e->type == DestroyNotify && e->xdestroywindow.window == shell.window);
    };
    while (shell.present->pending) {
        XEvent event;
        XIfEvent(shell.display.get(), &event, completes, reinterpret_cast<XPointer>(&shell));
        handle_event(shell, event);
    }
}

} // namespace x11
