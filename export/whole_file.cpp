#include "export/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
    throw Failure("cannot write " + path + ": " + std::strerror(err));
}

} // namespace

void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) fail(path, errno);
    // mkstemp makes the file private; give it the mode any newly created file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    int err = write_fully(fd, bytes);
    // A full disk may only show when the file is closed.
    if (close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
    if (err == 0 && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        std::remove(temp.c_str());
        fail(path, err);
    }
}

int write_fully(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) return errno;
        if (written > 0) done += static_cast<std::size_t>(written);
    }
    return 0;
}
