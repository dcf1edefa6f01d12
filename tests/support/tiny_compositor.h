#pragma once
// The tests' own tiny Wayland compositor (tests/tiny_compositor.cpp) in a child process, with
// a runtime directory of its own; ended by its process id when the object goes.
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

class TinyCompositor {
  public:
    // Starts `binary` listening on `socket` in a fresh runtime directory, in `mode` (serve,
    // hold or error) with `options` (tests/tiny_compositor.cpp lists them), and waits until
    // it listens. Throws, with what it printed, when it does not.
    TinyCompositor(const std::string& binary, const std::string& mode,
                   const std::string& socket = "wayland-test",
                   const std::vector<std::string>& options = {});
    TinyCompositor(const TinyCompositor&) = delete;
    TinyCompositor& operator=(const TinyCompositor&) = delete;

    const std::string& runtime_dir() const { return runtime_dir_; }
    const std::string& socket() const { return socket_; }
    // How many pictures clients have committed so far.
    int pictures() const;
    // Ends the compositor now, as if it crashed.
    void kill();

  private:
    TempDir dir_;
    std::string runtime_dir_;
    std::string socket_;
    ChildProcess process_;
};
