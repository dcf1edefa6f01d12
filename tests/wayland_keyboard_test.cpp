// The Wayland keyboard: a keymap as compositors send it, compiled by libxkbcommon, and the
// key table kept from key, enter and leave events.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <xkbcommon/xkbcommon.h>

#include "base/failure.h"
#include "tests/support/temp_dir.h"
#include "window/wayland/keyboard.h"
#include "window/window.h"

namespace {

// evdev codes, as wl_keyboard sends them.
constexpr std::uint32_t key_esc = 1;
constexpr std::uint32_t key_a = 30;
constexpr std::uint32_t key_left_shift = 42;
constexpr unsigned long keysym_a = 0x61;

// The keymap text of a US keyboard, NUL-terminated, as a compositor hands it over.
std::string us_keymap_text() {
    const std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
    const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    const std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap) throw std::runtime_error("no US keymap from xkeyboard-config");
    const std::unique_ptr<char, void (*)(void*)> text(
        xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
    return std::string(text.get()) + '\0';
}

Keyboard us_keyboard() {
    Keyboard keyboard;
    load_keymap(keyboard, us_keymap_text());
    return keyboard;
}

TEST(WaylandKeyboard, EscapeIsHeldFromItsPressToItsRelease) {
    Keyboard keyboard = us_keyboard();
    EXPECT_FALSE(key_held(keyboard.keys, keysym_escape));
    key_changed(keyboard, key_esc, true);
    EXPECT_TRUE(key_held(keyboard.keys, keysym_escape));
    EXPECT_TRUE(keyboard.keys.changed);
    key_changed(keyboard, key_esc, false);
    EXPECT_FALSE(key_held(keyboard.keys, keysym_escape));
}

TEST(WaylandKeyboard, KeysAlreadyDownWhenTheWindowTakesTheKeyboardAreHeld) {
    Keyboard keyboard = us_keyboard();
    const std::vector<std::uint32_t> down{key_a, key_esc};
    keyboard_entered(keyboard, down);
    EXPECT_TRUE(key_held(keyboard.keys, keysym_escape));
    EXPECT_TRUE(key_held(keyboard.keys, keysym_a));
}

TEST(WaylandKeyboard, LeavingReleasesEveryKey) {
    Keyboard keyboard = us_keyboard();
    key_changed(keyboard, key_esc, true);
    key_changed(keyboard, key_a, true);
    keyboard.keys.changed = false;
    keyboard_left(keyboard);
    EXPECT_EQ(keyboard.keys.held, KeyTable{});
    EXPECT_TRUE(keyboard.keys.changed);
}

TEST(WaylandKeyboard, AKeyCountsByItsFirstLevelWhateverTheModifiers) {
    Keyboard keyboard = us_keyboard();
    key_changed(keyboard, key_left_shift, true);
    modifiers_changed(keyboard, 1 /* Shift */, 0, 0, 0);
    key_changed(keyboard, key_a, true);
    EXPECT_TRUE(key_held(keyboard.keys, keysym_a));
    EXPECT_FALSE(key_held(keyboard.keys, 0x41)); // "A"
    modifiers_changed(keyboard, 0, 0, 0, 0);
    key_changed(keyboard, key_a, false); // released with Shift up: the same key
    EXPECT_FALSE(key_held(keyboard.keys, keysym_a));
}

TEST(WaylandKeyboard, KeysBeforeAnyKeymapChangeNothing) {
    Keyboard keyboard;
    key_changed(keyboard, key_esc, true);
    EXPECT_EQ(keyboard.keys.held, KeyTable{});
}

// A keymap file that cannot be read (here a directory, which says it holds bytes) is refused,
// never taken for a keymap.
TEST(WaylandKeyboard, AKeymapThatCannotBeReadFails) {
    const TempDir folder("tessaline-keymap");
    const int fd = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
        (void)read_keymap(fd, 1);
        ADD_FAILURE() << "a directory was read as a keymap";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "cannot read the Wayland compositor's keymap");
    }
    close(fd);
}

// What a compositor's file holds is read whole, whatever its size: a single byte too, and
// less than the file holds when that is all the compositor says is there.
TEST(WaylandKeyboard, AKeymapIsReadToTheSizeStated) {
    const TempDir folder("tessaline-keymap");
    const std::string path = (folder.path() / "keymap").string();
    const std::string text = "xkb_keymap { };";
    { std::ofstream(path) << text; }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::uint32_t size : {1u, 5u, static_cast<std::uint32_t>(text.size())})
        EXPECT_EQ(read_keymap(fd, size), text.substr(0, size)) << size << " bytes";
    close(fd);
}

TEST(WaylandKeyboard, AKeymapThatDoesNotCompileFails) {
    Keyboard keyboard;
    EXPECT_THROW(load_keymap(keyboard, "xkb_keymap { nonsense"), Failure);
}

} // namespace
