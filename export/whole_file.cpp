#include "export/whole_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/failure.h"

namespace {

[[noreturn]] void fail(const std::string& path, int err) {
    throw Failure("cannot write " + path + ": " + std::strerror(err));
}

// A temporary file being written: closed and removed unless it was given its final name.
struct TempFile {
    std::string name;
    int fd = -1;

    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd >= 0) close(fd);
        if (!name.empty()) unlink(name.c_str());
    }
};

// A name of its own beside `path`, made with the mode any new file gets: the kernel applies
// the umask, which is never changed, since other threads and libraries create files too.
void create_beside(const std::string& path, TempFile& temp) {
    static std::atomic<unsigned> counter = 0;
    const std::string stem = path + "." + std::to_string(getpid()) + "-";
    // A name is taken only by a file some earlier process of the same id left behind.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem + std::to_string(counter++) + ".tmp";
        const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp.name = std::move(name);
            temp.fd = fd;
            return;
        }
        if (errno != EEXIST) fail(path, errno);
    }
    fail(path, EEXIST);
}

void write_temp(const std::string& path, std::span<const std::uint8_t> bytes, TempFile& temp) {
    create_beside(path, temp);
    if (const int err = write_fully(temp.fd, bytes)) fail(path, err);
    const int fd = temp.fd;
    temp.fd = -1;
    // A full disk may only show when the file is closed; after EINTR the file is closed.
    if (close(fd) != 0 && errno != EINTR) fail(path, errno);
}

// Gives the written file its name, in one step that fails when the name is taken; where the
// file system cannot rename that way, a second hard link fails the same, and then the
// temporary name goes.
bool publish_new(const std::string& path, TempFile& temp) {
    if (renameat2(AT_FDCWD, temp.name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        temp.name.clear();
        return true;
    }
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) fail(path, errno);
    if (link(temp.name.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        fail(path, errno);
    }
    const std::string name = std::move(temp.name);
    temp.name.clear();
    if (unlink(name.c_str()) != 0)
        throw Failure("cannot remove " + name + ": " + std::strerror(errno));
    return true;
}

} // namespace

void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    TempFile temp;
    write_temp(path, bytes, temp);
    if (std::rename(temp.name.c_str(), path.c_str()) != 0) fail(path, errno);
    temp.name.clear();
}

bool write_new_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    TempFile temp;
    write_temp(path, bytes, temp);
    return publish_new(path, temp);
}

int write_fully(int fd, std::span<const std::uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno != EINTR) return errno;
        if (written > 0) done += static_cast<std::size_t>(written);
    }
    return 0;
}
