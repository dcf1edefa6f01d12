#include "export/webp.h"

#include <algorithm>
#include <string>
#include <webp/encode.h>
#include <webp/mux.h>

#include "base/failure.h"

namespace {

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const noexcept { WebPAnimEncoderDelete(encoder); }
};
using EncoderPtr = std::unique_ptr<WebPAnimEncoder, EncoderDeleter>;

struct PictureFree {
    void operator()(WebPPicture* picture) const noexcept { WebPPictureFree(picture); }
};
struct DataClear {
    void operator()(WebPData* data) const noexcept { WebPDataClear(data); }
};

// Lossless keeps every pixel; on these flat colours it is also the smaller choice. The
// effort settings are the ones measured to make the preview quickly at about its best size.
constexpr float lossless_effort = 25.0f;
constexpr int method = 2;

} // namespace

struct Animation {
    std::int32_t width, height;
    EncoderPtr encoder;
    WebPConfig config;
};

void AnimationDeleter::operator()(Animation* animation) const noexcept {
    delete animation;
}

AnimationPtr start_animation(std::int32_t width, std::int32_t height) {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) throw Failure("libwebp is not the expected version");
    options.anim_params.loop_count = 0; // for ever
    AnimationPtr animation(new Animation{width, height, nullptr, {}});
    animation->encoder.reset(WebPAnimEncoderNew(width, height, &options));
    if (!animation->encoder) throw Failure("cannot start a WebP animation");
    if (!WebPConfigInit(&animation->config)) throw Failure("libwebp is not the expected version");
    animation->config.lossless = 1;
    animation->config.quality = lossless_effort;
    animation->config.method = method;
    if (!WebPValidateConfig(&animation->config)) throw Failure("invalid WebP settings");
    return animation;
}

void add_animation_frame(Animation& animation, const Canvas& canvas, std::int32_t timestamp_ms) {
    const auto pixels = canvas_pixels(canvas);
    if (canvas_width(canvas) != animation.width || canvas_height(canvas) != animation.height)
        throw Failure("a WebP frame of another size");
    // Opaque premultiplied words are already the straight ARGB words libwebp takes.
    if (!canvas_is_opaque(canvas)) throw Failure("a WebP frame with translucent pixels");
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) throw Failure("libwebp is not the expected version");
    picture.use_argb = 1;
    picture.width = animation.width;
    picture.height = animation.height;
    if (!WebPPictureAlloc(&picture)) throw std::bad_alloc();
    const std::unique_ptr<WebPPicture, PictureFree> owned(&picture);
    for (std::int32_t y = 0; y < animation.height; ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * animation.width,
                    animation.width, picture.argb + y * picture.argb_stride);
    if (!WebPAnimEncoderAdd(animation.encoder.get(), &picture, timestamp_ms, &animation.config))
        throw Failure(std::string("cannot encode a WebP frame: ") +
                      WebPAnimEncoderGetError(animation.encoder.get()));
}

std::vector<std::uint8_t> finish_animation(Animation& animation, std::int32_t end_ms) {
    WebPAnimEncoder* encoder = animation.encoder.get();
    WebPData data;
    WebPDataInit(&data);
    const std::unique_ptr<WebPData, DataClear> owned(&data);
    if (!WebPAnimEncoderAdd(encoder, nullptr, end_ms, nullptr) ||
        !WebPAnimEncoderAssemble(encoder, &data))
        throw Failure(std::string("cannot assemble the WebP animation: ") +
                      WebPAnimEncoderGetError(encoder));
    return {data.bytes, data.bytes + data.size};
}
