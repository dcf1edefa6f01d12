#include "tests/support/sway.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait.h"
// Xlib after gtest, whose names its None and Bool macros would break.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// The user sway runs as: nobody.
constexpr uid_t sway_uid = 65534;
constexpr gid_t sway_gid = 65534;

// Just enough JSON for sway's replies: values, objects in their order, arrays.
struct Json {
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> fields;

    const Json* field(const std::string& name) const {
        for (const auto& [key, value] : fields)
            if (key == name) return &value;
        return nullptr;
    }
    std::string string_at(const std::string& name) const {
        const Json* value = field(name);
        return value && value->kind == Kind::string ? value->text : std::string();
    }
    double number_at(const std::string& name, double fallback = 0) const {
        const Json* value = field(name);
        return value && value->kind == Kind::number ? value->number : fallback;
    }
};

class JsonReader {
  public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json read() {
        Json value = value_();
        skip_space();
        if (at_ != text_.size()) fail("text after the value");
        return value;
    }

  private:
    [[noreturn]] void fail(const char* what) const {
        throw std::runtime_error(std::string("sway's JSON: ") + what + " at " +
                                 std::to_string(at_));
    }
    void skip_space() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
        return false;
    }
    void expect(char c) {
        if (!take(c)) fail("unexpected character");
    }
    bool take_word(const char* word) {
        const std::string w(word);
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    std::string string_() {
        expect('"');
        std::string out;
        while (at_ < text_.size() && text_[at_] != '"') {
            char c = text_[at_++];
            if (c == '\\') {
                if (at_ >= text_.size()) fail("unfinished escape");
                c = text_[at_++];
                switch (c) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': // titles here are ASCII; other characters only need to be skipped
                    if (at_ + 4 > text_.size()) fail("short \\u escape");
                    out += static_cast<char>(std::stoi(text_.substr(at_, 4), nullptr, 16) & 0x7F);
                    at_ += 4;
                    break;
                default:
                    out += c;
                }
            } else {
                out += c;
            }
        }
        expect('"');
        return out;
    }

    Json value_() {
        skip_space();
        if (at_ >= text_.size()) fail("missing value");
        Json value;
        const char c = text_[at_];
        if (c == '{') {
            value.kind = Json::Kind::object;
            ++at_;
            if (take('}')) return value;
            do {
                skip_space();
                std::string key = string_();
                expect(':');
                value.fields.emplace_back(std::move(key), value_());
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::array;
            ++at_;
            if (take(']')) return value;
            do value.items.push_back(value_());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::string;
            value.text = string_();
        } else if (take_word("true")) {
            value.kind = Json::Kind::boolean;
            value.boolean = true;
        } else if (take_word("false")) {
            value.kind = Json::Kind::boolean;
        } else if (take_word("null")) {
            value.kind = Json::Kind::null;
        } else {
            std::size_t used = 0;
            value.kind = Json::Kind::number;
            try {
                value.number = std::stod(text_.substr(at_, 32), &used);
            } catch (const std::exception&) {
                fail("not a value");
            }
            at_ += used;
        }
        return value;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

// Walks the tree; every node with a shell is a window.
void collect_windows(const Json& node, std::vector<SwayWindow>& out) {
    if (node.field("shell")) {
        SwayWindow window;
        window.app_id = node.string_at("app_id");
        window.name = node.string_at("name");
        window.shell = node.string_at("shell");
        window.pid = static_cast<long>(node.number_at("pid", -1));
        window.floating = node.string_at("type") == "floating_con";
        // The container's rectangle, and where the window's content lies inside it.
        const Json* rect = node.field("rect");
        const Json* inner = node.field("window_rect");
        if (rect && inner) {
            window.x = static_cast<int>(rect->number_at("x") + inner->number_at("x"));
            window.y = static_cast<int>(rect->number_at("y") + inner->number_at("y"));
            window.width = static_cast<int>(inner->number_at("width"));
            window.height = static_cast<int>(inner->number_at("height"));
        }
        out.push_back(std::move(window));
    }
    for (const char* children : {"nodes", "floating_nodes"})
        if (const Json* list = node.field(children))
            for (const Json& child : list->items) collect_windows(child, out);
}

// The X display whose lock file names this process id, or nothing yet.
std::optional<std::string> x_display_locked_by(pid_t pid) {
    for (int number = 0; number < 1000; ++number) {
        std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
        if (!lock) continue;
        long owner = 0;
        if (lock >> owner && owner == pid) return ":" + std::to_string(number);
    }
    return std::nullopt;
}

// The Xwayland process serving this display among this process's children (Xwayland is
// started through a double fork, so it comes to the subreaper: us).
pid_t find_xwayland(const std::string& display) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string program, first;
        std::getline(cmdline, program, '\0');
        std::getline(cmdline, first, '\0');
        if (program.ends_with("Xwayland") && first == display) return std::stoi(name);
    }
    return -1;
}

// Xwayland lets in only the user it runs as. When that is not this process's user (root), a
// client of sway's user adds root by name, so that tests and shells opened by the test
// process can connect. Runs in a child that takes sway's user; true when the server took the
// change.
bool let_in_this_user(const std::string& display) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        end_with_parent(parent);
        if (setgroups(0, nullptr) != 0 || setresgid(sway_gid, sway_gid, sway_gid) != 0 ||
            setresuid(sway_uid, sway_uid, sway_uid) != 0)
            _exit(2);
        Display* x = XOpenDisplay(display.c_str());
        if (!x) _exit(3);
        char type[] = "localuser";
        char value[] = "root";
        XServerInterpretedAddress address{static_cast<int>(sizeof type - 1),
                                          static_cast<int>(sizeof value - 1), type, value};
        XHostAddress host{FamilyServerInterpreted, static_cast<int>(sizeof address),
                          reinterpret_cast<char*>(&address)};
        XAddHost(x, &host);
        XSync(x, False);
        XCloseDisplay(x);
        _exit(0);
    }
    int status = 0;
    bool ended = false;
    (void)wait_until("Xwayland to let the test's user in", 20s, [&] {
        ended = waitpid(child, &status, WNOHANG) == child;
        return ended;
    });
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

SwaySession::SwaySession(SwayOptions options)
    : dir_("tessaline-sway"), runtime_dir_(dir_.path().string()), scale_(options.scale) {
    // TempDir makes it 0700, as a runtime directory must be.
    // sway refuses to run as root; the runtime directory must be its user's.
    if (geteuid() == 0 && chown(runtime_dir_.c_str(), sway_uid, sway_gid) != 0) {
        end();
        throw std::runtime_error("cannot give the runtime directory to sway's user");
    }
    const std::string config = runtime_dir_ + "/config";
    {
        std::ofstream out(config);
        // The same logical size at every scale, so that the 1800x1080 window fits.
        out << "output HEADLESS-1 resolution " << 1920 * options.scale << "x"
            << 1200 * options.scale << " position 0 0\n";
        if (options.scale != 1) out << "output HEADLESS-1 scale " << options.scale << "\n";
        // Started with the compositor, so that its start is not counted against a client.
        out << "xwayland " << (options.xwayland ? "force" : "disable") << "\n";
    }
    std::filesystem::permissions(config, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
    // Xwayland outlives sway by a moment; as its subreaper this process can collect it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<std::string> argv{"/usr/bin/sway", "-c", config};
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(sway_uid),
                                   "--regid=" + std::to_string(sway_gid), "--clear-groups",
                                   // a change of user clears the parent-death signal: set it
                                   // again, so that sway goes with the test process
                                   "--pdeathsig=KILL", "--"});
    compositor_ = start_process(argv, {"XDG_RUNTIME_DIR=" + runtime_dir_, "WLR_BACKENDS=headless",
                                       "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1",
                                       "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY", "SWAYSOCK"});

    bool gave_up = false;
    std::string why;
    const testing::AssertionResult sockets = wait_until(
        "sway's sockets", 20s,
        [&] {
            for (const auto& entry : std::filesystem::directory_iterator(runtime_dir_)) {
                const std::string name = entry.path().filename();
                if (name.starts_with("wayland-") && !name.ends_with(".lock"))
                    wayland_display_ = name;
                if (name.starts_with("sway-ipc.") && name.ends_with(".sock"))
                    ipc_socket_ = entry.path();
            }
            gave_up = wait_process(compositor_, 0ms).has_value();
            return gave_up || (!wayland_display_.empty() && !ipc_socket_.empty());
        },
        10ms);
    if (!sockets || gave_up) why = gave_up ? "sway ended" : sockets.message();

    if (why.empty()) try {
            // A seat has a keyboard only while a virtual keyboard lives.
            keyboard_ = start_process({"/usr/bin/wtype", "-s", "3600000"}, client_environment());
            const testing::AssertionResult keyboard = wait_until(
                "the virtual keyboard", 10s,
                [&] {
                    return message({"-t", "get_inputs"}).find("\"keyboard\"") !=
                               std::string::npos ||
                           wait_process(keyboard_, 0ms).has_value();
                },
                20ms);
            if (!keyboard || keyboard_.pid < 0)
                why =
                    keyboard ? "wtype ended: " + read_file(keyboard_.err_path) : keyboard.message();
        } catch (const std::exception& e) {
            why = e.what();
        }

    if (why.empty() && options.xwayland) {
        const pid_t sway = compositor_.pid;
        const testing::AssertionResult locked = wait_until(
            "sway to take an X display", 10s,
            [&] {
                if (auto display = x_display_locked_by(sway)) x_display_ = *display;
                return !x_display_.empty();
            },
            10ms);
        if (!locked)
            why = locked.message();
        else if (geteuid() == 0 && !let_in_this_user(x_display_))
            why = "Xwayland on " + x_display_ + " did not let this user in";
        else
            xwayland_pid_ = find_xwayland(x_display_);
        if (why.empty() && xwayland_pid_ < 0) why = "no Xwayland process for " + x_display_;
    }
    if (why.empty()) return;
    const std::string log = read_file(compositor_.err_path);
    end();
    throw std::runtime_error("sway did not start (" + why + "): " + log);
}

SwaySession::~SwaySession() {
    end();
}

void SwaySession::end() {
    kill_process(keyboard_);
    end_process(compositor_, 5s);
    // Xwayland ends with its compositor; it is this process's child now.
    if (xwayland_pid_ > 0) {
        const pid_t xwayland = xwayland_pid_;
        bool reaped = false;
        (void)wait_until(
            "Xwayland to end", 2s,
            [&] {
                const pid_t got = waitpid(xwayland, nullptr, WNOHANG);
                // Not our child (no subreaper took it): gone once it cannot be signalled.
                reaped = got == xwayland || (got < 0 && errno == ECHILD && kill(xwayland, 0) != 0);
                return reaped;
            },
            10ms);
        if (!reaped) {
            kill(xwayland, SIGKILL);
            (void)wait_until(
                "Xwayland to die", 2s,
                [&] {
                    return waitpid(xwayland, nullptr, WNOHANG) == xwayland ||
                           kill(xwayland, 0) != 0;
                },
                10ms);
        }
        xwayland_pid_ = -1;
    }
}

std::vector<std::string> SwaySession::client_environment() const {
    return {"XDG_RUNTIME_DIR=" + runtime_dir_, "WAYLAND_DISPLAY=" + wayland_display_,
            "WAYLAND_SOCKET", "SWAYSOCK=" + ipc_socket_,
            x_display_.empty() ? std::string("DISPLAY") : "DISPLAY=" + x_display_};
}

void SwaySession::enter() const {
    change_environment(client_environment());
}

std::string SwaySession::message(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"/usr/bin/swaymsg", "--raw"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_to_end(argv, client_environment());
}

std::vector<SwayWindow> SwaySession::windows() const {
    std::vector<SwayWindow> out;
    collect_windows(JsonReader(message({"-t", "get_tree"})).read(), out);
    return out;
}

std::optional<SwayWindow> SwaySession::window_titled(const std::string& title) const {
    for (SwayWindow& window : windows())
        if (window.name == title) return std::move(window);
    return std::nullopt;
}

std::optional<SwayWindow> SwaySession::wait_for_window(const std::string& title,
                                                       std::chrono::milliseconds timeout) const {
    std::optional<SwayWindow> found, before;
    const bool settled = wait_until(
        "a window titled " + title, timeout,
        [&] {
            before = std::move(found);
            found = window_titled(title);
            return found && found == before;
        },
        20ms);
    return settled ? found : std::nullopt;
}

CanvasPtr SwaySession::screenshot(int x, int y, int width, int height, int scale) const {
    if (scale == 0) scale = scale_;
    const std::string region = std::to_string(x) + "," + std::to_string(y) + " " +
                               std::to_string(width) + "x" + std::to_string(height);
    const std::string ppm =
        run_to_end({"/usr/bin/grim", "-t", "ppm", "-s", std::to_string(scale), "-g", region, "-"},
                   client_environment());
    width *= scale;
    height *= scale;
    // P6, the width, the height, the largest value 255, one white space, then RGB bytes.
    std::size_t at = 0;
    std::vector<long> header;
    while (header.size() < 4) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at]))) ++at;
        const std::size_t end = ppm.find_first_of(" \t\r\n", at);
        if (end == std::string::npos) throw std::runtime_error("grim wrote no PPM header");
        const std::string word = ppm.substr(at, end - at);
        header.push_back(header.empty() ? (word == "P6" ? 6 : -1) : std::stol(word));
        at = end;
    }
    ++at;
    if (header[0] != 6 || header[1] != width || header[2] != height || header[3] != 255 ||
        ppm.size() - at != static_cast<std::size_t>(width) * height * 3)
        throw std::runtime_error("grim wrote an unexpected PPM for " + region);
    CanvasPtr canvas = create_canvas(width, height);
    auto words = canvas_pixels_mut(*canvas);
    for (std::size_t i = 0; i < words.size(); ++i, at += 3)
        words[i] = 0xFF000000u | std::uint32_t{static_cast<unsigned char>(ppm[at])} << 16 |
                   std::uint32_t{static_cast<unsigned char>(ppm[at + 1])} << 8 |
                   static_cast<unsigned char>(ppm[at + 2]);
    return canvas;
}

void SwaySession::add_output() const {
    message({"create_output"});
    const std::string outputs = message({"-t", "get_outputs"});
    if (outputs.find("\"HEADLESS-2\"") == std::string::npos)
        throw std::runtime_error("sway made no output HEADLESS-2: " + outputs);
    // Right of HEADLESS-1, whose logical width is 1920 at any scale.
    message(
        {"output", "HEADLESS-2", "resolution", "1920x1200", "position", "1920", "0", "scale", "1"});
}

void SwaySession::screenshot_png(const std::string& path) const {
    run_to_end({"/usr/bin/grim", "-o", "HEADLESS-1", path}, client_environment());
}

ChildProcess SwaySession::hold_key(const std::string& key) const {
    return start_process({"/usr/bin/wtype", "-P", key, "-s", "600000"}, client_environment());
}

void SwaySession::request_close(const std::string& app_id) const {
    message({"[app_id=\"" + app_id + "\"]", "kill"});
}

void SwaySession::kill_compositor() {
    kill_process(compositor_);
}
