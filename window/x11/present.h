#pragma once
// Pictures shown at the display's refresh through the Present extension: each picture goes
// into one of two server-side pixmaps of the window's size, which the server copies (or
// flips) into the window whole at a vertical blank, and says when it has. Seen only by the
// window shell and its tests.
#include <X11/Xlib.h>
#include <array>
#include <cstdint>
#include <memory>

#include "window/x11/shared_image.h"

// One picture's place in the server: a pixmap whose words lie in a segment shared with us
// where the server takes one (we write the picture there, the server reads it when it
// presents), else a pixmap of the server's own that the window's image is put into.
struct PresentSlot {
    SharedImagePtr shared;
    Pixmap pixmap = 0;
    bool busy = false; // presented and not yet reported idle: never written
};

struct PresentTarget {
    Display* display = nullptr;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    bool may_share_memory = false;
    bool asks_amiss = false; // tests only: each presentation names a CRTC that is none
    int opcode = 0;          // Present's major opcode: its events and errors carry it
    XID event_context = 0;   // the selection of the window's Present events
    std::array<PresentSlot, 2> slots;
    std::uint32_t serial = 0; // of the last presentation
    bool pending = false;     // the last presentation not yet reported complete
    std::uint64_t msc = 0;    // the refresh count of the last completion
    ~PresentTarget();
};
using PresentTargetPtr = std::unique_ptr<PresentTarget>;

// The window's completion and idle events selected, no pixmaps yet; nothing when the server
// offers no Present.
PresentTargetPtr create_present_target(Display* display, ::Window window, Visual* visual, int depth,
                                       bool may_share_memory);

// Two pixmaps at the window's size, in segments shared with the server where it takes them;
// those being presented are the server's to keep until it is done with them.
void resize_present_target(PresentTarget& target, unsigned width, unsigned height);

// Whether pictures are written straight into the pixmaps' segments.
bool shares_memory(const PresentTarget& target);

// A slot that may be written now, or nothing while both are busy.
PresentSlot* idle_slot(PresentTarget& target);

// Asks the server to show the slot's pixmap (its picture in place) at the next refresh after
// the last completion, and marks it busy.
void present_slot(PresentTarget& target, PresentSlot& slot);

// Whether `event` reports a presentation complete, before its data is read (as a predicate
// of XIfEvent sees it).
bool is_completion(const PresentTarget& target, const XEvent& event);

// Takes in one of the target's events; true when it was one of Present's.
bool take_present_event(PresentTarget& target, XEvent& event);

// Called from the shell's error handler: true (and remembered) when the error is one of
// Present's requests, which the shell then takes as a refusal rather than a fault.
bool note_present_error(const XErrorEvent& error);
// Whether the server refused a Present request since the last target was made.
bool present_refused();
