#pragma once
// Pictures shown at the display's refresh through the Present extension: each picture goes
// into one of two server-side pixmaps of the window's size, which the server copies (or
// flips) into the window whole at a vertical blank, and says when it has. Seen only by the
// window shell and its tests. The server's refusal of a Present request (its opcode's X
// error, caught by an ErrorTrap) is the shell's to handle.
#include <X11/Xlib.h>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "window/pixel_box.h"
#include "window/x11/pixel_format.h"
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
    PresentSlot* shown = nullptr; // the slot presented last: what the window holds
    bool whole = true;            // the window's content is not that slot's picture
    // Where the last picture differed from the one before it, which the other slot still
    // holds; nothing known (the whole picture) after a whole presentation.
    std::optional<std::optional<PixelBox>> last_change;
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

// The slot to write now: the one not presented last, so that the window's picture stays at
// hand to compare with; nothing while it is busy.
PresentSlot* idle_slot(PresentTarget& target);

// Fills a slot whose words lie in our segment from the canvas, and gives the part of the
// window its picture changes: the box in which it differs from the picture presented last,
// where the window still holds that one; else the whole window. Nothing when the pictures
// are equal. Where the canvas's words are the image's, the canvas is compared with the
// picture presented last, and only what differs from the slot's older picture is copied.
std::optional<PixelBox> fill_shared_slot(PresentTarget& target, PresentSlot& slot,
                                         const PixelFormat& format,
                                         std::span<const std::uint32_t> pixels, std::size_t width,
                                         std::size_t height);

// Asks the server to show the slot's pixmap (its picture in place) at the next refresh after
// the last completion, copying only `update` of it (an empty box copies one pixel), and marks
// it busy.
void present_slot(PresentTarget& target, PresentSlot& slot, const std::optional<PixelBox>& update);

// Whether `event` reports a presentation complete, before its data is read (as a predicate
// of XIfEvent sees it).
bool is_completion(const PresentTarget& target, const XEvent& event);

// Takes in one of the target's events; true when it was one of Present's.
bool take_present_event(PresentTarget& target, XEvent& event);

// Tests only: each presentation from now on names a CRTC that is none, which the server
// refuses.
void ask_present_amiss(PresentTarget& target);
// The next presentation updates the whole window: what was drawn there is lost, or may be
// another picture's.
void update_whole_window(PresentTarget& target);
// The window is gone, and so is any report of its presentations.
void window_gone(PresentTarget& target);
