#pragma once
// Runs a program in a child process with its output captured, for whole-program tests.
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A started child and the files its output is captured in. The child ends with the object
// (killed and reaped by its process id, should it still run), and also when the test
// process itself dies, so that no child outlives its test.
struct ChildProcess {
    pid_t pid = -1;
    std::string out_path; // captured standard output
    std::string err_path; // captured standard error

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ~ChildProcess();
};

// Starts `argv` with the environment changes applied ("NAME=value" sets, "NAME" unsets).
ChildProcess start_process(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env_changes = {});

// Applies environment changes to this process: "NAME=value" sets, "NAME" unsets.
void change_environment(const std::vector<std::string>& changes);

// The exit code, 128 + signal for a signal, or nothing when the child has not ended in time.
std::optional<int> wait_process(ChildProcess& child, std::chrono::milliseconds timeout);

// A process's state as the kernel reports it ('R' running, 'S' asleep, ...); '?' when it
// cannot be read.
char process_state(pid_t pid);

// Ends a child that is still running (SIGKILL) and reaps it.
void kill_process(ChildProcess& child);

// Asks a child that is still running to end (SIGTERM), and kills it when it has not
// ended within `grace`.
void end_process(ChildProcess& child, std::chrono::milliseconds grace);

// A child that has ended (`status` as wait_process gave it) with status 0 and printed
// nothing on standard output or standard error. The failure says which it did not.
testing::AssertionResult ended_silently(const std::optional<int>& status,
                                        const ChildProcess& child);

// Runs `argv` to its end (`limit` at most) and gives its standard output; throws, with what
// it printed on standard error, when it fails or does not end in time.
std::string run_to_end(const std::vector<std::string>& argv,
                       const std::vector<std::string>& env_changes = {},
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

std::string read_file(const std::string& path);

// Called in a freshly forked child: it is killed when `parent` (the test process) dies.
void end_with_parent(pid_t parent);
