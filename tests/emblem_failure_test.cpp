// Every way the emblem can fail stops the painting with one line naming what failed and a
// non-zero status. A driver paints the emblem once in a child process, as a frame would.
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/font_fixture.h"
#include "tests/support/process.h"
#include "tests/support/test_name.h"

namespace {

using namespace std::chrono_literals;

// Each test here builds a fixture of font faces, runs the driver in a child process with that
// fixture's environment, and judges the exit status and the two output streams it left. A failure
// is provoked through the faces listed, extra Fontconfig rules, a fault named in an environment
// variable, or damage to a font file between two runs. The first suite checks what each failure
// reports; the second uses a family without π as a probe for the times at which the scene asks for
// the emblem. The expected messages below spell this family name out, so a change here must be
// made there too.
constexpr const char* family = "Tessaline Broken";

// An empty status means the driver had not exited when the wait ran out, which is distinct from
// any exit code.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

// The fault goes into the child's environment only when one is given, so an ordinary run does not
// have the variable added at all. The output is read from files once the process is finished with.
Outcome run_driver(const FontFixture& fixture, const std::vector<std::string>& args,
                   const std::string& fault = "") {
    std::vector<std::string> argv{EMBLEM_DRIVER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{fixture.environment()};
    if (!fault.empty()) env.push_back("TESSALINE_TEST_FAULT=" + fault);
    ChildProcess driver = start_process(argv, env);
    Outcome outcome{wait_process(driver, 30s), "", ""};
    // A driver that outlasted the 30 seconds is stopped before its files are read; the status
    // stays empty and tells the caller so.
    kill_process(driver);
    outcome.out = read_file(driver.out_path);
    outcome.err = read_file(driver.err_path);
    return outcome;
}

// Callers pass one fragment of the message at a time. Returning void is required, as ASSERT_TRUE
// leaves the function with a plain return.
void expect_one_line_failure(const Outcome& outcome, const std::string& names) {
    // Must come first: the next check dereferences the status.
    ASSERT_TRUE(outcome.status.has_value()) << "still running";
    EXPECT_EQ(*outcome.status, 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Exactly one newline rules out both an unfinished line and a second message after the first.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    EXPECT_EQ(outcome.err.rfind("emblem_driver: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(names), std::string::npos)
        << "wanted \"" << names << "\" in: " << outcome.err;
}

// Damage done to a face after Fontconfig has cached the family, as if the file changed
// between listing and loading.
enum class Damage { none, truncate, remove };

void damage(const FontFixture& fixture, const std::string& file, Damage how) {
    const std::string path = fixture.font_path(file);
    if (how == Damage::truncate) {
        // Rewritten in place: the directory does not change, so the cache stays valid.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "\0\1\0\0 not a font";
    } else if (how == Damage::remove) {
        // The directory's modification time is put back, so the cache still lists the file.
        const std::string dir = std::filesystem::path(path).parent_path();
        // The times have to be taken before the unlink, which itself updates the directory's
        // modification time. The word struct is needed because stat also names the function called
        // next.
        struct stat before {};
        ASSERT_EQ(stat(dir.c_str(), &before), 0);
        ASSERT_EQ(unlink(path.c_str()), 0);
        // utimensat takes the access time first, then the modification time.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
    }
}

const std::vector<std::string> regular_and_bold{"file=regular.ttf", "file=bold.ttf,weight=700"};
// Left open on purpose: a case appends its own edit and the closing match tag. The test on the
// file name confines that edit to the bold face, leaving the regular one listed intact.
const std::string scan_rule_bold =
    "  <match target=\"scan\"><test name=\"file\" compare=\"contains\">"
    "<string>bold.ttf</string></test>";

// Cases fill these fields by position, so their order matters. A case sets at most one of rules,
// fault and damage; with none of them, the faces themselves cause the failure.
struct FailureCase {
    const char* what;
    std::vector<std::string> faces;
    std::string rules;      // extra fonts.conf rules
    std::string fault;      // TESSALINE_TEST_FAULT
    Damage damage;          // done to bold.ttf once the family is cached
    std::string names;      // what the report must name
    std::string names_file; // a font file the report must name, when there is one
};
// GoogleTest finds this by argument-dependent lookup and prints the description instead of the
// object's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}
class EmblemFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(EmblemFailureTest, StopsWithOneLineNamingWhatFailed) {
    const FailureCase& c = GetParam();
    const FontFixture fixture(family, c.faces, c.rules);
    if (c.damage != Damage::none) {
        // Painted once intact, which also fills Fontconfig's cache.
        const Outcome intact = run_driver(fixture, {"glyph", "0"});
        // An empty status does not equal 0, so a driver that hangs fails here as well as one that
        // reports an error.
        ASSERT_EQ(intact.status, 0) << intact.err;
        damage(fixture, "bold.ttf", c.damage);
    }
    const Outcome outcome = run_driver(fixture, {"glyph", "0"}, c.fault);
    expect_one_line_failure(outcome, c.names);
    // The same outcome is checked again, so the message and the full path must stand in the same
    // single line. For the missing index, that line holds both "is listed without a face index"
    // and the path of bold.ttf.
    if (!c.names_file.empty()) expect_one_line_failure(outcome, fixture.font_path(c.names_file));
}

// Where both faces are present, the file named shows which one was at fault: damage and scan rules
// hit bold.ttf, while the size, load and render faults are reported against regular.ttf. The
// descriptions hold spaces and punctuation, which test names may not, hence the conversion at the
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmblemFailureTest,
    testing::Values(
        FailureCase{"sans-serif resolves to nothing",
                    {},
                    "",
                    "",
                    Damage::none,
                    "sans-serif resolves to no font family",
                    ""},
        FailureCase{
            "the first sorted font has no family",
            {"file=regular.ttf"},
            "  <match target=\"scan\"><edit name=\"family\" mode=\"delete_all\"/></match>\n",
            "",
            Damage::none,
            "sans-serif resolves to no font family",
            ""},
        FailureCase{"the family lists no fonts", regular_and_bold, "", "list", Damage::none,
                    "no fonts listed for the family \"Tessaline Broken\"", ""},
        FailureCase{"a listed font without a file", regular_and_bold,
                    scan_rule_bold + "<edit name=\"file\" mode=\"delete_all\"/></match>\n", "",
                    Damage::none, "\"Tessaline Broken\" is listed without a file", ""},
        FailureCase{"a listed font without an index", regular_and_bold,
                    scan_rule_bold + "<edit name=\"index\" mode=\"delete_all\"/></match>\n", "",
                    Damage::none, "is listed without a face index", "bold.ttf"},
        FailureCase{"a truncated face, though another would do", regular_and_bold, "", "",
                    Damage::truncate, "cannot open font file", "bold.ttf"},
        FailureCase{"a face removed after listing", regular_and_bold, "", "", Damage::remove,
                    "cannot read font file", "bold.ttf"},
        FailureCase{"the chosen face lacks U+03C0, though another has it",
                    {"file=regular.ttf,pi=no", "file=bold.ttf,weight=700"},
                    "",
                    "",
                    Damage::none,
                    "has no glyph for U+03C0",
                    "regular.ttf"},
        FailureCase{"FreeType does not initialise", regular_and_bold, "", "init", Damage::none,
                    "cannot initialise FreeType", ""},
        FailureCase{"FreeType cannot set the size", regular_and_bold, "", "size", Damage::none,
                    "cannot set the size of font file", "regular.ttf"},
        FailureCase{"FreeType cannot load the glyph", regular_and_bold, "", "load", Damage::none,
                    "cannot load glyph", "regular.ttf"},
        FailureCase{"FreeType cannot render the glyph", regular_and_bold, "", "render",
                    Damage::none, "cannot render glyph", "regular.ttf"},
        FailureCase{"FreeType cannot close a face", regular_and_bold, "", "close", Damage::none,
                    "cannot close font file", ""}),
    [](const auto& info) { return test_name(info.param.what); });

// The scene asks for the emblem up to scroll 7200 (14.4 s) and never after: with a family
// that lacks π, frames up to then fail and later ones paint.
struct SceneCase {
    // Kept as text because it serves both as the driver's argument and as part of the test name,
    // so it must be digits only: a decimal point would make the name invalid.
    const char* elapsed_ms;
    bool asks_for_the_emblem;
};
void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << "elapsed " << c.elapsed_ms << " ms";
}
class SceneEmblemTest : public testing::TestWithParam<SceneCase> {};

// The only face lacks π, so asking for the emblem must fail and a clean exit shows that it was not
// asked for.
TEST_P(SceneEmblemTest, EmblemIsRequestedUpToScroll7200) {
    const FontFixture fixture(family, {"file=regular.ttf,pi=no"});
    const Outcome outcome = run_driver(fixture, {"scene", GetParam().elapsed_ms});
    if (GetParam().asks_for_the_emblem) {
        expect_one_line_failure(outcome, "has no glyph for U+03C0");
    } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
    }
}

// 14400 and 14401 straddle the limit: the first lands exactly on scroll 7200 and still fails, the
// next millisecond is past it and paints.
INSTANTIATE_TEST_SUITE_P(Elapsed, SceneEmblemTest,
                         testing::Values(SceneCase{"1", true}, SceneCase{"1981", true},
                                         SceneCase{"14400", true}, SceneCase{"14401", false},
                                         SceneCase{"30000", false}),
                         [](const testing::TestParamInfo<SceneCase>& info) {
                             return std::string("Elapsed") + info.param.elapsed_ms;
                         });

} // namespace
