// Files written whole: the mode any new file gets, nothing put in place of what stands at the
// name unless asked, and no temporary file left behind either way.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/failure.h"
#include "export/whole_file.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

// The test executable is linked with --wrap for these three calls: umask calls are counted,
// renameat2 can be made to refuse its flags, as a file system that cannot rename without
// replacing does, and the next close can be made to fail with EIO after closing, as on a
// network file system whose server reports a lost write only then.
namespace {
std::atomic<int> umask_calls = 0;
std::atomic<bool> rename_flags_refused = false;
std::atomic<bool> next_close_fails = false;
} // namespace

extern "C" {
mode_t __real_umask(mode_t mask);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                     unsigned int flags);
int __real_close(int fd);

mode_t __wrap_umask(mode_t mask) {
    ++umask_calls;
    return __real_umask(mask);
}
int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to,
                     unsigned int flags) {
    if (rename_flags_refused && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return __real_renameat2(from_dir, from, to_dir, to, flags);
}
int __wrap_close(int fd) {
    const int result = __real_close(fd);
    if (next_close_fails.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return result;
}
}

namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> new_bytes{'n', 'e', 'w'};

enum class Writer {
    replacing,   // write_whole_file
    new_only,    // write_new_file
    new_by_link, // write_new_file where renameat2 cannot refuse to replace
};

const char* writer_name(Writer writer) {
    switch (writer) {
    case Writer::replacing:
        return "Replacing";
    case Writer::new_only:
        return "NewOnly";
    case Writer::new_by_link:
        return "NewByLink";
    }
    return "";
}

// Writes through `writer`; true when the file was written.
bool write_with(Writer writer, const fs::path& path) {
    rename_flags_refused = writer == Writer::new_by_link;
    struct Restore {
        ~Restore() { rename_flags_refused = false; }
    } restore;
    if (writer == Writer::replacing) {
        write_whole_file(path.string(), new_bytes);
        return true;
    }
    return write_new_file(path.string(), new_bytes);
}

// The umask is the process's own: each case sets it and puts the old one back.
struct UmaskFor {
    mode_t old;
    explicit UmaskFor(mode_t mask) : old(umask(mask)) {}
    ~UmaskFor() { umask(old); }
};

class WholeFile : public testing::Test {
  protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir temp{"tessaline-whole-file-test"};
    const fs::path dir = temp.path();
};

class WholeFileMode : public WholeFile,
                      public testing::WithParamInterface<std::tuple<mode_t, Writer>> {};

// The kernel gives the file 0666 less the umask, as any new file; the umask itself is never
// changed, not even for a moment, since other threads may be creating files meanwhile.
TEST_P(WholeFileMode, IsThatOfAnyNewFileAndTheUmaskStaysPut) {
    const auto [mask, writer] = GetParam();
    const UmaskFor scope(mask);
    const fs::path out = dir / "out";
    const int calls_before = umask_calls;
    ASSERT_TRUE(write_with(writer, out));
    EXPECT_EQ(umask_calls, calls_before) << "the process's umask was changed";
    struct stat status {};
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(read_file(out.string()), "new");
    EXPECT_EQ(entries(), std::vector<std::string>{"out"}) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Umasks, WholeFileMode,
                         testing::Combine(testing::Values(022, 077, 002, 000),
                                          testing::Values(Writer::replacing, Writer::new_only,
                                                          Writer::new_by_link)),
                         [](const auto& info) {
                             char name[32];
                             std::snprintf(name, sizeof name, "Umask%03o%s",
                                           std::get<0>(info.param),
                                           writer_name(std::get<1>(info.param)));
                             return std::string(name);
                         });

// What stands at the name when the file is about to be given it: a file that appeared after
// any check the caller made, a dangling symbolic link, a directory.
enum class Standing { file, dangling_link, directory };

class WholeFileNew : public WholeFile,
                     public testing::WithParamInterface<std::tuple<Standing, Writer>> {};

TEST_P(WholeFileNew, KeepsWhateverStandsAtTheName) {
    const auto [standing, writer] = GetParam();
    const fs::path out = dir / "out";
    switch (standing) {
    case Standing::file:
        std::ofstream(out) << "keep";
        break;
    case Standing::dangling_link:
        fs::create_symlink(dir / "nowhere", out);
        break;
    case Standing::directory:
        fs::create_directory(out);
        break;
    }
    EXPECT_FALSE(write_with(writer, out));
    EXPECT_EQ(entries(), std::vector<std::string>{"out"}) << "a temporary file was left";
    switch (standing) {
    case Standing::file:
        EXPECT_EQ(read_file(out.string()), "keep");
        break;
    case Standing::dangling_link:
        EXPECT_TRUE(fs::is_symlink(out));
        EXPECT_EQ(fs::read_symlink(out), dir / "nowhere");
        break;
    case Standing::directory:
        EXPECT_TRUE(fs::is_directory(out));
        EXPECT_TRUE(fs::is_empty(out));
        break;
    }
}

std::string existing_name(const testing::TestParamInfo<std::tuple<Standing, Writer>>& info) {
    static const char* const what[] = {"File", "DanglingLink", "Directory"};
    return what[static_cast<int>(std::get<0>(info.param))] +
           std::string(writer_name(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(Existing, WholeFileNew,
                         testing::Combine(testing::Values(Standing::file, Standing::dangling_link,
                                                          Standing::directory),
                                          testing::Values(Writer::new_only, Writer::new_by_link)),
                         existing_name);

TEST_F(WholeFile, ReplacingTakesTheNameOfAFileOrALink) {
    const fs::path file = dir / "file", link = dir / "link";
    std::ofstream(file) << "old";
    fs::create_symlink(dir / "nowhere", link);
    for (const fs::path& out : {file, link}) {
        ASSERT_TRUE(write_with(Writer::replacing, out));
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(read_file(out.string()), "new");
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"file", "link"}));
}

// A failure is one line naming the file and the system's reason, and leaves nothing.
TEST_F(WholeFile, FailuresNameTheFileAndLeaveNothing) {
    fs::create_directories(dir / "folder" / "inside");
    const struct {
        Writer writer;
        fs::path out;
        std::string reason;
    } cases[] = {
        {Writer::replacing, dir / "missing" / "out", "No such file or directory"},
        {Writer::new_only, dir / "missing" / "out", "No such file or directory"},
        {Writer::replacing, dir / "folder", "Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            write_with(c.writer, c.out);
            ADD_FAILURE() << c.out << " was written";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot write " + c.out.string() + ": " + c.reason);
        }
        EXPECT_EQ(entries(), std::vector<std::string>{"folder"}) << "a temporary file was left";
    }
}

// A write the file system reports lost only when the file is closed is a failure like any
// other: nothing takes the name, and what stood there stays.
TEST_F(WholeFile, AFailingCloseGivesTheFileNoName) {
    for (const Writer writer : {Writer::replacing, Writer::new_only, Writer::new_by_link}) {
        SCOPED_TRACE(writer_name(writer));
        const fs::path out = dir / "out";
        std::ofstream(out) << "old";
        next_close_fails = true;
        try {
            write_with(writer, out);
            ADD_FAILURE() << out << " was written";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot write " + out.string() + ": Input/output error");
        }
        next_close_fails = false;
        EXPECT_EQ(read_file(out.string()), "old");
        EXPECT_EQ(entries(), std::vector<std::string>{"out"}) << "a temporary file was left";
    }
}

} // namespace
