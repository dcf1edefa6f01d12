#include "tests/support/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/wait.h"

namespace {
std::string temp_path(const char* what) {
    std::string path = std::string("/tmp/tessaline-test-") + what + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    close(fd);
    return path;
}
} // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    std::swap(pid, other.pid);
    std::swap(out_path, other.out_path);
    std::swap(err_path, other.err_path);
    return *this;
}

ChildProcess::~ChildProcess() {
    kill_process(*this);
    if (!out_path.empty()) unlink(out_path.c_str());
    if (!err_path.empty()) unlink(err_path.c_str());
}

ChildProcess start_process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env_changes) {
    ChildProcess child;
    child.out_path = temp_path("out");
    child.err_path = temp_path("err");
    const pid_t parent = getpid();
    child.pid = fork();
    if (child.pid < 0) throw std::runtime_error("fork failed");
    if (child.pid == 0) {
        end_with_parent(parent);
        change_environment(env_changes);
        const int out = open(child.out_path.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(child.err_path.c_str(), O_WRONLY | O_TRUNC);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

void change_environment(const std::vector<std::string>& changes) {
    for (const std::string& change : changes) {
        const auto eq = change.find('=');
        if (eq == std::string::npos)
            unsetenv(change.c_str());
        else
            setenv(change.substr(0, eq).c_str(), change.substr(eq + 1).c_str(), 1);
    }
}

std::optional<int> wait_process(ChildProcess& child, std::chrono::milliseconds timeout) {
    std::optional<int> code;
    (void)wait_until("the child to end", timeout, [&] {
        int status = 0;
        if (waitpid(child.pid, &status, WNOHANG) != child.pid) return false;
        child.pid = -1;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    });
    return code;
}

void end_process(ChildProcess& child, std::chrono::milliseconds grace) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    if (!wait_process(child, grace)) kill_process(child);
}

void kill_process(ChildProcess& child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
}

void end_with_parent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the parent died before the signal was armed
}

testing::AssertionResult ended_silently(const std::optional<int>& status,
                                        const ChildProcess& child) {
    if (!status) return testing::AssertionFailure() << "still running";
    const std::string out = read_file(child.out_path);
    const std::string err = read_file(child.err_path);
    if (*status == 0 && out.empty() && err.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "ended with status " << *status << ", standard output \""
                                       << out << "\", standard error \"" << err << "\"";
}

std::string run_to_end(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env_changes,
                       std::chrono::milliseconds limit) {
    ChildProcess child = start_process(argv, env_changes);
    const auto status = wait_process(child, limit);
    kill_process(child);
    if (status != 0)
        throw std::runtime_error(argv[0] + " failed (" +
                                 (status ? "status " + std::to_string(*status) : "timed out") +
                                 "): " + read_file(child.err_path));
    return read_file(child.out_path);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t end = text.rfind(')');
    return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}
