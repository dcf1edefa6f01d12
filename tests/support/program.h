#pragma once
// The whole program in a child process, driven as a user drives it: its window found and
// focused, its pictures watched, then Escape held until it exits.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <optional>

#include "tests/support/process.h"
#include "tests/support/xclient.h"

// Finds the program's window (its title is "Tessaline") and, once it is viewable, gives it
// the keyboard focus. The failure says what the program printed on standard error.
testing::AssertionResult find_and_focus(XClient& client, const ChildProcess& program,
                                        ::Window& window);

// Waits until the window has shown `count` new pictures (10 s at most), so that the
// program has handled the events queued before. Early in the animation the procession
// moves every other millisecond, so each picture changes the window's top rows.
testing::AssertionResult shows_new_pictures(XClient& client, ::Window window, int count);

// Holds Escape until the program exits (10 s at most), then lets it go. The exit status,
// or nothing when it still runs.
std::optional<int> hold_escape_until_exit(XClient& client, ChildProcess& program);
