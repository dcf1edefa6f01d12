// Runs a program on a small file system of its own, for the tests of a full disk and of a
// read-only directory:
//
//   tmpfs_run SIZE rw|ro DIR COPY_TO PROGRAM [ARG...]
//
// A fresh tmpfs of SIZE (such as "64k") is made and never attached anywhere: PROGRAM runs
// with its working directory at the tmpfs's root, where the directory DIR is made first
// (then, for "ro", the whole tmpfs is made read-only). As nothing is mounted where another
// process could see it, nothing needs a mount point or private propagation (a chroot's root
// need not be a mount point), and the file system goes with the last process in it, even
// when the test is killed. Once PROGRAM has ended, the files it left in DIR are copied into
// COPY_TO, which is made, and tmpfs_run exits with PROGRAM's status (128 + a signal).
//
// Mounting needs CAP_SYS_ADMIN; without it, the run happens in a user namespace of its own
// (the caller mapped to its root) with a mount namespace of its own. Where the kernel refuses
// that (unprivileged user namespaces turned off, a chroot, no such system calls), it says
// why on standard error and exits with 77; any other failure to set up exits with 125.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int refused = 77, broken = 125;

[[noreturn]] void stop(int status, const std::string& what, int err) {
    std::fprintf(stderr, "tmpfs_run: %s: %s\n", what.c_str(), std::strerror(err));
    std::exit(status);
}

void write_proc(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) stop(broken, "cannot open " + path, errno);
    const ssize_t written = write(fd, text.data(), text.size());
    const int err = errno;
    close(fd);
    if (written != static_cast<ssize_t>(text.size())) stop(broken, "cannot write " + path, err);
}

// Root of a user namespace of its own, which is the caller outside, and so able to mount in
// a mount namespace of its own.
void enter_own_namespaces() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        const int err = errno;
        if (err == EPERM || err == ENOSPC || err == ENOSYS)
            stop(refused, "the kernel refuses this user a user namespace to mount a tmpfs in", err);
        stop(broken, "cannot make a user namespace", err);
    }
    write_proc("/proc/self/setgroups", "deny");
    write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A detached tmpfs: a descriptor of its root, and no mount point anywhere.
int create_tmpfs(const std::string& size) {
    int config = fsopen("tmpfs", FSOPEN_CLOEXEC);
    if (config < 0 && errno == EPERM) {
        enter_own_namespaces();
        config = fsopen("tmpfs", FSOPEN_CLOEXEC);
    }
    if (config < 0 && errno == ENOSYS) stop(refused, "the kernel has no fsopen", errno);
    if (config < 0) stop(broken, "cannot make a tmpfs", errno);
    if (fsconfig(config, FSCONFIG_SET_STRING, "size", size.c_str(), 0) != 0 ||
        fsconfig(config, FSCONFIG_CMD_CREATE, nullptr, nullptr, 0) != 0)
        stop(broken, "cannot make a tmpfs of size " + size, errno);
    const int root = fsmount(config, FSMOUNT_CLOEXEC, 0);
    if (root < 0) stop(broken, "cannot mount the tmpfs", errno);
    close(config);
    return root;
}

int run(char** argv) {
    const pid_t runner = getpid();
    const pid_t pid = fork();
    if (pid < 0) stop(broken, "cannot fork", errno);
    if (pid == 0) {
        // The program ends with this process, which ends with the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != runner) _exit(127);
        execv(argv[0], argv);
        std::fprintf(stderr, "tmpfs_run: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) stop(broken, "cannot wait for the program", errno);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6 || (std::string_view(argv[2]) != "rw" && std::string_view(argv[2]) != "ro")) {
        std::fputs("usage: tmpfs_run SIZE rw|ro DIR COPY_TO PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const std::string dir = argv[3];
    const std::filesystem::path copy_to = argv[4];

    const int root = create_tmpfs(argv[1]);
    if (mkdirat(root, dir.c_str(), 0777) != 0) stop(broken, "cannot make " + dir, errno);
    if (std::string_view(argv[2]) == "ro") {
        mount_attr attr{};
        attr.attr_set = MOUNT_ATTR_RDONLY;
        if (mount_setattr(root, "", AT_EMPTY_PATH, &attr, sizeof attr) != 0)
            stop(broken, "cannot make the tmpfs read-only", errno);
    }
    if (fchdir(root) != 0) stop(broken, "cannot enter the tmpfs", errno);
    close(root);

    const int status = run(argv + 5);

    std::error_code error;
    std::filesystem::create_directories(copy_to, error);
    for (const auto& entry : std::filesystem::directory_iterator(dir, error))
        if (!error)
            std::filesystem::copy(entry.path(), copy_to / entry.path().filename(),
                                  std::filesystem::copy_options::recursive, error);
    if (error) stop(broken, "cannot copy " + dir + " to " + copy_to.string(), error.value());
    return status;
}
