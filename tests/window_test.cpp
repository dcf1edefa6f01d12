// The window shell in a real X server: what the window asks of the window manager, how
// presentations are paced, and how queued events reach the key table.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <bit>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/window_icon.h"
#include "base/clock.h"
#include "base/failure.h"
#include "tests/support/desktop_properties.h"
#include "tests/support/shared_memory.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/window.h"
#include "window/x11/shell_seams.h"
#include "window/x11/window_image.h"

namespace {

using namespace std::chrono_literals;

class WindowShellTest : public testing::Test {
  protected:
    XvfbServer server{"1920x1200x24"};
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    XClient client;
    ::Window xid = window_xid(*window);
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(1800 * 1080, 0xFF204060);

    void present() { show_pixels(*window, pixels, 1800, 1080); }

    // The picture as the X server holds it, once it has handled the last presentation.
    XImage* shown(unsigned width, unsigned height) {
        sync_window(*window);
        return XGetImage(client.display(), xid, 0, 0, width, height, AllPlanes, ZPixmap);
    }

    // The window again, putting its pictures into the window rather than through Present,
    // where the display's refresh would set the pace before the limit does.
    void reopen_without_present() {
        window.reset();
        set_present_use(PresentUse::never);
        window = open_window("Tessaline", 1800, 1080);
        set_present_use(PresentUse::when_offered);
        xid = window_xid(*window);
    }

    // A tiny window makes each picture cheap to show, so pacing alone sets the pace.
    void shrink() {
        XResizeWindow(client.display(), xid, 8, 8);
        client.sync();
        present();
        ASSERT_EQ(window_size(*window).width, 8u);
    }

    // Focuses the window and lets a presentation handle what that produced.
    void focus() {
        ASSERT_TRUE(client.focus_when_viewable(xid, 5s));
        present();
    }

    // The gaps between the pacing points of `count` presentations, each after `work`.
    std::vector<double> pacing_gaps(int count, std::chrono::milliseconds work = 0ms) {
        std::vector<double> gaps;
        present();
        for (int i = 0; i < count; ++i) {
            const double previous = last_pacing_point(*window);
            if (work > 0ms) std::this_thread::sleep_for(work);
            present();
            gaps.push_back(last_pacing_point(*window) - previous);
        }
        return gaps;
    }
};

// Pacing points lie at least the limit apart; the nanosecond rounding of a sleep may take
// off a nanosecond.
constexpr double limit_less_rounding = 0.004 - 1e-9;

TEST_F(WindowShellTest, AsksForTheFixedSizeTitleAndDeleteProtocol) {
    EXPECT_EQ(window_size(*window).width, 1800u);
    EXPECT_EQ(window_size(*window).height, 1080u);
    Display* d = client.display();

    char* name = nullptr;
    ASSERT_TRUE(XFetchName(d, xid, &name));
    EXPECT_STREQ(name, "Tessaline");
    XFree(name);

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, xid, &hints, &supplied));
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.flags & (USPosition | PPosition), 0);
    EXPECT_EQ(hints.min_width, 1800);
    EXPECT_EQ(hints.max_width, 1800);
    EXPECT_EQ(hints.min_height, 1080);
    EXPECT_EQ(hints.max_height, 1080);

    XClassHint class_hint{};
    ASSERT_TRUE(XGetClassHint(d, xid, &class_hint));
    EXPECT_STREQ(class_hint.res_name, "tessaline");
    EXPECT_STREQ(class_hint.res_class, "Tessaline");
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);

    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(d, xid, &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(d, "WM_DELETE_WINDOW", False));
    XFree(protocols);

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, xid, &attributes));
    EXPECT_EQ(attributes.width, 1800);
    EXPECT_EQ(attributes.height, 1080);
    EXPECT_EQ(attributes.border_width, 0);
    EXPECT_EQ(attributes.all_event_masks,
              KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                  StructureNotifyMask | VisibilityChangeMask | ExposureMask | PropertyChangeMask);
}

TEST_F(WindowShellTest, ShowsThePixelsExactly) {
    focus();
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    present();
    XImage* image = shown(1800, 1080);
    ASSERT_NE(image, nullptr);
    for (int y : {0, 1, 539, 1079})
        for (int x : {0, 1, 900, 1799})
            EXPECT_EQ(XGetPixel(image, x, y), pixels[y * 1800 + x] & 0xFFFFFF) << x << "," << y;
    XDestroyImage(image);
}

TEST_F(WindowShellTest, EscapeHeldThroughAPresentationIsHeld) {
    focus();
    EXPECT_FALSE(is_key_held(*window, escape_keysym));
    client.key(escape_keysym, true);
    present();
    EXPECT_TRUE(is_key_held(*window, escape_keysym));
    client.key(escape_keysym, false);
    present();
    EXPECT_FALSE(is_key_held(*window, escape_keysym));
}

TEST_F(WindowShellTest, PressAndReleaseHandledTogetherLeaveTheKeyReleased) {
    focus();
    client.key(escape_keysym, true);
    client.key(escape_keysym, false);
    present();
    EXPECT_FALSE(is_key_held(*window, escape_keysym));
}

TEST_F(WindowShellTest, OtherKeysAreNotEscape) {
    focus();
    client.key('a', true);
    client.key(0xFF0D, true); // Return
    present();
    EXPECT_TRUE(is_key_held(*window, 'a'));
    EXPECT_FALSE(is_key_held(*window, escape_keysym));
    client.key('a', false);
    client.key(0xFF0D, false);
}

TEST_F(WindowShellTest, CloseRequestIsRecordedAndEndsThatRoundOfEvents) {
    focus();
    client.request_close(xid);
    client.key(escape_keysym, true); // queued behind the request

    present();
    EXPECT_TRUE(close_requested(*window));
    EXPECT_FALSE(is_key_held(*window, escape_keysym)); // left for the next presentation
    present();
    EXPECT_TRUE(is_key_held(*window, escape_keysym));
    client.key(escape_keysym, false);

    // The window stays open and keeps showing pictures.
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(client.display(), xid, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
}

// Only the window manager's WM_PROTOCOLS message is a close request: another message that
// happens to carry WM_DELETE_WINDOW in its first word is not, and does not end the round.
TEST_F(WindowShellTest, OnlyAProtocolsMessageIsACloseRequest) {
    focus();
    client.request_close(xid, "TESSALINE_TEST_MESSAGE");
    client.key(escape_keysym, true); // queued behind the message

    present();
    EXPECT_FALSE(close_requested(*window));
    EXPECT_TRUE(is_key_held(*window, escape_keysym)); // the round went on
    client.key(escape_keysym, false);

    client.request_close(xid);
    present();
    EXPECT_TRUE(close_requested(*window));
}

TEST_F(WindowShellTest, AResizedWindowGetsThePictureStretched) {
    focus();
    for (std::size_t y = 0; y < 1080; ++y)
        for (std::size_t x = 0; x < 1800; ++x) pixels[y * 1800 + x] = 0xFF000000u | (x << 12) | y;
    XResizeWindow(client.display(), xid, 900, 540);
    client.sync();
    present(); // handles the structure change
    EXPECT_EQ(window_size(*window).width, 900u);
    EXPECT_EQ(window_size(*window).height, 540u);
    present();
    XImage* image = shown(900, 540);
    ASSERT_NE(image, nullptr);
    for (unsigned long y : {0ul, 1ul, 270ul, 539ul})
        for (unsigned long x : {0ul, 1ul, 450ul, 899ul})
            EXPECT_EQ(XGetPixel(image, static_cast<int>(x), static_cast<int>(y)),
                      ((2 * x) << 12 | 2 * y) & 0xFFFFFF)
                << x << "," << y;
    XDestroyImage(image);
}

// A resize of one side only is a new size too, as is a resize of both.
TEST_F(WindowShellTest, EachSideOfANewSizeRebuildsTheImage) {
    for (const auto& [width, height] : {std::pair{900u, 1080u}, {900u, 540u}, {1800u, 540u}}) {
        XResizeWindow(client.display(), xid, width, height);
        client.sync();
        present(); // handles the structure change
        EXPECT_EQ(window_size(*window).width, width) << width << "x" << height;
        EXPECT_EQ(window_size(*window).height, height) << width << "x" << height;
    }
}

// A move is no new size: the window keeps its image, the same segments in the system.
TEST_F(WindowShellTest, AMoveKeepsTheImage) {
    present();
    const auto ids = [] {
        std::vector<int> found;
        for (const SharedSegment& segment : shared_segments_of(getpid()))
            found.push_back(segment.id);
        return found;
    };
    const std::vector<int> before = ids();
    ASSERT_FALSE(before.empty()) << "the window's image is not shared with the server";
    XMoveWindow(client.display(), xid, 10, 20);
    client.sync();
    present(); // handles the structure change
    EXPECT_EQ(ids(), before);
}

// Another client may send the window any ConfigureNotify it likes; only the server's own
// say what size the window is, so made-up ones of no size, or a small one, change nothing.
TEST_F(WindowShellTest, ASizeAnotherClientMakesUpChangesNothing) {
    for (const auto& [width, height] : {std::pair{0, 0}, {3, 2}}) {
        XEvent made_up{};
        made_up.xconfigure.type = ConfigureNotify;
        made_up.xconfigure.event = xid;
        made_up.xconfigure.window = xid;
        made_up.xconfigure.width = width;
        made_up.xconfigure.height = height;
        XSendEvent(client.display(), xid, False, StructureNotifyMask, &made_up);
        client.sync();
        present(); // handles it
        EXPECT_EQ(window_size(*window).width, 1800u) << width << "x" << height;
        EXPECT_EQ(window_size(*window).height, 1080u) << width << "x" << height;
    }
    present();
    sync_window(*window);
    EXPECT_EQ(pixels_unlike(client.pixels(xid, 0, 0, 1800, 1080), pixels), 0u);
}

TEST_F(WindowShellTest, LightWorkIsPacedTo4msApartAndNoMore) {
    reopen_without_present();
    shrink();
    const std::vector<double> gaps = pacing_gaps(20);
    for (const double gap : gaps) EXPECT_GE(gap, limit_less_rounding);
    // A busy machine may wake a sleep late, but not every one: the shortest gap shows what
    // pacing itself waits.
    EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), 0.006);
}

TEST_F(WindowShellTest, ASlowIterationIsShownWithoutASleep) {
    shrink();
    // After 10 ms of work nothing is left to wait: the pacing point follows the call at
    // once. The least of a few tries, since a busy machine may delay any one of them.
    double least = 1.0;
    for (int i = 0; i < 5; ++i) {
        present();
        std::this_thread::sleep_for(10ms);
        const double called = monotonic_seconds();
        present();
        least = std::min(least, last_pacing_point(*window) - called);
    }
    EXPECT_LT(least, 0.002);
}

TEST_F(WindowShellTest, SignalsDoNotCutThePacingShort) {
    shrink();
    // A timer firing every millisecond interrupts every pacing sleep.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGALRM, &action, nullptr); // no SA_RESTART: the sleep really is interrupted
    const itimerval every_ms{{0, 1000}, {0, 1000}};
    setitimer(ITIMER_REAL, &every_ms, nullptr);
    std::vector<double> gaps;
    EXPECT_NO_THROW(gaps = pacing_gaps(10));
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    for (const double gap : gaps) EXPECT_GE(gap, limit_less_rounding);
}

TEST_F(WindowShellTest, TooFewPixelsFail) {
    std::vector<std::uint32_t> few(1800 * 1080 - 1);
    EXPECT_THROW(show_pixels(*window, few, 1800, 1080), Failure);
}

struct ScreenCase {
    const char* screen;
    int x, y;
};
class WindowPlacementTest : public testing::TestWithParam<ScreenCase> {};

TEST_P(WindowPlacementTest, IsCentredWhereTheScreenAllows) {
    XvfbServer server(GetParam().screen);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    XClient client;
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(client.display(), window_xid(*window), &attributes));
    EXPECT_EQ(attributes.x, GetParam().x);
    EXPECT_EQ(attributes.y, GetParam().y);
    EXPECT_EQ(attributes.width, 1800);
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowPlacementTest,
                         testing::Values(ScreenCase{"1920x1200x24", 60, 60},
                                         ScreenCase{"1366x768x24", 0, 0},
                                         ScreenCase{"1801x1081x24", 0, 0},
                                         ScreenCase{"1800x1080x24", 0, 0},
                                         ScreenCase{"2561x1441x24", 380, 180}));

// The screens a window is shown on: the usual one, 10 bits a channel, and DirectColor.
struct DisplayCase {
    const char* name;
    const char* screen;
    std::vector<std::string> arguments; // further Xvfb arguments
    int visual_class;                   // of the default visual the server must offer
    int depth;
};
class WindowForDesktops : public testing::TestWithParam<DisplayCase> {};

TEST_P(WindowForDesktops, TellsThemItsProcessNamesAndIcon) {
    XvfbServer server(GetParam().screen, GetParam().arguments);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080, window_icon_pictures());
    sync_window(*window);
    XClient client;
    Display* d = client.display();
    ASSERT_EQ(DefaultVisual(d, DefaultScreen(d))->c_class, GetParam().visual_class);
    ASSERT_EQ(DefaultDepth(d, DefaultScreen(d)), GetParam().depth);
    expect_desktop_properties(d, window_xid(*window), getpid());
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WindowForDesktops,
    testing::Values(
        DisplayCase{"Depth24", "1920x1200x24", {}, TrueColor, 24},
        DisplayCase{"Depth30", "1920x1200x30", {}, TrueColor, 30},
        DisplayCase{"DirectColourDepth24", "1920x1200x24", {"-cc", "5"}, DirectColor, 24},
        DisplayCase{"DirectColourDepth30", "1920x1200x30", {"-cc", "5"}, DirectColor, 30}),
    [](const auto& info) { return std::string(info.param.name); });

// An icon whose pixels do not fill its square is refused in one line, at the size window
// managers take from WM_HINTS and at any other.
TEST(WindowIcons, ThatDoNotFillTheirSquareAreRefused) {
    XvfbServer server("640x480x24");
    const std::vector<std::uint32_t> few(10, 0xFF000000);
    for (const unsigned long size : {16ul, 48ul}) {
        const WindowIcon icons[] = {{size, few}};
        try {
            AppWindowPtr window = open_window("Tessaline", 64, 64, icons);
            ADD_FAILURE() << "opened with a " << size << "-pixel icon of " << few.size()
                          << " pixels";
        } catch (const Failure& failure) {
            // The chooser adds why Wayland was not taken.
            EXPECT_TRUE(std::string(failure.what()).starts_with("an icon's pixels do not fill"))
                << size << ": " << failure.what();
        }
    }
}

// A display whose default visual cannot hold the picture is refused in one line that names
// what it offers, before any window is shown.
struct RefusedCase {
    const char* name;
    const char* screen;
    const char* named; // what the line must name
};
class RefusedDisplay : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDisplay, FailsInOneLineAndLeavesNoWindow) {
    XvfbServer server(GetParam().screen);
    AppWindowPtr window; // kept, should it open, so that its window shows below
    std::string line;
    try {
        window = open_window("Tessaline", 1800, 1080, window_icon_pictures());
        ADD_FAILURE() << "the window opened";
    } catch (const Failure& failure) {
        line = failure.what();
    }
    EXPECT_NE(line.find(GetParam().named), std::string::npos)
        << "\"" << line << "\" does not name " << GetParam().named;
    EXPECT_EQ(line.find('\n'), std::string::npos) << "\"" << line << "\" is not one line";

    XClient client;
    Display* d = client.display();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(count, 0u) << "windows on the screen";
}

INSTANTIATE_TEST_SUITE_P(Displays, RefusedDisplay,
                         testing::Values(RefusedCase{"Depth16", "1920x1200x16", "depth 16"},
                                         RefusedCase{"PseudoColourDepth8", "1920x1200x8",
                                                     "depth 8"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The image the shell shows its pictures through, made as opening and a resize make it,
// holds words in the program's byte order whatever order the server gives its images. Xlib
// is told the server uses the other order to see that on a server of the machine's own.
struct ImageCase {
    const char* name;
    const char* screen;
    bool other_order;
};
class WindowImageAtCreation : public testing::TestWithParam<ImageCase> {};

TEST_P(WindowImageAtCreation, HoldsWordsInTheProgramsByteOrder) {
    constexpr int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XvfbServer server(GetParam().screen);
    XClient client;
    Display* d = client.display();
    auto* layout = reinterpret_cast<_XPrivDisplay>(d); // where XCreateImage reads the order
    const int served = layout->byte_order, served_bits = layout->bitmap_bit_order;
    if (GetParam().other_order)
        layout->byte_order = layout->bitmap_bit_order = native == LSBFirst ? MSBFirst : LSBFirst;
    const int depth = DefaultDepth(d, DefaultScreen(d));
    const ImagePtr image = create_plain_image(d, DefaultVisual(d, DefaultScreen(d)), depth, 3, 2);
    layout->byte_order = served;
    layout->bitmap_bit_order = served_bits;

    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->byte_order, native);
    EXPECT_EQ(image->bitmap_bit_order, native);
    EXPECT_EQ(image->bits_per_pixel, 32);
    EXPECT_EQ(image->bytes_per_line, 3 * 4);
    // Unlike bytes, so that any swap shows.
    const std::uint32_t word = 0x12345678u & ((1u << depth) - 1);
    std::memcpy(image->data + image->bytes_per_line + 4, &word, sizeof word);
    EXPECT_EQ(XGetPixel(image.get(), 1, 1), word);
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowImageAtCreation,
                         testing::Values(ImageCase{"Depth24", "1920x1200x24", false},
                                         ImageCase{"Depth24OtherOrder", "1920x1200x24", true},
                                         ImageCase{"Depth30OtherOrder", "1920x1200x30", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowWithoutDisplay, FailsToOpen) {
    setenv("DISPLAY", unreachable_display, 1);
    EXPECT_THROW(open_window("Tessaline", 1800, 1080), Failure);
}

} // namespace
