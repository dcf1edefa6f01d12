#pragma once
// libwayland's log. The shell reports each fault it meets in a line of its own, so
// libwayland's lines are kept rather than printed; but libwayland also aborts the process
// when an event finds no listener (in our code, or in a library on the connection such as
// libdecor's plugins), and its line is then the only word of what happened: it becomes the
// program's one line, and the program exits with status 1.

// Takes libwayland's log for the process, and the abort that may follow a line.
void keep_library_log();

// The last line kept, if no abort followed it, says nothing any more: the dispatch that
// logged it has returned.
void forget_library_line();
