#pragma once
// The keyboard: the compositor's keymap compiled by libxkbcommon, and the key table kept from
// key events. A key counts by the keysym of its first level, whatever the modifiers.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "window/key_table.h"
#include "window/wayland/owned.h"

struct Keyboard {
    Owned<xkb_context> context;
    Owned<xkb_keymap> keymap;
    Owned<xkb_state> state;
    Keys keys;
};

// The keymap text the compositor hands over: `size` bytes of the file behind `fd`. Read, not
// mapped, so that a file shorter than it is said to be, or cut short meanwhile, cannot fault
// the process. Throws Failure when the file holds less than `size`.
std::string read_keymap(int fd, std::uint32_t size);

// Compiles a keymap in the text format; an earlier one is replaced. Throws Failure when it
// cannot be compiled. xkbcommon's own messages are kept off standard error: the failure is
// the one line.
void load_keymap(Keyboard& keyboard, std::string_view text);

// A key (an evdev code, as wl_keyboard sends it) pressed or released.
void key_changed(Keyboard& keyboard, std::uint32_t key, bool pressed);

// The window took the keyboard with these keys down.
void keyboard_entered(Keyboard& keyboard, std::span<const std::uint32_t> keys);

// The window lost the keyboard: every key counts as released.
void keyboard_left(Keyboard& keyboard);

// The modifiers and layout the compositor reports.
void modifiers_changed(Keyboard& keyboard, std::uint32_t depressed, std::uint32_t latched,
                       std::uint32_t locked, std::uint32_t group);
