#pragma once
// A private X server for tests: Xvfb picks a free display itself (-displayfd) and is
// ended by its process id when the server object goes.
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/process.h"

// A display name no server answers: its socket path cannot exist.
inline constexpr const char* unreachable_display = "/nonexistent/tessaline-test-x11:0";

class XvfbServer {
  public:
    // Starts Xvfb with one screen of the given geometry, e.g. "1920x1200x24", and further
    // server arguments (e.g. {"-cc", "5"} for a DirectColor default visual), and sets DISPLAY
    // for this process. A launcher runs the server in its own process, e.g. {"unshare",
    // "--ipc"} for a server that sees none of our shared memory. Fails the test (throws) when
    // the server does not start.
    explicit XvfbServer(const std::string& screen = "1920x1200x24",
                        const std::vector<std::string>& arguments = {},
                        const std::vector<std::string>& launcher = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }
    // The server's process, for readings such as its CPU time.
    pid_t pid() const { return process_.pid; }
    // Ends the server now (as if it crashed or was shut down); a server that does not end
    // on SIGTERM within 5 s is killed.
    void stop();

  private:
    ChildProcess process_; // no output captured: it goes to /dev/null
    std::string display_;
};
