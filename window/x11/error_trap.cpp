#include "window/x11/error_trap.h"

namespace {

// The trap set last; Xlib's handler is one function for the process, and the program talks
// to the server from one thread.
ErrorTrap* innermost = nullptr;

int trap_error(Display* display, XErrorEvent* error) {
    for (ErrorTrap* trap = innermost; trap; trap = trap->outer)
        if (trap->display == display &&
            (trap->opcode == 0 || error->request_code == trap->opcode)) {
            trap->caught = true;
            return 0;
        }
    // Not a refusal: the handler the outermost trap found decides.
    ErrorTrap* outermost = innermost;
    while (outermost->outer) outermost = outermost->outer;
    return outermost->previous ? outermost->previous(display, error) : 0;
}

} // namespace

ErrorTrap::ErrorTrap(Display* display, int opcode) : display(display), opcode(opcode) {
    XSync(display, False);
    outer = innermost;
    innermost = this;
    previous = XSetErrorHandler(trap_error);
}

ErrorTrap::~ErrorTrap() {
    XSync(display, False);
    XSetErrorHandler(previous);
    innermost = outer;
}

bool error_caught(ErrorTrap& trap) {
    XSync(trap.display, False);
    return trap.caught;
}
