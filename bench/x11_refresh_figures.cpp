// The X11 window at the display's refresh (Present) beside pictures put into the window at
// the 4 ms limit, side by side in one run on Xvfb (60 Hz) under openbox, in the last phase:
// pictures shown per second as the server counts them (DAMAGE, from a connection of its
// own), and CPU seconds per second of the frame loop's thread and of the X server, for the
// window shown through Present, iconified through Present, and shown without Present; then
// how long after being restored the iconified window shows a picture again. Rounds
// alternate between the ways, medians of three.
#include <gtest/gtest.h>
// gtest (through the tests' X client) comes before Xlib, whose None and Bool macros would
// clash with it.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <vector>

#include "app/frame_loop.h"
#include "bench/median.h"
#include "bench/process_cpu.h"
#include "tests/support/openbox.h"
#include "tests/support/scene.h"
#include "tests/support/xclient.h"
#include "tests/support/xvfb.h"
#include "window/x11/shell_seams.h"

namespace {

using namespace std::chrono_literals;

// Counts the drawing operations into the window as the server reports them (one picture is
// one copy or one put, however many boxes it reports), on a connection of its own in a thread
// of its own. It also notes when the window last became visible, and when the second drawing
// after that came: the server paints the exposed background first, the program's picture
// follows.
class DamageCounter {
  public:
    explicit DamageCounter(::Window window) : thread_([this, window] { count(window); }) {}
    ~DamageCounter() {
        stop_ = true;
        thread_.join();
    }
    long pictures() const { return pictures_; }
    double visible_at() const { return visible_at_; }
    double picture_after_visible_at() const { return picture_after_visible_at_; }

  private:
    void count(::Window window) {
        Display* d = XOpenDisplay(nullptr);
        int event_base = 0, error_base = 0;
        if (!d || !XDamageQueryExtension(d, &event_base, &error_base)) return;
        const Damage damage = XDamageCreate(d, window, XDamageReportRawRectangles);
        XSelectInput(d, window, VisibilityChangeMask);
        XFlush(d);
        int since_visible = 0;
        pollfd connection{ConnectionNumber(d), POLLIN, 0};
        while (!stop_) {
            poll(&connection, 1, 50);
            while (XPending(d)) {
                XEvent event;
                XNextEvent(d, &event);
                const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (event.type == event_base + XDamageNotify && !notify.more) {
                    ++pictures_;
                    if (++since_visible == 2) picture_after_visible_at_ = monotonic_seconds();
                }
                if (event.type == VisibilityNotify &&
                    event.xvisibility.state != VisibilityFullyObscured) {
                    visible_at_ = monotonic_seconds();
                    picture_after_visible_at_ = 0;
                    since_visible = 0;
                }
            }
            XFlush(d);
        }
        XDamageDestroy(d, damage);
        XCloseDisplay(d);
    }

    std::atomic<bool> stop_ = false;
    std::atomic<long> pictures_ = 0;
    std::atomic<double> visible_at_ = 0, picture_after_visible_at_ = 0;
    std::thread thread_;
};

double thread_cpu_seconds(pthread_t thread) {
    clockid_t clock = 0;
    timespec t{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frame loop in a thread of its own from 22 s into the scene (the last phase), until
// told to stop; it stops only while the window can be seen, since at rest it waits.
class LoopThread {
  public:
    explicit LoopThread(AppWindow& window)
        : canvas_(create_canvas(1800, 1080)), thread_([this, &window] {
              SceneTimeline timeline = timeline_started_ago(22000);
              while (!stop_) run_frame_iteration(window, canvas_, {1800, 1080}, timeline);
          }) {}
    ~LoopThread() {
        stop_ = true;
        thread_.join();
    }
    double cpu_seconds() { return thread_cpu_seconds(thread_.native_handle()); }

  private:
    CanvasPtr canvas_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

struct Figures {
    double pictures_per_second;
    double loop_cpu; // seconds per second
    double server_cpu;
};

Figures measure(const DamageCounter& damage, LoopThread& loop, pid_t server, double seconds) {
    const long pictures = damage.pictures();
    const double loop_cpu = loop.cpu_seconds();
    const double server_cpu = process_cpu_seconds(server);
    const double start = monotonic_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double span = monotonic_seconds() - start;
    return {static_cast<double>(damage.pictures() - pictures) / span,
            (loop.cpu_seconds() - loop_cpu) / span,
            (process_cpu_seconds(server) - server_cpu) / span};
}

bool wait_for(double seconds, auto done) {
    const double end = monotonic_seconds() + seconds;
    while (!done()) {
        if (monotonic_seconds() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

int map_state(Display* d, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(d, window, &attributes) ? attributes.map_state : IsUnmapped;
}

// As a task bar restores a window: asks the manager to activate it.
void activate(Display* d, ::Window window) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(d);
}

struct Round {
    Figures shown, iconified;
    double restored_ms = -1; // from the request to be restored to the first drawing
    double mapped_ms = -1;   // from the window visible again to the first picture
};

// One window through the way asked for: shown, then (through Present) iconified and
// restored.
Round run_round(pid_t server, PresentUse use, double seconds) {
    set_present_use(use);
    AppWindowPtr window = open_window("Tessaline", 1800, 1080);
    set_present_use(PresentUse::when_offered);
    XClient client;
    const ::Window xid = window_xid(*window);
    Round round{};
    DamageCounter damage(xid);
    LoopThread loop(*window);
    if (!client.focus_when_viewable(xid, 10s)) return round;
    std::this_thread::sleep_for(1s); // placed, decorated and drawing
    round.shown = measure(damage, loop, server, seconds);
    if (use == PresentUse::never) return round;

    Display* d = client.display();
    XIconifyWindow(d, xid, DefaultScreen(d));
    XFlush(d);
    if (!wait_for(10, [&] { return map_state(d, xid) == IsUnmapped; })) return round;
    std::this_thread::sleep_for(500ms);
    round.iconified = measure(damage, loop, server, seconds);
    const long before = damage.pictures();
    const double asked = monotonic_seconds();
    activate(d, xid);
    if (wait_for(10, [&] { return damage.pictures() > before; }))
        round.restored_ms = (monotonic_seconds() - asked) * 1000;
    // openbox's own steps come first (it maps the window, then keeps it covered for its
    // animation); the window's part begins once it can be seen again.
    if (wait_for(10, [&] { return damage.picture_after_visible_at() > asked; }))
        round.mapped_ms = (damage.picture_after_visible_at() - damage.visible_at()) * 1000;
    return round;
}

void print(const char* name, const std::vector<Figures>& runs) {
    std::vector<double> rate, loop, server;
    for (const Figures& f : runs) {
        rate.push_back(f.pictures_per_second);
        loop.push_back(f.loop_cpu);
        server.push_back(f.server_cpu);
    }
    std::printf("  %-28s %7.1f pictures/s, CPU s/s: frame loop %.3f, X server %.3f\n", name,
                median(rate), median(loop), median(server));
}

} // namespace

int main() {
    XvfbServer server("1920x1200x24");
    Openbox manager;
    if (!manager.wait_until_ready()) {
        std::fprintf(stderr, "x11_refresh_figures: openbox did not start\n");
        return 1;
    }
    constexpr double seconds = 3.0;
    std::vector<Figures> present_shown, present_iconified, put_shown;
    std::vector<double> restored_ms, mapped_ms;
    for (int i = 0; i < 3; ++i) {
        const Round present = run_round(server.pid(), PresentUse::when_offered, seconds);
        const Round put = run_round(server.pid(), PresentUse::never, seconds);
        present_shown.push_back(present.shown);
        present_iconified.push_back(present.iconified);
        restored_ms.push_back(present.restored_ms);
        mapped_ms.push_back(present.mapped_ms);
        put_shown.push_back(put.shown);
    }
    std::printf("X11 under openbox on Xvfb (60 Hz), last phase, medians of 3 runs of %.0f s:\n",
                seconds);
    print("Present, shown:", present_shown);
    print("Present, iconified:", present_iconified);
    print("put into the window, shown:", put_shown);
    const auto ratio = [](const std::vector<Figures>& a, const std::vector<Figures>& b,
                          double Figures::*field) {
        std::vector<double> x, y;
        for (const Figures& f : a) x.push_back(f.*field);
        for (const Figures& f : b) y.push_back(f.*field);
        return median(x) / median(y);
    };
    std::printf("  Present shown against put into the window: pictures/s %.3f, frame loop CPU "
                "%.3f, X server CPU %.3f\n",
                ratio(present_shown, put_shown, &Figures::pictures_per_second),
                ratio(present_shown, put_shown, &Figures::loop_cpu),
                ratio(present_shown, put_shown, &Figures::server_cpu));
    std::printf("  restored from iconified: the first drawing in the window %.0f ms after the "
                "request, the program's first picture %.0f ms after the window became visible "
                "again (medians)\n",
                median(restored_ms), median(mapped_ms));
    return 0;
}
