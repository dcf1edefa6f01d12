#pragma once
// Animated WebP files read back through libwebp's demuxer and animation decoder: what the
// file says of itself, and the frames a viewer shows. Only for tests that link
// libwebpdemux (the frame tool's).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <webp/demux.h>

// What the demuxer says of a file: its size, loop count, and each frame's duration.
struct WebpLayout {
    int width = 0, height = 0, loops = -1;
    std::vector<int> durations;
    friend bool operator==(const WebpLayout&, const WebpLayout&) = default;
};

inline WebpLayout demux_webp(const std::string& bytes) {
    const WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebpLayout out;
    const std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demuxer(WebPDemux(&data),
                                                                           &WebPDemuxDelete);
    if (!demuxer) return out;
    out.width = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH));
    out.height = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT));
    out.loops = static_cast<int>(WebPDemuxGetI(demuxer.get(), WEBP_FF_LOOP_COUNT));
    WebPIterator frame;
    if (WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) > 0 &&
        WebPDemuxGetFrame(demuxer.get(), 1, &frame)) {
        do out.durations.push_back(frame.duration);
        while (WebPDemuxNextFrame(&frame));
        WebPDemuxReleaseIterator(&frame);
    }
    return out;
}

// One frame as a viewer composes it: canvas words (B, G, R, A bytes are 0xAARRGGBB words
// on this machine), and the time it ends, counted from the first frame's start.
struct WebpFrame {
    std::vector<std::uint32_t> pixels;
    int end_ms = 0;
};

// The frames of an animation one after another, so that long ones need not be held whole.
class WebpFrames {
  public:
    // `bytes` must outlive this reader.
    explicit WebpFrames(const std::string& bytes)
        : data_{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()} {
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return;
        options.color_mode = MODE_BGRA;
        decoder_.reset(WebPAnimDecoderNew(&data_, &options));
        if (decoder_) WebPAnimDecoderGetInfo(decoder_.get(), &info_);
    }

    // False when the bytes are not an animation libwebp can decode.
    bool valid() const { return decoder_ != nullptr; }

    // The next frame; nothing after the last one, or when decoding fails.
    std::optional<WebpFrame> next() {
        if (!decoder_ || !WebPAnimDecoderHasMoreFrames(decoder_.get())) return std::nullopt;
        std::uint8_t* bytes = nullptr;
        WebpFrame frame;
        if (!WebPAnimDecoderGetNext(decoder_.get(), &bytes, &frame.end_ms)) return std::nullopt;
        const auto* words = reinterpret_cast<const std::uint32_t*>(bytes);
        frame.pixels.assign(words, words + static_cast<std::size_t>(info_.canvas_width) *
                                               info_.canvas_height);
        return frame;
    }

  private:
    struct DecoderDelete {
        void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
    };
    WebPData data_;
    WebPAnimInfo info_{};
    std::unique_ptr<WebPAnimDecoder, DecoderDelete> decoder_;
};

// Every frame of a short animation.
inline std::vector<WebpFrame> decode_webp(const std::string& bytes) {
    WebpFrames reader(bytes);
    std::vector<WebpFrame> frames;
    while (auto frame = reader.next()) frames.push_back(std::move(*frame));
    return frames;
}
