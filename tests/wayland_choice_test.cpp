// Which shell the program takes: the Wayland shell when WAYLAND_DISPLAY names a compositor
// that offers what it needs, the X11 shell otherwise, and one line naming both attempts when
// neither opens.
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "tests/support/tiny_compositor_launcher.h"
#include "tests/support/xvfb.h"
#include "window/window.h"

namespace {

using namespace std::chrono_literals;

// Sets (or, given nothing, unsets) an environment variable of this process for a scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct ChoiceCase {
    const char* name;
    std::optional<std::string> wayland_display; // nothing: unset
    bool wayland;                               // the Wayland shell is taken
};

class ShellChoice : public testing::TestWithParam<ChoiceCase> {};

// An X server and a compositor listening at "wayland-0", the name libwayland falls back to
// when WAYLAND_DISPLAY says nothing: only a compositor that is named is to be used.
TEST_P(ShellChoice, TakesTheShellTheEnvironmentNames) {
    XvfbServer server;
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-0");
    const ScopedVariable runtime("XDG_RUNTIME_DIR", compositor.runtime_dir());
    const ScopedVariable socket("WAYLAND_SOCKET", std::nullopt);
    const ScopedVariable display("WAYLAND_DISPLAY", GetParam().wayland_display);

    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    EXPECT_EQ(window_xid(*window) == 0, GetParam().wayland) << "the other shell was taken";
    EXPECT_EQ(window_size(*window).width, 1800u);
    EXPECT_EQ(window_size(*window).height, 1080u);
    const std::vector<std::uint32_t> white(1800 * 1080, 0xFFFFFFFF);
    show_pixels(*window, white, 1800, 1080);
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), GetParam().wayland ? 1 : 0);
    close_window(std::move(window));
}

INSTANTIATE_TEST_SUITE_P(Environments, ShellChoice,
                         testing::Values(ChoiceCase{"Named", "wayland-0", true},
                                         ChoiceCase{"MissingSocket", "wayland-missing", false},
                                         ChoiceCase{"Empty", "", false},
                                         ChoiceCase{"Unset", std::nullopt, false}),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                             return info.param.name;
                         });

struct OfferCase {
    const char* name;
    const char* option;                            // the tiny compositor's
    std::map<std::string, std::vector<int>> bound; // the versions bound, by interface
};
class Offers : public testing::TestWithParam<OfferCase> {};

// A compositor newer than the shell is spoken to at the versions the shell knows, never at
// the ones offered, whose newer events it would not understand; of a global announced twice
// the first is taken, and the second changes nothing.
TEST_P(Offers, EachGlobalIsBoundOnceAtTheShellsVersion) {
    TinyCompositor compositor(TINY_COMPOSITOR, "serve", "wayland-test", {GetParam().option});
    const ScopedVariable runtime("XDG_RUNTIME_DIR", compositor.runtime_dir());
    const ScopedVariable socket("WAYLAND_SOCKET", std::nullopt);
    const ScopedVariable display("WAYLAND_DISPLAY", "wayland-test");

    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    ASSERT_EQ(window_xid(*window), 0u) << "not the Wayland shell";
    const std::vector<std::uint32_t> white(1800 * 1080, 0xFFFFFFFF);
    show_pixels(*window, white, 1800, 1080);
    sync_window(*window);
    EXPECT_EQ(compositor.pictures(), 1);
    EXPECT_EQ(compositor.bound_versions(), GetParam().bound);
    close_window(std::move(window));
}

INSTANTIATE_TEST_SUITE_P(Compositors, Offers,
                         testing::Values(OfferCase{"Newer",
                                                   "newest",
                                                   {{"wl_compositor", {4}},
                                                    {"xdg_wm_base", {1}},
                                                    {"wl_seat", {5}},
                                                    {"wl_output", {3}},
                                                    {"zxdg_decoration_manager_v1", {1}}}},
                                         OfferCase{"Twice",
                                                   "twice",
                                                   {{"wl_compositor", {4}},
                                                    {"xdg_wm_base", {1}},
                                                    {"wl_seat", {5}},
                                                    {"zxdg_decoration_manager_v1", {1}}}}),
                         [](const testing::TestParamInfo<OfferCase>& info) {
                             return info.param.name;
                         });

// Neither shell opens: one line that names both attempts, status 1.
TEST(ShellChoice, NeitherOpeningStopsWithOneLineNamingBoth) {
    const TempDir runtime("tessaline-wayland");
    struct Case {
        std::string wayland_change;
        std::string wayland_says;
    };
    for (const Case& c : {Case{"WAYLAND_DISPLAY", "WAYLAND_DISPLAY is not set"},
                          Case{"WAYLAND_DISPLAY=wayland-missing",
                               "cannot connect to the Wayland compositor \"wayland-missing\""}}) {
        ChildProcess program = start_process(
            {TESSALINE_BINARY}, {std::string("DISPLAY=") + unreachable_display, "WAYLAND_SOCKET",
                                 "XDG_RUNTIME_DIR=" + runtime.path().string(), c.wayland_change});
        const auto status = wait_process(program, 10s);
        ASSERT_TRUE(status.has_value()) << c.wayland_change;
        EXPECT_EQ(*status, 1) << c.wayland_change;
        const std::string err = read_file(program.err_path);
        EXPECT_EQ(std::ranges::count(err, '\n'), 1) << err;
        EXPECT_TRUE(err.starts_with("tessaline: cannot open display")) << err;
        EXPECT_NE(err.find(c.wayland_says), std::string::npos) << err;
        EXPECT_EQ(read_file(program.out_path), "");
    }
}

} // namespace
