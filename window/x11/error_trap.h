#pragma once
// X errors that mean a refusal rather than a fault of the program: while a trap is set, an
// error of the requests made meanwhile is caught instead of going to the handler set before
// it (the shell's, which ends the program). A trap catches the errors of one extension's
// requests (its major opcode), or of any request (0). Setting one syncs with the server
// first, so that the errors of earlier requests still go where they went.
#include <X11/Xlib.h>

struct ErrorTrap {
    ErrorTrap(Display* display, int opcode = 0);
    ~ErrorTrap(); // syncs, then puts the handler before it back
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    Display* display;
    int opcode;
    bool caught = false;
    XErrorHandler previous = nullptr;
    ErrorTrap* outer = nullptr; // a trap set before this one, and back after it
};

// Syncs with the server: whether an error of the trapped requests has come.
bool error_caught(ErrorTrap& trap);
