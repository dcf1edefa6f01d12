/*
 * Runs a compositor as a child process and talks to it through two files in its runtime directory:
 * a FIFO that carries commands to it and a record that it writes. The constructor makes the FIFO,
 * starts the child, waits for "ready" at the head of the record and only then opens the FIFO for
 * writing. A command returns once the record shows it done. The queries read the record afresh at
 * each call and keep nothing between calls, so a later call can return more.
 */
#include "tests/support/tiny_compositor_launcher.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/wait.h"

TinyCompositor::TinyCompositor(const std::string& binary, const std::string& mode,
                               const std::string& socket, const std::vector<std::string>& options)
    : dir_("tessaline-wayland"), runtime_dir_(dir_.path().string()), socket_(socket) {
    chmod(runtime_dir_.c_str(), 0700);
    const std::string control = runtime_dir_ + "/control";
    // The FIFO has to exist before the child starts, since the child is handed its path in the
    // environment.
    if (mkfifo(control.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the tiny compositor's command FIFO");
    std::vector<std::string> command{binary, socket, mode};
    command.insert(command.end(), options.begin(), options.end());
    process_ = start_process(command, {"XDG_RUNTIME_DIR=" + runtime_dir_,
                                       "TINY_COMPOSITOR_CONTROL=" + control,
                                       "TINY_COMPOSITOR_RECORD=" + runtime_dir_ + "/record"});
    const bool ready = wait_until("the tiny compositor to listen", std::chrono::seconds(10), [&] {
        return read_file(runtime_dir_ + "/record").starts_with("ready\n") ||
               wait_process(process_, std::chrono::milliseconds(0)).has_value();
    });
    // The wait also ends when the child exits, so the record is read again to tell a start from an
    // early end.
    if (!ready || !read_file(runtime_dir_ + "/record").starts_with("ready\n"))
        throw std::runtime_error("the tiny compositor did not start: " +
                                 read_file(process_.err_path));
    // The compositor holds the FIFO open for reading from before it is ready.
    control_ = open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With O_NONBLOCK, opening for writing fails at once when nobody reads the FIFO, where a
    // blocking open would hang the test.
    if (control_ < 0) throw std::runtime_error("cannot open the tiny compositor's command FIFO");
}

// The body runs before the members are destroyed, so the record is read while dir_ still exists.
// ADD_FAILURE marks the test failed without throwing, which a destructor must not do.
TinyCompositor::~TinyCompositor() {
    if (control_ >= 0) close(control_);
    // The compositor ended a client that went on presenting without answering its ping.
    if (read_file(runtime_dir_ + "/record").find("unanswered ping") != std::string::npos)
        ADD_FAILURE() << "a client of the tiny compositor went on committing with a ping "
                         "unanswered";
}

void TinyCompositor::command(const std::string& line) {
    // A FIFO no one reads would end this process with SIGPIPE.
    if (process_.pid < 0)
        throw std::runtime_error("the tiny compositor was ended before \"" + line + "\"");
    const std::string text = line + "\n";
    // The descriptor does not block, so a full FIFO makes the write fail here instead of stalling;
    // a partial write counts as a failure too.
    if (write(control_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot send the tiny compositor \"" + line + "\"");
    // Counted only once sent. The record keeps the done lines of earlier commands, so the third
    // command waits for three of them; one that timed out stays counted, and the next waits for
    // its line as well.
    ++commands_;
    const bool done = wait_until("the tiny compositor to " + line, std::chrono::seconds(10), [&] {
        const std::string record = read_file(runtime_dir_ + "/record");
        int count = 0;
        // The newline in the pattern ties the match to the start of a line, and ++at steps past
        // the match just found. A first line has no newline before it and is counted separately.
        for (std::size_t at = 0; (at = record.find("\ndone ", at)) != std::string::npos; ++at)
            ++count;
        if (record.starts_with("done ")) ++count;
        return count >= commands_;
    });
    if (!done) throw std::runtime_error("the tiny compositor did not carry out \"" + line + "\"");
}

namespace {

// Numbers that are missing or do not parse stay 0: "5,6" gives x 5, y 6 and an empty size.
RecordedBox box_of(const std::string& text) {
    RecordedBox box{};
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &box.x, &box.y, &box.width, &box.height);
    return box;
}

} // namespace

std::vector<RecordedCommit> TinyCompositor::commits() const {
    std::vector<RecordedCommit> commits;
    std::istringstream record(read_file(runtime_dir_ + "/record"));
    for (std::string line; std::getline(record, line);) {
        if (!line.starts_with("commit ")) continue;
        RecordedCommit commit;
        std::istringstream fields(line.substr(7));
        for (std::string field; fields >> field;) {
            const std::size_t eq = field.find('=');
            // Without a '=', eq is npos and eq + 1 wraps to 0, so name and value are both the
            // whole field.
            const std::string name = field.substr(0, eq), value = field.substr(eq + 1);
            int width = 0, height = 0;
            // Both numbers must parse, or the commit keeps no buffer.
            if (name == "buffer" && std::sscanf(value.c_str(), "%dx%d", &width, &height) == 2)
                commit.buffer = RecordedBox{0, 0, width, height};
            else if (name == "scale")
                commit.scale = std::stoi(value);
            else if (name == "frame")
                commit.frame = value == "1";
            else if (name == "time")
                commit.time = std::stod(value);
            else if (name == "damage")
                for (std::size_t at = 0; at < value.size();) {
                    // The last box has no ';' after it, so its end is the end of the value. In
                    // "0,0,10,10;5,5,2,2" the boxes are cut at 9 and 17, and at = 18 ends the
                    // loop.
                    const std::size_t end = std::min(value.find(';', at), value.size());
                    commit.damage.push_back(box_of(value.substr(at, end - at)));
                    at = end + 1;
                }
        }
        commits.push_back(commit);
    }
    return commits;
}

std::map<std::string, std::vector<int>> TinyCompositor::bound_versions() const {
    std::map<std::string, std::vector<int>> versions;
    std::istringstream record(read_file(runtime_dir_ + "/record"));
    for (std::string line; std::getline(record, line);) {
        std::istringstream words(line);
        std::string bound, interface;
        int version = 0;
        // Lines of another shape fail the extraction or the comparison and are skipped. Repeated
        // binds are all kept: versions 1 and then 2 of one interface give {1, 2}.
        if (words >> bound >> interface >> version && bound == "bound")
            versions[interface].push_back(version);
    }
    return versions;
}

int TinyCompositor::pictures() const {
    return static_cast<int>(recorded("picture ").size());
}

std::vector<std::string> TinyCompositor::record() const {
    std::vector<std::string> lines;
    std::istringstream text(read_file(runtime_dir_ + "/record"));
    // getline also returns a last line that has no newline yet, so a line caught half written
    // would appear cut short.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> TinyCompositor::recorded(const std::string& start) const {
    std::vector<std::string> lines = record();
    std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(start); });
    return lines;
}

// Only the process is ended; the record stays in the runtime directory and can still be read.
void TinyCompositor::kill() {
    kill_process(process_);
}
