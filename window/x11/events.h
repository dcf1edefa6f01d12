#pragma once
// The window's events: the key table, the window's size, the close request and whether the
// window can be seen; and the waits on the connection, which handle events as they come or
// leave them queued for the dispatch after a presentation.
#include "window/x11/shell_state.h"

namespace x11 {

// Handles exactly the events queued now; a close request ends this round early.
void handle_events(Shell& shell);
// The exposures that came since the last round, taken before a presentation so that it
// copies the whole picture; every other event keeps its turn after it.
void take_exposures(Shell& shell);

// Blocks on the connection, handling every event, until a picture may go to the server.
// False when the picture at hand is not to be shown: a key event came, or the window could
// not be seen meanwhile.
bool wait_until_presentable(Shell& shell);
// Blocks until the server has read the segment, leaving every other event queued.
void wait_for_completion(Shell& shell);
// Blocks until the server reports the last presentation shown, leaving other events queued.
void wait_for_presentation(Shell& shell);

} // namespace x11
