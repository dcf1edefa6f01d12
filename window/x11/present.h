#pragma once
// Pictures shown at the display's refresh through the Present extension: each picture goes
// into one of two server-side pixmaps of the window's size, which the server copies (or
// flips) into the window whole at a vertical blank, and says when it has. Seen only by the
// window shell and its tests.
#include <X11/Xlib.h>
#include <array>
#include <cstdint>
#include <memory>

struct PresentTarget {
    Display* display = nullptr;
    ::Window window = 0;
    int opcode = 0;        // Present's major opcode: its events and errors carry it
    XID event_context = 0; // the selection of the window's Present events
    std::array<Pixmap, 2> pixmaps{};
    std::array<bool, 2> busy{}; // presented and not yet reported idle: never drawn into
    std::uint32_t serial = 0;   // of the last presentation
    bool pending = false;       // the last presentation not yet reported complete
    std::uint64_t msc = 0;      // the refresh count of the last completion
    ~PresentTarget();
};
using PresentTargetPtr = std::unique_ptr<PresentTarget>;

// Two pixmaps of the window's depth and size, with the window's completion and idle events
// selected; nothing when the server offers no Present.
PresentTargetPtr create_present_target(Display* display, ::Window window, int depth, unsigned width,
                                       unsigned height);

// New pixmaps at the window's new size; those being presented are the server's to keep
// until it is done with them.
void resize_present_target(PresentTarget& target, int depth, unsigned width, unsigned height);

// A pixmap that may be drawn into now, or nothing while both are busy.
const Pixmap* idle_pixmap(const PresentTarget& target);

// Asks the server to show `pixmap` (drawn into already) at the next refresh after the last
// completion, and marks it busy.
void present_pixmap(PresentTarget& target, Pixmap pixmap);

// Whether `event` reports a presentation complete, before its data is read (as a predicate
// of XIfEvent sees it).
bool is_completion(const PresentTarget& target, const XEvent& event);

// Takes in one of the target's events; true when it was one of Present's.
bool take_present_event(PresentTarget& target, XEvent& event);

// Whether the server refused a Present request since the target was made. Called from the
// shell's error handler: true (and remembered) when the error is one of Present's requests,
// which the shell then takes as a refusal rather than a fault.
bool note_present_error(const XErrorEvent& error);
bool present_refused();
