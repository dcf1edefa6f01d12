#include "window/wayland/keyboard.h"

#include <cerrno>
#include <cstdarg>
#include <sys/stat.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include "base/failure.h"

namespace {

// wl_keyboard sends evdev codes; XKB's keycodes are 8 higher.
constexpr std::uint32_t evdev_offset = 8;

void ignore_log(xkb_context*, xkb_log_level, const char*, std::va_list) {}

} // namespace

std::string read_keymap(int fd, std::uint32_t size) {
    struct stat file {};
    if (fstat(fd, &file) != 0 || file.st_size < static_cast<off_t>(size))
        throw Failure("the Wayland compositor's keymap is larger than its file");
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("cannot read the Wayland compositor's keymap");
        got += static_cast<std::size_t>(n);
    }
    return text;
}

void load_keymap(Keyboard& keyboard, std::string_view text) {
    if (!keyboard.context) {
        keyboard.context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        if (!keyboard.context) throw Failure("cannot make a keyboard context");
        xkb_context_set_log_fn(keyboard.context.get(), ignore_log);
    }
    // The compositor's text may end with its NUL; the buffer form takes the length.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    Owned<xkb_keymap> keymap(xkb_keymap_new_from_buffer(keyboard.context.get(), text.data(),
                                                        text.size(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) throw Failure("cannot compile the compositor's keymap");
    Owned<xkb_state> state(xkb_state_new(keymap.get()));
    if (!state) throw Failure("cannot make a keyboard state");
    keyboard.keymap = std::move(keymap);
    keyboard.state = std::move(state);
}

void key_changed(Keyboard& keyboard, std::uint32_t key, bool pressed) {
    if (!keyboard.keymap) return; // no keymap yet: no keysyms
    const xkb_keycode_t code = key + evdev_offset;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(keyboard.state.get(), code);
    const xkb_keysym_t* syms = nullptr;
    const int count =
        xkb_keymap_key_get_syms_by_level(keyboard.keymap.get(), code, layout, 0, &syms);
    for (int i = 0; i < count; ++i) set_key(keyboard.keys, syms[i], pressed);
    keyboard.keys.changed = true; // a key without keysyms is a key event too
}

void keyboard_entered(Keyboard& keyboard, std::span<const std::uint32_t> keys) {
    for (const std::uint32_t key : keys) key_changed(keyboard, key, true);
}

void keyboard_left(Keyboard& keyboard) {
    keyboard.keys.held = {};
    keyboard.keys.changed = true;
}

void modifiers_changed(Keyboard& keyboard, std::uint32_t depressed, std::uint32_t latched,
                       std::uint32_t locked, std::uint32_t group) {
    if (keyboard.state)
        xkb_state_update_mask(keyboard.state.get(), depressed, latched, locked, 0, 0, group);
}
