// The README's pictures are what `make docs` makes now: each docs/frame-MS.png holds the
// pixels of tessaline-frame's 450x270 picture at MS (compared decoded, so another zlib or
// libpng may write other bytes), and the README shows each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#include "tests/support/png_reader.h"
#include "tests/support/process.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path source = TESSALINE_SOURCE_DIR;

std::string readme() {
    return read_file(source / "README.md");
}

// Directory iteration has no set order, so the std::set gives the test a sorted one.
// Subdirectories of docs are not searched.
std::set<std::string> pictures_in_docs() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(source / "docs")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name.ends_with(".png")) names.insert(name);
    }
    return names;
}

TEST(ReadmeGallery, EveryPictureIsTheToolsCurrentOutput) {
    const std::set<std::string> pictures = pictures_in_docs();
    // With no pictures the loop below would run zero times and the test would pass without
    // comparing anything.
    ASSERT_FALSE(pictures.empty()) << "no pictures in docs/";
    const std::string text = readme();
    // The process id keeps test processes running at the same time from writing to one another's
    // picture.
    const fs::path rendered =
        fs::temp_directory_path() / ("tessaline-gallery-test-" + std::to_string(getpid()) + ".png");
    for (const std::string& name : pictures) {
        SCOPED_TRACE(name);
        // Drops the 6 characters of "frame-" and the 4 of ".png": "frame-1500.png" has 14
        // characters, so 4 are kept from index 6, giving "1500".
        const std::string ms = name.substr(6, name.size() - 10);
        ChildProcess tool = start_process(
            {TESSALINE_FRAME_BINARY, "--force", "--size", "450x270", ms, rendered.string()});
        ASSERT_EQ(wait_process(tool, 60s), 0) << read_file(tool.err_path);
        const CanvasPtr want = read_png(rendered.string());
        const CanvasPtr shown = read_png((source / "docs" / name).string());
        // Removed as soon as it is decoded, because a failed ASSERT below returns from the test at
        // once and would leave it behind.
        fs::remove(rendered);
        // std::equal takes no end for the second range, so the sizes must match before the pixels
        // are compared.
        ASSERT_EQ(canvas_width(*shown), canvas_width(*want));
        ASSERT_EQ(canvas_height(*shown), canvas_height(*want));
        const auto a = canvas_pixels(*shown), b = canvas_pixels(*want);
        EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()))
            << "docs/" << name << " is out of date; run make docs";
        EXPECT_NE(text.find("(docs/" + name + ")"), std::string::npos)
            << "the README does not show docs/" << name;
    }
}

TEST(ReadmeGallery, EveryPictureShownIsThere) {
    const std::string text = readme();
    int shown = 0;
    // Each "(docs/NAME.png)" of the README's Markdown.
    for (auto at = text.find("(docs/"); at != std::string::npos; at = text.find("(docs/", at + 1)) {
        const auto end = text.find(')', at);
        // With "(docs/frame-5.png)" at 10, the bracket is at 27 and the name is the 11 characters
        // from 16.
        const std::string name = text.substr(at + 6, end - at - 6);
        // Links to other kinds of document are neither checked nor counted.
        if (!name.ends_with(".png")) continue;
        ++shown;
        EXPECT_TRUE(fs::exists(source / "docs" / name))
            << "the README shows docs/" << name << ", which is missing";
    }
    EXPECT_GT(shown, 0) << "the README shows no picture";
}

} // namespace
