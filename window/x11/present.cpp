#include "window/x11/present.h"

#include <X11/extensions/Xpresent.h>

namespace {

// The opcode whose errors are a refusal, and whether one came; set and read on the one
// thread that talks to the server.
int refusable_opcode = 0;
bool refused = false;

void create_pixmaps(PresentTarget& target, int depth, unsigned width, unsigned height) {
    for (std::size_t i = 0; i < target.pixmaps.size(); ++i) {
        if (target.pixmaps[i]) XFreePixmap(target.display, target.pixmaps[i]);
        target.pixmaps[i] = XCreatePixmap(target.display, target.window, width, height,
                                          static_cast<unsigned>(depth));
        target.busy[i] = false;
    }
}

} // namespace

PresentTarget::~PresentTarget() {
    for (Pixmap p : pixmaps)
        if (p) XFreePixmap(display, p);
    if (event_context) XPresentFreeInput(display, window, event_context);
}

PresentTargetPtr create_present_target(Display* display, ::Window window, int depth, unsigned width,
                                       unsigned height) {
    int opcode = 0, event_base = 0, error_base = 0;
    if (!XPresentQueryExtension(display, &opcode, &event_base, &error_base)) return nullptr;
    int major = 1, minor = 0;
    if (!XPresentQueryVersion(display, &major, &minor)) return nullptr;
    auto target = std::make_unique<PresentTarget>();
    target->display = display;
    target->window = window;
    target->opcode = opcode;
    refusable_opcode = opcode;
    refused = false;
    target->event_context =
        XPresentSelectInput(display, window, PresentCompleteNotifyMask | PresentIdleNotifyMask);
    create_pixmaps(*target, depth, width, height);
    return target;
}

void resize_present_target(PresentTarget& target, int depth, unsigned width, unsigned height) {
    create_pixmaps(target, depth, width, height);
}

const Pixmap* idle_pixmap(const PresentTarget& target) {
    for (std::size_t i = 0; i < target.pixmaps.size(); ++i)
        if (!target.busy[i]) return &target.pixmaps[i];
    return nullptr;
}

void present_pixmap(PresentTarget& target, Pixmap pixmap) {
    for (std::size_t i = 0; i < target.pixmaps.size(); ++i)
        if (target.pixmaps[i] == pixmap) target.busy[i] = true;
    // The refresh after the last one shown; at the first, or when that one has passed, the
    // server takes the next.
    const std::uint64_t target_msc = target.msc ? target.msc + 1 : 0;
    XPresentPixmap(target.display, target.window, pixmap, ++target.serial, 0, 0, 0, 0, 0, 0, 0,
                   PresentOptionNone, target_msc, 0, 0, nullptr, 0);
    target.pending = true;
}

bool is_completion(const PresentTarget& target, const XEvent& event) {
    return event.type == GenericEvent && event.xcookie.extension == target.opcode &&
           event.xcookie.evtype == PresentCompleteNotify;
}

bool take_present_event(PresentTarget& target, XEvent& event) {
    if (event.type != GenericEvent || event.xcookie.extension != target.opcode) return false;
    if (!XGetEventData(target.display, &event.xcookie)) return true;
    if (event.xcookie.evtype == PresentCompleteNotify) {
        const auto* complete = static_cast<XPresentCompleteNotifyEvent*>(event.xcookie.data);
        if (complete->window == target.window && complete->serial_number == target.serial) {
            target.pending = false;
            target.msc = complete->msc;
        }
    } else if (event.xcookie.evtype == PresentIdleNotify) {
        const auto* idle = static_cast<XPresentIdleNotifyEvent*>(event.xcookie.data);
        for (std::size_t i = 0; i < target.pixmaps.size(); ++i)
            if (idle->window == target.window && target.pixmaps[i] == idle->pixmap)
                target.busy[i] = false;
    }
    XFreeEventData(target.display, &event.xcookie);
    return true;
}

bool note_present_error(const XErrorEvent& error) {
    if (!refusable_opcode || error.request_code != refusable_opcode) return false;
    refused = true;
    return true;
}

bool present_refused() {
    return refused;
}
