#include "export/png.h"

#include <array>
#include <libdeflate.h>
#include <memory>
#include <span>

#include "base/failure.h"
#include "export/whole_file.h"

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};
using CompressorPtr = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Measured on frames of every phase: unfiltered rows deflated by libdeflate at level 2 take
// about 15 ms a full frame, against about 37 ms for zlib's default level on the same rows and
// about 70 ms for Cairo's writer. Over the README's 751-frame sequence the files come to the
// same total size as Cairo's (the first phase's frames larger, the later ones smaller); the
// levels above 2 gain a few per cent of size for more time.
constexpr int compression_level = 2;

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, and the CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::span<const std::uint8_t> data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crc_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, static_cast<std::uint32_t>(
                     libdeflate_crc32(0, out.data() + crc_from, out.size() - crc_from)));
}

// Each row as PNG stores it: filter type 0 (none), then red, green, blue (and alpha) bytes.
void scanlines(std::span<const std::uint32_t> pixels, std::size_t width, std::size_t height,
               bool opaque, std::vector<std::uint8_t>& rows) {
    const std::size_t channels = opaque ? 3 : 4;
    rows.resize(height * (1 + width * channels));
    std::uint8_t* out = rows.data();
    for (std::size_t y = 0; y < height; ++y) {
        *out++ = 0;
        for (const std::uint32_t word : pixels.subspan(y * width, width)) {
            const std::uint32_t alpha = word >> 24;
            std::array<std::uint32_t, 3> rgb{word >> 16 & 0xFF, word >> 8 & 0xFF, word & 0xFF};
            if (!opaque) {
                // Back from premultiplied, rounded as Cairo's own writer rounds.
                for (std::uint32_t& c : rgb) c = alpha == 0 ? 0 : (c * 255 + alpha / 2) / alpha;
            }
            for (const std::uint32_t c : rgb) *out++ = static_cast<std::uint8_t>(c);
            if (!opaque) *out++ = static_cast<std::uint8_t>(alpha);
        }
    }
}

} // namespace

struct PngEncoder {
    CompressorPtr compressor;
    std::vector<std::uint8_t> rows, stream, png;
};

void PngEncoderDeleter::operator()(PngEncoder* encoder) const noexcept {
    delete encoder;
}

PngEncoderPtr create_png_encoder() {
    PngEncoderPtr encoder(new PngEncoder{});
    encoder->compressor.reset(libdeflate_alloc_compressor(compression_level));
    if (!encoder->compressor) throw std::bad_alloc();
    return encoder;
}

std::span<const std::uint8_t> encode_png(PngEncoder& encoder, const Canvas& canvas) {
    const auto pixels = canvas_pixels(canvas);
    const auto width = static_cast<std::size_t>(canvas_width(canvas));
    const auto height = static_cast<std::size_t>(canvas_height(canvas));
    const bool opaque = canvas_is_opaque(canvas);
    std::vector<std::uint8_t>& rows = encoder.rows;
    scanlines(pixels, width, height, opaque, rows);

    libdeflate_compressor* compressor = encoder.compressor.get();
    std::vector<std::uint8_t>& stream = encoder.stream;
    stream.resize(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const std::size_t stream_size = libdeflate_zlib_compress(compressor, rows.data(), rows.size(),
                                                             stream.data(), stream.size());
    if (stream_size == 0) throw Failure("cannot compress the picture");

    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    // 8 bits a channel, RGB (2) or RGBA (6), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});

    std::vector<std::uint8_t>& png = encoder.png;
    png.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", std::span(stream).first(stream_size));
    put_chunk(png, "IEND", {});
    return png;
}

void write_png(const Canvas& canvas, const std::string& path) {
    write_whole_file(path, encode_png(*create_png_encoder(), canvas));
}
