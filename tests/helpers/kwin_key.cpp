// Holds a key down in KWin through its fake input protocol, for the tests:
//
//   kwin_key CODE    presses the key of that Linux input event code (1 is Escape), prints
//                    "pressed" once KWin has taken it, and keeps it down until it is ended
//
// Fails, with one line, when the compositor offers no fake input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

namespace {

void registry_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void registry_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registry_listener{.global = registry_global,
                                             .global_remove = registry_global_remove};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kwin_key CODE\n", stderr);
        return 2;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("kwin_key: cannot connect to the compositor\n", stderr);
        return 1;
    }
    org_kde_kwin_fake_input* fake_input = nullptr;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &fake_input);
    wl_display_roundtrip(display);
    if (!fake_input) {
        std::fputs("kwin_key: the compositor offers no org_kde_kwin_fake_input 4\n", stderr);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "tessaline tests", "to hold a key");
    org_kde_kwin_fake_input_keyboard_key(fake_input, static_cast<std::uint32_t>(std::atoi(argv[1])),
                                         WL_KEYBOARD_KEY_STATE_PRESSED);
    if (wl_display_roundtrip(display) < 0) {
        std::fputs("kwin_key: the compositor refused the key\n", stderr);
        return 1;
    }
    std::puts("pressed");
    std::fflush(stdout);
    // Held until ended; the connection stays open so that the key does.
    while (wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
