#pragma once
// The key table both shells keep from their key events: the Latin-1 keysyms and the 0xFF00
// function-key block (Escape among them), 512 keys in all. Other keysyms are not tracked.
#include <array>
#include <cstddef>

constexpr std::size_t key_count = 512;
using KeyTable = std::array<bool, key_count>;

// The key's slot in the table, or -1 for a keysym the table does not hold.
constexpr int key_slot(unsigned long keysym) {
    if (keysym <= 0xFF) return static_cast<int>(keysym);
    if ((keysym & ~0xFFUL) == 0xFF00) return static_cast<int>(256 + (keysym & 0xFF));
    return -1;
}
static_assert(key_slot(0xFF1B) == 256 + 0x1B); // Escape

inline void set_key(KeyTable& keys, unsigned long keysym, bool held) {
    const int slot = key_slot(keysym);
    if (slot >= 0) keys[static_cast<std::size_t>(slot)] = held;
}

inline bool key_held(const KeyTable& keys, unsigned long keysym) {
    const int slot = key_slot(keysym);
    return slot >= 0 && keys[static_cast<std::size_t>(slot)];
}

// A shell's keys: what its key events leave held, and whether a key event came since
// `changed` was last cleared. Either shell's waits end on `changed`, so that the loop sees
// the key (Escape) before it paints again.
struct Keys {
    KeyTable held{};
    bool changed = false;
};

inline void set_key(Keys& keys, unsigned long keysym, bool held) {
    set_key(keys.held, keysym, held);
    keys.changed = true;
}

inline bool key_held(const Keys& keys, unsigned long keysym) {
    return key_held(keys.held, keysym);
}
