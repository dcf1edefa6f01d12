/*
 * Shows pictures through the Present extension by alternating two pixmaps. A picture is written
 * into the slot not shown last, and present_slot then sends a request that marks that slot busy,
 * makes it the shown one and sets `pending`. The server's answers come back through
 * take_present_event, where a completion clears `pending` and records the refresh count, and an
 * idle report frees a slot for writing. With shared segments, fill_shared_slot uses the shown slot
 * and the last change to copy few rows and to find the box the window needs updated.
 */
#include "window/x11/present.h"

#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xpresent.h>
#include <algorithm>
#include <cstring>
#include <span>

#include "window/x11/window_image.h"

namespace {

// Within a slot the pixmap goes before its segment, because the pixmap's words lie there. `shown`
// points into the slots emptied here, so it is cleared too, and the next fill has no picture to
// compare with.
void free_pixmaps(PresentTarget& target) {
    for (PresentSlot& slot : target.slots) {
        if (slot.pixmap) XFreePixmap(target.display, slot.pixmap);
        slot = PresentSlot{};
    }
    target.shown = nullptr;
    target.whole = true;
    target.last_change.reset();
}

// The words of a slot's picture, where they lie in our segment as rows without padding.
std::span<const std::uint32_t> words_of(const PresentSlot& slot, std::size_t width,
                                        std::size_t height) {
    if (!slot.shared) return {};
    const XImage& image = *slot.shared->image;
    // Callers index by y × width, so a row must take exactly width × 4 bytes: 20 for a width of 5.
    // Any other layout gives an empty span, which sends fill_shared_slot to the converting path.
    if (image.bits_per_pixel != 32 || static_cast<std::size_t>(image.bytes_per_line) != width * 4)
        return {};
    return {reinterpret_cast<const std::uint32_t*>(image.data), width * height};
}

} // namespace

PresentTarget::~PresentTarget() {
    free_pixmaps(*this); // before their segments are detached
    if (event_context) XPresentFreeInput(display, window, event_context);
}

PresentTargetPtr create_present_target(Display* display, ::Window window, Visual* visual, int depth,
                                       bool may_share_memory) {
    int opcode = 0, event_base = 0, error_base = 0;
    if (!XPresentQueryExtension(display, &opcode, &event_base, &error_base)) return nullptr;
    int major = 1, minor = 0;
    if (!XPresentQueryVersion(display, &major, &minor)) return nullptr;
    auto target = std::make_unique<PresentTarget>();
    target->display = display;
    target->window = window;
    target->visual = visual;
    target->depth = depth;
    target->may_share_memory = may_share_memory;
    target->opcode = opcode;
    target->event_context =
        XPresentSelectInput(display, window, PresentCompleteNotifyMask | PresentIdleNotifyMask);
    return target;
}

void resize_present_target(PresentTarget& target, unsigned width, unsigned height) {
    free_pixmaps(target);
    if (target.may_share_memory) {
        for (PresentSlot& slot : target.slots) {
            slot.shared = create_shared_image(target.display, target.visual, target.depth, width,
                                              height, SegmentAccess::server_writes);
            if (slot.shared) slot.pixmap = create_shared_pixmap(*slot.shared, target.window);
            // One failure ends the attempt: if slot 0 gets its pixmap and slot 1 does not,
            // shares_memory is false and both are made again as plain pixmaps.
            if (!slot.pixmap) break;
        }
        if (shares_memory(target)) return;
        free_pixmaps(target); // both shared, or neither
    }
    for (PresentSlot& slot : target.slots)
        slot.pixmap = XCreatePixmap(target.display, target.window, width, height,
                                    static_cast<unsigned>(target.depth));
}

bool shares_memory(const PresentTarget& target) {
    for (const PresentSlot& slot : target.slots)
        if (!slot.shared || !slot.pixmap) return false;
    return true;
}

PresentSlot* idle_slot(PresentTarget& target) {
    // Before the first presentation `shown` is null, which selects slot 0.
    PresentSlot& next = target.shown == &target.slots[0] ? target.slots[1] : target.slots[0];
    return next.busy ? nullptr : &next;
}

std::optional<PixelBox> fill_shared_slot(PresentTarget& target, PresentSlot& slot,
                                         const PixelFormat& format,
                                         std::span<const std::uint32_t> pixels, std::size_t width,
                                         std::size_t height) {
    XImage& image = *slot.shared->image;
    const auto w = static_cast<std::size_t>(image.width);
    const auto h = static_cast<std::size_t>(image.height);
    const PixelBox whole{0, 0, w, h};
    const auto before = target.whole || !target.shown ? std::span<const std::uint32_t>{}
                                                      : words_of(*target.shown, w, h);
    const bool same_words = format.usual && w == width && h == height;
    // Canvas words can stand for image words only when neither conversion nor a size difference
    // lies between them. Otherwise the slot is filled first and its converted words are compared.
    // The last change is then forgotten, so the next direct copy takes every row.
    if (before.empty() || !same_words || words_of(slot, w, h).empty()) {
        fill_window_image(image, format, pixels, width, height);
        target.last_change.reset();
        if (before.empty()) return whole;
        return changed_box(before, words_of(slot, w, h), w, h);
    }
    const std::optional<PixelBox> change = changed_box(before, pixels, w, h);
    // The slot holds the picture before the last: it differs from this one only where the
    // last picture changed and where this one does.
    std::size_t top = 0, bottom = h;
    // With h = 100, a last change in rows 10 to 14 and a new one in rows 40 and 41 give top = 10
    // and bottom = 42: rows 10 to 41 are copied, those between included. If neither picture
    // changed anything, top stays above bottom and nothing is copied.
    if (target.last_change) {
        top = h, bottom = 0;
        for (const auto& box : {*target.last_change, change})
            if (box) top = std::min(top, box->y), bottom = std::max(bottom, box->y + box->height);
    }
    auto* out = reinterpret_cast<std::uint32_t*>(image.data);
    if (top < bottom) std::memcpy(out + top * w, pixels.data() + top * w, (bottom - top) * w * 4);
    // An empty `change` still sets the outer optional: it then means "known to be equal", unlike
    // the reset state, which means "unknown".
    target.last_change = change;
    return change;
}

void present_slot(PresentTarget& target, PresentSlot& slot, const std::optional<PixelBox>& update) {
    slot.busy = true;
    target.shown = &slot;
    target.whole = false;
    // The server copies the update region at the refresh; it keeps its own copy of it.
    const PixelBox box = update.value_or(PixelBox{0, 0, 1, 1});
    XRectangle rectangle{static_cast<short>(box.x), static_cast<short>(box.y),
                         static_cast<unsigned short>(box.width),
                         static_cast<unsigned short>(box.height)};
    const XserverRegion region = XFixesCreateRegion(target.display, &rectangle, 1);
    // The refresh after the last one shown; at the first, or when that one has passed, the
    // server takes the next.
    const std::uint64_t target_msc = target.msc ? target.msc + 1 : 0;
    const RRCrtc crtc = target.asks_amiss ? target.window : 0; // 0: the window's own
    // The serial is raised before it is sent, so take_present_event can match the completion to
    // this request.
    XPresentPixmap(target.display, target.window, slot.pixmap, ++target.serial, 0, region, 0, 0,
                   crtc, 0, 0, PresentOptionNone, target_msc, 0, 0, nullptr, 0);
    XFixesDestroyRegion(target.display, region);
    target.pending = true;
}

bool is_completion(const PresentTarget& target, const XEvent& event) {
    // Reads only the cookie's header, so a completion of an older presentation passes as well;
    // take_present_event checks the window and serial.
    return event.type == GenericEvent && event.xcookie.extension == target.opcode &&
           event.xcookie.evtype == PresentCompleteNotify;
}

bool take_present_event(PresentTarget& target, XEvent& event) {
    if (event.type != GenericEvent || event.xcookie.extension != target.opcode) return false;
    // Without its data the event still counts as Present's, but `pending` and the slots stay as
    // they were.
    if (!XGetEventData(target.display, &event.xcookie)) return true;
    if (event.xcookie.evtype == PresentCompleteNotify) {
        const auto* complete = static_cast<XPresentCompleteNotifyEvent*>(event.xcookie.data);
        // A late completion of an earlier serial must not end the wait for the latest one.
        if (complete->window == target.window && complete->serial_number == target.serial) {
            target.pending = false;
            target.msc = complete->msc;
        }
    } else if (event.xcookie.evtype == PresentIdleNotify) {
        const auto* idle = static_cast<XPresentIdleNotifyEvent*>(event.xcookie.data);
        // Idle reports are matched by pixmap, not serial, so one for a pixmap already replaced by
        // a resize finds no slot.
        for (PresentSlot& slot : target.slots)
            if (idle->window == target.window && slot.pixmap == idle->pixmap) slot.busy = false;
    }
    XFreeEventData(target.display, &event.xcookie);
    return true;
}

void ask_present_amiss(PresentTarget& target) {
    target.asks_amiss = true;
}

void update_whole_window(PresentTarget& target) {
    target.whole = true;
}

void window_gone(PresentTarget& target) {
    // Otherwise only a matching completion clears this, and none will come.
    target.pending = false;
}
