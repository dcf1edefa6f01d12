// tessaline-frame --webp: one animated WebP whose frames, read back with libwebp's demuxer
// and decoder, are the pictures of their instants, each shown for its own time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <webp/demux.h>

#include "tests/support/frame_tool.h"
#include "tests/support/png_reader.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/frame_export.h"

namespace {

namespace fs = std::filesystem;

// What the demuxer says of the file: its size, loop count, and each frame's duration.
struct Demuxed {
    int width = 0, height = 0, loops = -1;
    std::vector<int> durations;
};

Demuxed demux(const std::string& bytes) {
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    Demuxed out;
    WebPDemuxer* demuxer = WebPDemux(&data);
    if (!demuxer) return out;
    out.width = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
    out.height = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
    out.loops = static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_LOOP_COUNT));
    const auto count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
    WebPIterator frame;
    if (count > 0 && WebPDemuxGetFrame(demuxer, 1, &frame)) {
        do out.durations.push_back(frame.duration);
        while (WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    EXPECT_EQ(out.durations.size(), count);
    WebPDemuxDelete(demuxer);
    return out;
}

// Every frame the decoder composes, as canvas words (B, G, R, A bytes are 0xAARRGGBB
// words here), with the time it ends.
struct Decoded {
    std::vector<std::vector<std::uint32_t>> frames;
    std::vector<int> end_ms;
};

Decoded decode(const std::string& bytes) {
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    EXPECT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_BGRA;
    Decoded out;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return out;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int end_ms = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &end_ms)) break;
        const auto* words = reinterpret_cast<const std::uint32_t*>(pixels);
        out.frames.emplace_back(words, words + info.canvas_width * info.canvas_height);
        out.end_ms.push_back(end_ms);
    }
    WebPAnimDecoderDelete(decoder);
    return out;
}

std::vector<std::uint32_t> picture_at(std::uint64_t elapsed_ms) {
    FrameRenderer renderer = make_frame_renderer({450, 270, 4});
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

    const Demuxed demuxed = demux(bytes);
    EXPECT_EQ(demuxed.width, 450);
    EXPECT_EQ(demuxed.height, 270);
    EXPECT_EQ(demuxed.loops, 0) << "it loops for ever";
    EXPECT_EQ(demuxed.durations, want.durations);

    // Lossless: each frame is the picture of its instant exactly.
    const Decoded decoded = decode(bytes);
    ASSERT_EQ(decoded.frames.size(), want.shown.size());
    for (std::size_t i = 0; i < want.shown.size(); ++i)
        EXPECT_TRUE(decoded.frames[i] == picture_at(want.shown[i])) << "frame " << i;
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

// One decoded frame equals the PNG file the tool writes for the same instant.
TEST_F(FrameToolWebp, AFrameEqualsThePngOfItsInstant) {
    const fs::path webp = dir / "out.webp", png = dir / "frame.png";
    ASSERT_EQ(run_tool({"--size", "450x270", "--from", "4000", "--to", "6000", "--fps", "1",
                        "--webp", webp.string()})
                  .status,
              0);
    ASSERT_EQ(run_tool({"--size", "450x270", "5000", png.string()}).status, 0);
    const Decoded decoded = decode(read_file(webp));
    ASSERT_EQ(decoded.frames.size(), 3u);
    const CanvasPtr picture = read_png(png.string());
    const auto want = canvas_pixels(*picture);
    EXPECT_TRUE(
        std::equal(want.begin(), want.end(), decoded.frames[1].begin(), decoded.frames[1].end()));
    EXPECT_EQ(decoded.end_ms, (std::vector<int>{1000, 2000, 3000}));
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
    EXPECT_EQ(demux(read_file(out)).durations, (std::vector<int>{1000, 1000}));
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
