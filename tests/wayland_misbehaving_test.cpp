// The program on a compositor that sends what no good one would: a keymap larger than its
// file or one that does not compile, an event newer than the version bound. Whatever it sends, the
// program stops with exactly one line of its own and status 1, never by a signal, or goes on and
// ends on Escape. And a tap of Escape as a compositor sends it.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/failure.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/wait.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

ChildProcess start_program_on(const TinyCompositor& compositor,
                              const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = compositor.client_environment();
    environment.emplace_back("DISPLAY"); // no X11 shell to fall back on
    environment.insert(environment.end(), more.begin(), more.end());
    return start_process({TESSALINE_BINARY}, environment);
}

// libdecor's frame leaves Pango's caches for the process, which the sanitized build's leak
// rule (tests/sanitizer/lsan.supp) recognises only in whole stacks.
std::string whole_stacks() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options ? options : "") + ":fast_unwind_on_malloc=0";
}

// The compositor's seat offered, until the program has its keyboard (or has ended).
testing::AssertionResult give_keyboard(TinyCompositor& compositor, ChildProcess& program) {
    compositor.command("seat");
    return wait_until("the program to take the keyboard", 10s, [&] {
        return !compositor.recorded("keyboard").empty() || wait_process(program, 0ms).has_value();
    });
}

// Escape held through the compositor's seat until the program ends: status 0, no output.
void hold_escape(TinyCompositor& compositor, ChildProcess& program, bool seated = false) {
    if (!seated) {
        ASSERT_TRUE(give_keyboard(compositor, program));
    }
    compositor.command("key 1 down"); // Escape
    const auto status = wait_process(program, 10s);
    compositor.command("key 1 up");
    ASSERT_TRUE(status.has_value()) << "still running after Escape";
    EXPECT_EQ(*status, 0) << read_file(program.err_path);
    EXPECT_EQ(read_file(program.err_path), "");
}

testing::AssertionResult shows_a_picture(const TinyCompositor& compositor, ChildProcess& program) {
    const testing::AssertionResult shown = wait_until("a picture", 10s, [&] {
        return compositor.pictures() >= 1 || wait_process(program, 0ms).has_value();
    });
    if (!shown) return shown;
    if (program.pid < 0 || wait_process(program, 0ms).has_value())
        return testing::AssertionFailure() << "it ended: " << read_file(program.err_path);
    return testing::AssertionSuccess();
}

// Waits for the program to stop on its own with status 1 (128 and more: a signal), and
// gives what it wrote on standard error.
std::string failure_output(ChildProcess& program) {
    const auto status = wait_process(program, 10s);
    if (!status) {
        ADD_FAILURE() << "still running";
        return read_file(program.err_path);
    }
    EXPECT_EQ(*status, 1) << "128 and more: a signal";
    EXPECT_EQ(read_file(program.out_path), "");
    return read_file(program.err_path);
}

bool is_one_line(const std::string& text) {
    return std::ranges::count(text, '\n') == 1 && text.ends_with('\n');
}

struct KeymapCase {
    const char* name;
    const char* kind; // the tiny compositor's keymap option
    const char* line; // what the program says
};
class BadKeymap : public testing::TestWithParam<KeymapCase> {};

// The keymap comes with the keyboard, once the seat is offered.
TEST_P(BadKeymap, StopsWithOneLineOfItsOwn) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test",
                              {std::string("keymap=") + GetParam().kind});
    ChildProcess program = start_program_on(compositor);
    ASSERT_TRUE(shows_a_picture(compositor, program));
    compositor.command("seat");
    EXPECT_EQ(failure_output(program), std::string("tessaline: ") + GetParam().line + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keymaps, BadKeymap,
    testing::Values(KeymapCase{"LargerThanItsFile", "oversized",
                               "the Wayland compositor's keymap is larger than its file"},
                    KeymapCase{"Garbage", "garbage", "cannot compile the compositor's keymap"},
                    KeymapCase{"Truncated", "truncated", "cannot compile the compositor's keymap"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tap of Escape whose press and release come in one write, as a compositor sends a tap
// shorter than a picture: the program reads both at once, so Escape was never held at the
// exit test, and the pictures go on; held, it ends the program.
TEST(EscapeTapped, ReadAtOnceLeavesThePicturesGoing) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve");
    ChildProcess program = start_program_on(compositor);
    ASSERT_TRUE(shows_a_picture(compositor, program));
    ASSERT_TRUE(give_keyboard(compositor, program));
    compositor.command("key 1 tap"); // Escape
    const int before = compositor.pictures();
    ASSERT_TRUE(wait_until("three pictures after the tap", 10s, [&] {
        return compositor.pictures() >= before + 3 || wait_process(program, 0ms).has_value();
    }));
    ASSERT_GT(program.pid, 0) << "the tap ended it";
    hold_escape(compositor, program, true);
}

// A compositor that never configures the window, but gives it the keyboard: nothing may be
// shown, yet Escape still ends the program.
TEST(NeverConfigured, EscapeStillEndsIt) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", {"no-configure"});
    ChildProcess program = start_program_on(compositor);
    hold_escape(compositor, program);
    EXPECT_EQ(compositor.pictures(), 0) << "a picture before the first configure";
}

// A run of configures, as a compositor busy with its own changes may send: the window
// acknowledges the last of each batch it reads, which acknowledges those before it, rather
// than each one, and the pictures go on. Decorated by libdecor, an acknowledgement also
// redraws the title bar, so there a configure is worth some milliseconds.
class ConfigureStorm : public testing::TestWithParam<const char*> {};

TEST_P(ConfigureStorm, IsAcknowledgedByItsLastConfigure) {
    std::vector<std::string> options;
    if (*GetParam()) options.emplace_back(GetParam());
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", options);
    ChildProcess program = start_program_on(compositor, {whole_stacks()});
    ASSERT_TRUE(shows_a_picture(compositor, program));
    compositor.command("configure storm 400");
    const std::vector<std::string> storm = compositor.recorded("last configure ");
    ASSERT_EQ(storm.size(), 1u);
    const std::string last = storm[0].substr(15);
    // The acknowledgements recorded after the storm's last configure went out.
    const auto acks_after_storm = [&] {
        std::vector<std::string> record = compositor.record(), acks;
        const auto from = std::ranges::find(record, storm[0]);
        for (auto line = from; line != record.end(); ++line)
            if (line->starts_with("ack ")) acks.push_back(line->substr(4));
        return acks;
    };
    ASSERT_TRUE(wait_until("the storm acknowledged", 10s, [&] {
        return std::ranges::count(acks_after_storm(), last) > 0 ||
               wait_process(program, 0ms).has_value();
    }));
    const int before = compositor.pictures();
    ASSERT_TRUE(wait_until("two pictures after the storm", 10s, [&] {
        return compositor.pictures() >= before + 2 || wait_process(program, 0ms).has_value();
    }));
    ASSERT_FALSE(wait_process(program, 0ms).has_value()) << read_file(program.err_path);

    const std::vector<std::string> acks = acks_after_storm();
    ASSERT_FALSE(acks.empty()) << "the storm was not acknowledged";
    EXPECT_EQ(acks.back(), last) << "the last configure was not the last acknowledged";
    EXPECT_LT(acks.size(), 40u) << "one request a configure";
    hold_escape(compositor, program);
}

INSTANTIATE_TEST_SUITE_P(Decorations, ConfigureStorm, testing::Values("", "no-decorations"),
                         [](const auto& info) {
                             return std::string(*info.param ? "ByLibdecor" : "ByTheCompositor");
                         });

// In the window itself: what a listener met (a keymap that does not compile) is thrown by
// the next round trip, since listeners cannot throw.
TEST(BadKeymapInTheWindow, IsThrownByTheNextRoundTrip) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", {"keymap=garbage"});
    change_environment(compositor.client_environment());
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    change_environment({"WAYLAND_DISPLAY"});
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    compositor.command("seat");
    // Round trips bind the seat, ask for its keyboard, then bring the keymap.
    std::string thrown;
    EXPECT_TRUE(wait_until("a round trip to throw", 10s, [&] {
        try {
            sync_window(*window);
        } catch (const Failure& failure) {
            thrown = failure.what();
        }
        return !thrown.empty();
    }));
    EXPECT_EQ(thrown, "cannot compile the compositor's keymap");
}

// A compositor without xdg-decoration, so that libdecor decorates the window, and without
// the wl_subcompositor libdecor's frame needs: libdecor's refusal, as one line of ours.
TEST(LibdecorRefusal, IsOneLineOfOurs) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test",
                              {"no-decorations", "leave-out=wl_subcompositor"});
    ChildProcess program = start_program_on(compositor);
    EXPECT_EQ(failure_output(program),
              "tessaline: window decorations: Compositor is missing required globals\n");
}

// An event newer than the version libdecor's plugin bound its output at: libwayland finds no
// listener for it and aborts inside the library. What libwayland said is still one line, and
// the program's last.
TEST(LibraryAbort, LeavesWhatTheLibrarySaidInOneLine) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test",
                              {"no-decorations", "output-name"});
    ChildProcess program = start_program_on(compositor);
    const std::string err = failure_output(program);
    EXPECT_TRUE(is_one_line(err)) << err;
    EXPECT_TRUE(err.starts_with("tessaline: ")) << err;
    EXPECT_NE(err.find("wl_output"), std::string::npos) << err;
}

} // namespace
