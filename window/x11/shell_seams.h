#pragma once
// What tests and benchmarks may ask of the X11 shell beyond the window's own interface; the
// program itself never calls these.
#include "window/window.h"

// Whether windows opened from now on put their pictures through memory shared with the
// server when it can attach it (as the program always does), or never.
enum class SharedMemoryUse { when_offered, never };
void set_shared_memory_use(SharedMemoryUse use);

// Whether windows opened from now on show their pictures through Present where the server
// offers it (as the program always does), or put them into the window; or ask Present amiss,
// as if the server advertised it and then refused every presentation.
enum class PresentUse { when_offered, never, refused };
void set_present_use(PresentUse use);

// Whether the window's current image lies in a segment the server has attached.
bool presents_through_shared_memory(const AppWindow& window);
// Whether the window shows its pictures through Present, at the display's refresh.
bool presents_at_refresh(const AppWindow& window);
