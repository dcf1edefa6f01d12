// A library's message as one line of ours, whatever line breaks it came with.
#include <gtest/gtest.h>
#include <string>

#include "base/one_line.h"

namespace {

struct LineCase {
    // Becomes the test's name suffix through the lambda below, so it must be unique among the
    // cases and hold only letters and digits, without spaces.
    const char* name;
    const char* text;
    const char* line;
};
class OneLine : public testing::TestWithParam<LineCase> {};

TEST_P(OneLine, HasNoLineBreak) {
    EXPECT_EQ(one_line(GetParam().text), GetParam().line);
}

// Breaks at the end vanish, however many: "\r\n\n" loses all three characters. One between words
// becomes a single space, so "no plugin\nfound" keeps its words apart. Text of newlines alone
// gives an empty line.
INSTANTIATE_TEST_SUITE_P(
    Messages, OneLine,
    testing::Values(LineCase{"Plain", "Compositor is missing required globals",
                             "Compositor is missing required globals"},
                    LineCase{"EndingInANewline", "version 4 required\n", "version 4 required"},
                    LineCase{"EndingInSeveral", "version 4 required\r\n\n", "version 4 required"},
                    LineCase{"OverTwoLines", "no plugin\nfound", "no plugin found"},
                    LineCase{"Empty", "", ""}, LineCase{"OnlyNewlines", "\n\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
