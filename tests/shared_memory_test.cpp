// Pictures through memory shared with the X server: the same pictures as through the
// connection on every visual the program shows, the connection where the server offers no
// shared memory or refuses our segment, and no segment left in the system's table however
// the program ends.
#include <gtest/gtest.h>
// gtest comes before Xlib, whose None and Bool macros would clash with it.
#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "tests/support/program.h"
#include "tests/support/scene.h"
#include "tests/support/shared_memory.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/window.h"
#include "window/x11/shell_seams.h"

namespace {

using namespace std::chrono_literals;

// Times with the emblem, the most colours (rainbow, chevrons, ring, stars), and walkers.
constexpr float picture_times_ms[] = {2000, 19800, 25000};

// Windows opened while it lives put their pictures through the connection only.
struct ConnectionOnly {
    ConnectionOnly() { set_shared_memory_use(SharedMemoryUse::never); }
    ~ConnectionOnly() { set_shared_memory_use(SharedMemoryUse::when_offered); }
};

// The pictures at `picture_times_ms`, presented one after another in one window on the
// current server and read back after each.
std::vector<std::vector<unsigned long>> shown_pictures(AppWindow& shell) {
    std::vector<std::vector<unsigned long>> shown;
    XClient client;
    for (const float ms : picture_times_ms) {
        const CanvasPtr canvas = scene_at(ms);
        show_pixels(shell, canvas_pixels(*canvas), 1800, 1080);
        sync_window(shell);
        shown.push_back(client.pixels(window_xid(shell), 0, 0, 1800, 1080));
    }
    return shown;
}

struct XvfbCase {
    const char* name;
    const char* screen;
    std::vector<std::string> arguments; // further Xvfb arguments
};
// Windows opened while it lives show their pictures the given way.
struct PresentChoice {
    explicit PresentChoice(PresentUse use) { set_present_use(use); }
    ~PresentChoice() { set_present_use(PresentUse::when_offered); }
};

// Each display through Present and put into the window.
class SharedMemoryPictures : public testing::TestWithParam<std::tuple<XvfbCase, PresentUse>> {};

TEST_P(SharedMemoryPictures, AreThePicturesPutThroughTheConnection) {
    const XvfbCase& display = std::get<0>(GetParam());
    XvfbServer server(display.screen, display.arguments);
    const PresentChoice present_choice(std::get<1>(GetParam()));
    std::vector<std::vector<unsigned long>> shared, plain;
    {
        AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
        ASSERT_TRUE(presents_through_shared_memory(*shell)) << "the server offers MIT-SHM";
        shared = shown_pictures(*shell);
    }
    {
        const ConnectionOnly connection_only;
        AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
        ASSERT_FALSE(presents_through_shared_memory(*shell));
        plain = shown_pictures(*shell);
    }
    ASSERT_EQ(shared.size(), plain.size());
    for (std::size_t i = 0; i < shared.size(); ++i) {
        ASSERT_EQ(shared[i].size(), 1800u * 1080) << "picture at " << picture_times_ms[i] << " ms";
        std::size_t differ = 0;
        for (std::size_t p = 0; p < shared[i].size(); ++p) differ += shared[i][p] != plain[i][p];
        EXPECT_EQ(differ, 0u) << "pixels unlike the connection's at " << picture_times_ms[i]
                              << " ms";
    }
    // On the usual visual both are the canvas's own colours.
    if (std::string(display.screen).ends_with("x24") && display.arguments.empty()) {
        for (std::size_t i = 0; i < shared.size(); ++i) {
            const CanvasPtr canvas = scene_at(picture_times_ms[i]);
            EXPECT_EQ(pixels_unlike(shared[i], canvas_pixels(*canvas)), 0u)
                << "at " << picture_times_ms[i] << " ms";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, SharedMemoryPictures,
    testing::Combine(testing::Values(XvfbCase{"Depth24", "1920x1200x24", {}},
                                     XvfbCase{"Depth30", "1920x1200x30", {}},
                                     XvfbCase{"DirectColourDepth24", "1920x1200x24", {"-cc", "5"}},
                                     XvfbCase{"DirectColourDepth30", "1920x1200x30", {"-cc", "5"}}),
                     testing::Values(PresentUse::when_offered, PresentUse::never)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == PresentUse::never ? "IntoTheWindow" : "Present");
    });

// One X connection carried from a TCP port on 127.0.0.1 to the server's local socket, as ssh
// carries a remote program's: the server sees a local client, and would attach whatever
// segment of its own host bears the id it is given.
class TcpForwarder {
  public:
    // Listens on 127.0.0.1 at the port of a free display number (6000 + the number), for
    // the server at `display` (":N").
    explicit TcpForwarder(const std::string& display)
        : socket_path_("/tmp/.X11-unix/X" + display.substr(1)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (number_ = 100; number_ < 400; ++number_) {
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number_));
            if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        }
        if (number_ == 400 || listen(listener_, 1) != 0 || pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot listen on a TCP port for the forwarder");
        thread_ = std::thread([this] { forward(); });
    }
    ~TcpForwarder() {
        [[maybe_unused]] const auto written = write(stop_[1], "x", 1);
        thread_.join();
        for (const int fd : {listener_, stop_[0], stop_[1]}) close(fd);
    }
    TcpForwarder(const TcpForwarder&) = delete;
    TcpForwarder& operator=(const TcpForwarder&) = delete;

    std::string display() const { return "127.0.0.1:" + std::to_string(number_); }

  private:
    // Accepts one connection, then copies bytes both ways until either side or the test ends.
    void forward() {
        pollfd first[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(first, 2, -1) <= 0 || first[1].revents) return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        socket_path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (client >= 0 &&
            connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            pollfd ends[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            char buffer[1 << 16];
            while (poll(ends, 3, -1) > 0 && !ends[2].revents) {
                bool open = true;
                for (int i = 0; i < 2 && open; ++i) {
                    if (!ends[i].revents) continue;
                    const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
                    open = n > 0 && write(ends[1 - i].fd, buffer, static_cast<std::size_t>(n)) == n;
                }
                if (!open) break;
            }
        }
        if (client >= 0) close(client);
        close(server);
    }

    std::string socket_path_;
    int listener_ = -1;
    int number_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// How the window reaches the server.
enum class Route { local_socket, tcp, forwarded_tcp };

// Servers that take no segment of ours: one without the extension, one in an IPC namespace
// of its own, which cannot find our segment and refuses to attach it, one reached over TCP,
// which refuses a segment to a client of another host, and one reached over TCP through a
// forwarder, as through ssh, which would attach a segment of its host's by our id. The window
// shows exact pictures through the connection, silently, and our refused segment is gone.
struct FallbackCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> launcher;
    Route route = Route::local_socket;
};
class WithoutSharedMemory : public testing::TestWithParam<FallbackCase> {};

TEST_P(WithoutSharedMemory, PicturesGoThroughTheConnectionExactly) {
    const SegmentSweeper sweeper{getpid()};
    XvfbServer server("1920x1200x24", GetParam().arguments, GetParam().launcher);
    std::optional<TcpForwarder> forwarder;
    if (GetParam().route == Route::tcp)
        setenv("DISPLAY", ("127.0.0.1" + server.display()).c_str(), 1);
    if (GetParam().route == Route::forwarded_tcp) {
        forwarder.emplace(server.display());
        setenv("DISPLAY", forwarder->display().c_str(), 1);
    }
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    setenv("DISPLAY", server.display().c_str(), 1); // the test's own client connects directly
    EXPECT_FALSE(presents_through_shared_memory(*shell));
    EXPECT_TRUE(shared_segments_of(getpid()).empty()) << "a segment outlived the refusal";
    const std::vector<std::vector<unsigned long>> shown = shown_pictures(*shell);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const CanvasPtr canvas = scene_at(picture_times_ms[i]);
        EXPECT_EQ(pixels_unlike(shown[i], canvas_pixels(*canvas)), 0u)
            << "at " << picture_times_ms[i] << " ms";
    }
}

const FallbackCase no_extension{"NoExtension", {"-extension", "MIT-SHM"}, {}};
const FallbackCase refusing{"RefusesTheSegment", {}, {"unshare", "--ipc"}};
std::string case_name(const testing::TestParamInfo<FallbackCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WithoutSharedMemory,
    testing::Values(no_extension, refusing,
                    FallbackCase{"ReachedOverTcp", {"-listen", "tcp"}, {}, Route::tcp},
                    FallbackCase{"ForwardedOverTcp", {}, {}, Route::forwarded_tcp}),
    case_name);

// The program on the local such servers runs and ends as anywhere else, and says nothing
// about it.
class ProgramWithoutSharedMemory : public testing::TestWithParam<FallbackCase> {};

TEST_P(ProgramWithoutSharedMemory, RunsAndEndsSilently) {
    XvfbServer server("1920x1200x24", GetParam().arguments, GetParam().launcher);
    ChildProcess program = start_process({TESSALINE_BINARY});
    const SegmentSweeper sweeper{program.pid};
    XClient client;
    ::Window window = 0;
    ASSERT_TRUE(find_and_focus(client, program, window));
    ASSERT_TRUE(shows_new_pictures(client, window, 2));
    EXPECT_TRUE(shared_segments_of(program.pid).empty());
    const auto status = hold_escape_until_exit(client, program);
    EXPECT_TRUE(ended_silently(status, program)) << "after Escape was held";
}

INSTANTIATE_TEST_SUITE_P(Servers, ProgramWithoutSharedMemory,
                         testing::Values(no_extension, refusing), case_name);

// A resize rebuilds the segments at the new size, and again on the way back; those before
// are released each time. Through Present (two pixmaps' segments) and put into the window.
class SharedMemoryResize : public testing::TestWithParam<PresentUse> {};

TEST_P(SharedMemoryResize, ToAnotherSizeAndBackKeepsThePictureExact) {
    const SegmentSweeper sweeper{getpid()};
    XvfbServer server("1920x1200x24");
    set_present_use(GetParam());
    AppWindowPtr shell = open_window("Tessaline", 1800, 1080);
    set_present_use(PresentUse::when_offered);
    ASSERT_TRUE(presents_through_shared_memory(*shell));
    XClient client;
    const ::Window xid = window_xid(*shell);
    std::vector<std::uint32_t> pixels(1800 * 1080);
    for (std::size_t y = 0; y < 1080; ++y)
        for (std::size_t x = 0; x < 1800; ++x) pixels[y * 1800 + x] = 0xFF000000u | (x << 12) | y;
    show_pixels(*shell, pixels, 1800, 1080);
    const std::size_t segments = shared_segments_of(getpid()).size(); // two through Present
    ASSERT_GE(segments, 1u);

    XResizeWindow(client.display(), xid, 900, 540);
    client.sync();
    show_pixels(*shell, pixels, 1800, 1080); // handles the structure change
    ASSERT_EQ(window_size(*shell).width, 900u);
    show_pixels(*shell, pixels, 1800, 1080);
    sync_window(*shell);
    EXPECT_TRUE(presents_through_shared_memory(*shell));
    const std::vector<unsigned long> half = client.pixels(xid, 0, 0, 900, 540);
    ASSERT_EQ(half.size(), 900u * 540);
    std::size_t off = 0;
    for (std::size_t y = 0; y < 540; ++y)
        for (std::size_t x = 0; x < 900; ++x)
            off += half[y * 900 + x] != (((2 * x) << 12 | 2 * y) & 0xFFFFFF);
    EXPECT_EQ(off, 0u) << "pixels unlike the stretched picture at 900 x 540";

    XResizeWindow(client.display(), xid, 1800, 1080);
    client.sync();
    show_pixels(*shell, pixels, 1800, 1080);
    ASSERT_EQ(window_size(*shell).width, 1800u);
    show_pixels(*shell, pixels, 1800, 1080);
    sync_window(*shell);
    EXPECT_TRUE(presents_through_shared_memory(*shell));
    EXPECT_EQ(pixels_unlike(client.pixels(xid, 0, 0, 1800, 1080), pixels), 0u);
    EXPECT_EQ(shared_segments_of(getpid()).size(), segments) << "the segments before it are kept";
}

INSTANTIATE_TEST_SUITE_P(Paths, SharedMemoryResize,
                         testing::Values(PresentUse::when_offered, PresentUse::never),
                         [](const auto& info) {
                             return std::string(info.param == PresentUse::never ? "IntoTheWindow"
                                                                                : "Present");
                         });

// However the program ends, the system frees its segment: it is marked for removal while
// the program runs, and gone once the program and the server have let go of it.
enum class Ending { escape, server_killed, program_killed };
class ProgramSegment : public testing::TestWithParam<Ending> {};

TEST_P(ProgramSegment, IsGoneFromTheSystemAfterTheProgramEnds) {
    XvfbServer server;
    ChildProcess program = start_process({TESSALINE_BINARY});
    const pid_t pid = program.pid; // the child's record forgets it once the child is reaped
    const SegmentSweeper sweeper{pid};
    {
        XClient client;
        ::Window window = 0;
        ASSERT_TRUE(find_and_focus(client, program, window));
        ASSERT_TRUE(shows_new_pictures(client, window, 2));
        const std::vector<SharedSegment> segments = shared_segments_of(pid);
        // Through Present, the picture is written into one of two pixmaps' segments.
        ASSERT_EQ(segments.size(), 2u) << "the program presents through two segments";
        for (const SharedSegment& segment : segments) {
            EXPECT_EQ(segment.mode & 01000, 01000u) << "a segment is not marked for removal";
            EXPECT_EQ(segment.attached, 2u) << "the program and the server attach it";
        }

        if (GetParam() == Ending::escape) {
            const auto status = hold_escape_until_exit(client, program);
            ASSERT_TRUE(status.has_value()) << "still running after Escape was held";
            EXPECT_EQ(*status, 0);
        }
    }
    if (GetParam() == Ending::server_killed) {
        server.stop();
        const auto status = wait_process(program, 5s);
        ASSERT_TRUE(status.has_value()) << "still running without its server";
        EXPECT_EQ(*status, 1);
    }
    if (GetParam() == Ending::program_killed) {
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        const auto status = wait_process(program, 5s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 128 + SIGKILL);
    }
    // The server lets go once it has seen the connection close.
    EXPECT_TRUE(wait_until("the program's segment to leave the system's table", 5s,
                           [&] { return shared_segments_of(pid).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Endings, ProgramSegment,
                         testing::Values(Ending::escape, Ending::server_killed,
                                         Ending::program_killed),
                         [](const auto& info) {
                             switch (info.param) {
                             case Ending::escape:
                                 return std::string("Escape");
                             case Ending::server_killed:
                                 return std::string("ServerKilled");
                             case Ending::program_killed:
                                 return std::string("ProgramKilled");
                             }
                             return std::string();
                         });

} // namespace
