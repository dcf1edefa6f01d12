// tessaline-frame --webp: one animated WebP whose frames, read back with libwebp's demuxer
// and decoder, are the pictures of their instants, each shown for its own time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/frame_tool.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/webp_reader.h"
#include "tools/frame_export.h"
#include "tools/frame_options.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint32_t> picture_at(std::uint64_t elapsed_ms) {
    FrameRenderer renderer = create_frame_renderer({450, 270, 4, {}});
    const auto pixels = canvas_pixels(render_picture(renderer, elapsed_ms));
    return {pixels.begin(), pixels.end()};
}

class FrameToolWebp : public testing::Test {
  protected:
    TempDir temp{"tessaline-webp-test"};
    const fs::path dir = temp.path();
};

struct Animated {
    std::string name;
    std::uint64_t from, to;
    std::string fps;
    std::vector<int> durations;       // frame by frame, as the demuxer reads them back
    std::vector<std::uint64_t> shown; // the instant each frame shows
};
class FrameToolWebpRanges : public FrameToolWebp, public testing::WithParamInterface<Animated> {};

TEST_P(FrameToolWebpRanges, ShowEachPictureForItsOwnTime) {
    const Animated& want = GetParam();
    const fs::path out = dir / "out.webp";
    const Outcome outcome =
        run_tool({"--size", "450x270", "--from", std::to_string(want.from), "--to",
                  std::to_string(want.to), "--fps", want.fps, "--webp", out.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string bytes = read_file(out);

    const WebpLayout demuxed = demux_webp(bytes);
    EXPECT_EQ(demuxed.width, 450);
    EXPECT_EQ(demuxed.height, 270);
    EXPECT_EQ(demuxed.loops, 0) << "it loops for ever";
    EXPECT_EQ(demuxed.durations, want.durations);

    // Lossless: each frame is the picture of its instant exactly.
    const std::vector<WebpFrame> decoded = decode_webp(bytes);
    ASSERT_EQ(decoded.size(), want.shown.size());
    for (std::size_t i = 0; i < want.shown.size(); ++i)
        EXPECT_TRUE(decoded[i].pixels == picture_at(want.shown[i])) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FrameToolWebpRanges,
    testing::Values(
        // The star chevron slides in: every frame differs. At 12 fps the frames are 83 or
        // 84 ms apart, and the last is shown as long as the others.
        Animated{"EveryFrameDiffers",
                 18000,
                 18500,
                 "12",
                 {83, 84, 83, 83, 84, 83, 83},
                 {18000, 18083, 18167, 18250, 18333, 18417, 18500}},
        // In the walker ring only the pose changes: poses 1, 2, 0, 0, 0, 1, 1 at 100 ms
        // steps, so equal neighbours become one longer frame.
        Animated{"EqualFramesJoin",
                 22000,
                 22600,
                 "10",
                 {100, 100, 300, 200},
                 {22000, 22100, 22200, 22500}}),
    [](const auto& info) { return info.param.name; });

// At the sizes the tool makes, odd ones and the canvas's own among them, the decoded frame
// shown at each frame's instant is that frame of the raw stream, pixel for pixel.
struct Sized {
    std::string name;
    std::vector<std::string> size; // --size WxH, or nothing for the canvas's own
    std::size_t width, height;
    std::vector<std::string> range;
};
class FrameToolWebpSizes : public FrameToolWebp, public testing::WithParamInterface<Sized> {};

TEST_P(FrameToolWebpSizes, DecodeToTheRawFrames) {
    const Sized& c = GetParam();
    std::vector<std::string> args = c.size;
    args.insert(args.end(), c.range.begin(), c.range.end());
    const fs::path out = dir / "out.webp";
    std::vector<std::string> webp = args;
    webp.insert(webp.end(), {"--webp", out.string()});
    const Outcome written = run_tool(webp);
    ASSERT_EQ(written.status, 0) << written.err;
    args.push_back("--raw");
    const Outcome raw = run_tool(args);
    ASSERT_EQ(raw.status, 0) << raw.err;
    const std::size_t frame_bytes = c.width * c.height * 4;
    ASSERT_EQ(raw.out.size() % frame_bytes, 0u);
    const std::size_t count = raw.out.size() / frame_bytes;
    ASSERT_GT(count, 1u);

    const std::string bytes = read_file(out);
    const WebpLayout layout = demux_webp(bytes);
    EXPECT_EQ(layout.width, static_cast<int>(c.width));
    EXPECT_EQ(layout.height, static_cast<int>(c.height));
    const std::vector<WebpFrame> decoded = decode_webp(bytes);
    ASSERT_FALSE(decoded.empty());
    const auto fps = static_cast<std::uint32_t>(std::stoul(c.range.back()));
    EXPECT_EQ(decoded.back().end_ms, static_cast<int>(frame_offset_ms(count, fps)))
        << "the last frame lasts one frame's time";
    for (std::size_t k = 0; k < count; ++k) {
        const auto at = static_cast<int>(frame_offset_ms(k, fps));
        const auto shown = std::find_if(decoded.begin(), decoded.end(),
                                        [&](const WebpFrame& frame) { return frame.end_ms > at; });
        ASSERT_NE(shown, decoded.end()) << "nothing shown at " << at << " ms";
        EXPECT_EQ(raw.out.compare(k * frame_bytes, frame_bytes,
                                  reinterpret_cast<const char*>(shown->pixels.data()), frame_bytes),
                  0)
            << "frame " << k << ", shown at " << at << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FrameToolWebpSizes,
    testing::Values(
        Sized{"OddSize",
              {"--size", "225x135"},
              225,
              135,
              {"--from", "18000", "--to", "18500", "--fps", "12"}},
        // Equal neighbours join into longer frames here.
        Sized{"SmallOddSizeInTheWalkerRing",
              {"--size=45x27"},
              45,
              27,
              {"--from", "22000", "--to", "22600", "--fps", "10"}},
        Sized{"DefaultSize", {}, 1800, 1080, {"--from", "18000", "--to", "18200", "--fps", "10"}},
        Sized{"DefaultSizeWithTheEmblem",
              {},
              1800,
              1080,
              {"--from", "1000", "--to", "1200", "--fps", "10"}}),
    [](const auto& info) { return info.param.name; });

// One decoded frame equals the PNG file the tool writes for the same instant.
TEST_F(FrameToolWebp, AFrameEqualsThePngOfItsInstant) {
    const fs::path webp = dir / "out.webp", png = dir / "frame.png";
    ASSERT_EQ(run_tool({"--size", "450x270", "--from", "4000", "--to", "6000", "--fps", "1",
                        "--webp", webp.string()})
                  .status,
              0);
    ASSERT_EQ(run_tool({"--size", "450x270", "5000", png.string()}).status, 0);
    const std::vector<WebpFrame> decoded = decode_webp(read_file(webp));
    ASSERT_EQ(decoded.size(), 3u);
    const CanvasPtr picture = read_png(png.string());
    const auto want = canvas_pixels(*picture);
    EXPECT_TRUE(
        std::equal(want.begin(), want.end(), decoded[1].pixels.begin(), decoded[1].pixels.end()));
    std::vector<int> end_ms;
    for (const WebpFrame& frame : decoded) end_ms.push_back(frame.end_ms);
    EXPECT_EQ(end_ms, (std::vector<int>{1000, 2000, 3000}));
}

TEST_F(FrameToolWebp, ExistingFileIsKeptWithoutForce) {
    const fs::path out = dir / "out.webp";
    std::ofstream(out) << "keep";
    const std::vector<std::string> args{"--from", "0", "--to",   "1000",
                                        "--fps",  "1", "--webp", out.string()};
    const Outcome refused = run_tool(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tessaline-frame: " + out.string() +
                               " already exists; give --force to overwrite it\n");
    EXPECT_EQ(read_file(out), "keep");

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    ASSERT_EQ(run_tool(forced).status, 0);
    EXPECT_EQ(demux_webp(read_file(out)).durations, (std::vector<int>{1000, 1000}));
}

TEST_F(FrameToolWebp, UnwritablePathIsReportedAndLeavesNothing) {
    const fs::path out = dir / "missing" / "out.webp";
    const Outcome outcome =
        run_tool({"--from", "0", "--to", "100", "--fps", "30", "--webp", out.string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "tessaline-frame: cannot write " + out.string() + ": No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace
