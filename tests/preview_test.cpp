// The README's animated preview is what `make docs` makes now: docs/preview.webp shows the
// frames of tessaline-frame's animation with the Makefile's PREVIEW options, each for as
// long. Compared decoded, so that another libwebp may encode other bytes. Like every test,
// this one renders with the fixture fonts; their "Tessaline Sans" is DejaVu Sans's regular
// face under another name, so the emblem of the first seconds is drawn as `make docs` draws
// it with DejaVu Sans.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webp_reader.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path project = TESSALINE_SOURCE_DIR;

// The words of the Makefile's "PREVIEW = ..." line, which `make docs` passes on.
std::vector<std::string> preview_options() {
    std::istringstream makefile(read_file(project / "Makefile"));
    for (std::string line; std::getline(makefile, line);) {
        if (!line.starts_with("PREVIEW = ")) continue;
        std::istringstream words(line.substr(10));
        std::vector<std::string> options;
        for (std::string word; words >> word;) options.push_back(word);
        return options;
    }
    return {};
}

TEST(ReadmePreview, IsTheToolsCurrentAnimation) {
    const fs::path shown_path = project / "docs" / "preview.webp";
    ASSERT_TRUE(fs::exists(shown_path)) << "docs/preview.webp is missing; run make docs";
    const std::vector<std::string> options = preview_options();
    ASSERT_FALSE(options.empty()) << "the Makefile sets no PREVIEW";

    const TempDir temp("tessaline-preview-test");
    const fs::path rendered = temp.path() / "preview.webp";
    std::vector<std::string> argv{TESSALINE_FRAME_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--webp", rendered.string()});
    ChildProcess tool = start_process(argv);
    // Several hundred frames: a sanitized build takes its time.
    ASSERT_EQ(wait_process(tool, 280s), 0)
        << "tessaline-frame cannot render the preview: " << read_file(tool.err_path);

    const std::string shown = read_file(shown_path), want = read_file(rendered);
    const WebpLayout shown_layout = demux_webp(shown), want_layout = demux_webp(want);
    EXPECT_EQ(shown_layout.width, want_layout.width);
    EXPECT_EQ(shown_layout.height, want_layout.height);
    EXPECT_EQ(shown_layout.loops, want_layout.loops);
    EXPECT_EQ(shown_layout.durations, want_layout.durations)
        << "docs/preview.webp shows other frames or for other times; run make docs";

    WebpFrames shown_frames(shown), want_frames(want);
    ASSERT_TRUE(shown_frames.valid()) << "docs/preview.webp does not decode";
    ASSERT_TRUE(want_frames.valid());
    std::size_t compared = 0;
    for (;; ++compared) {
        const auto got = shown_frames.next(), expected = want_frames.next();
        if (!got || !expected) {
            EXPECT_EQ(got.has_value(), expected.has_value())
                << "docs/preview.webp has another number of frames; run make docs";
            break;
        }
        ASSERT_EQ(got->end_ms, expected->end_ms)
            << "frame " << compared << " ends at another time; run make docs";
        const auto [a, b] = std::mismatch(got->pixels.begin(), got->pixels.end(),
                                          expected->pixels.begin(), expected->pixels.end());
        ASSERT_TRUE(a == got->pixels.end() && b == expected->pixels.end())
            << "frame " << compared << " differs first at pixel " << (a - got->pixels.begin())
            << "; run make docs";
    }
    EXPECT_GT(compared, 1u);

    EXPECT_LE(shown.size(), 3u * 1024 * 1024)
        << "the preview takes " << shown.size() << " bytes, more than 3 MiB";
    EXPECT_NE(read_file(project / "README.md").find("(docs/preview.webp)"), std::string::npos)
        << "the README does not show docs/preview.webp";
}

} // namespace
