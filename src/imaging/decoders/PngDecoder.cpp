#include "imaging/decoders/PngDecoder.h"

#include "imaging/BigEndian.h"
#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/Orientation.h"
#include "imaging/PngChunks.h"
#include "imaging/decoders/PngInflate.h"

#include <algorithm>
#include <cstring>
#include <png.h>

namespace imaging::detail {

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep dest, size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->size - reader->pos)
        png_error(png, "unexpected end of file");
    std::memcpy(dest, reader->data + reader->pos, length);
    reader->pos += length;
}

void IgnoreWarning(png_structp, png_const_charp) {}

void StopOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Sets the transformations and returns the pixel format the rows will have.
PixelFormat PrepareTransforms(png_structp png, png_infop info) {
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_GRAY && depth == 1 && !transparency)
        return PixelFormat::Bilevel; // already 1 bit, 1 = white
    png_set_expand(png);
    png_set_scale_16(png);
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return transparency ? PixelFormat::GrayA8 : PixelFormat::Gray8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return PixelFormat::GrayA8;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return PixelFormat::RGBA8;
    default: // RGB and palette
        return transparency ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    }
}

// 0 success, 1 failure, 2 aborted. Objects that outlive a longjmp are the caller's.
int RunDecode(png_structp png, png_infop info, MemoryReader& reader, IOControl& io, Picture& out) {
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!SizeAcceptable(width, height))
        return 1;
    const PixelFormat format = PrepareTransforms(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (!AllocatePicture(out, static_cast<int>(width), static_cast<int>(height), format))
        return 1;
    if (png_get_rowbytes(png, info) != out.Stride())
        return 1;
    RowProgress progress(io, static_cast<int>(height) * passes);
    int done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, out.pixels.data() + out.Stride() * y, nullptr);
            if (!progress.Done(done++))
                return 2;
        }
    }
    progress.Finish();
    return 0;
}

// Damage after the last row (a broken trailing chunk) does not spoil pixels
// that were read completely.
void FinishQuietly(png_structp png) {
    if (setjmp(png_jmpbuf(png)))
        return;
    png_read_end(png, nullptr);
}

// libpng allocates and clears a buffer of a text or other ancillary chunk's
// declared size before reading it, so one damaged length can cost gigabytes.
// A chunk before the image data that runs past the end of the file can only
// fail to read; such a file is refused before libpng sees it.
bool ChunksBeforeImageDataFit(std::span<const uint8_t> bytes) {
    PngChunks chunks(bytes);
    PngChunk chunk;
    while (chunks.Next(chunk)) {
        if (chunk.Is("IDAT") || chunk.Is("IEND"))
            return true;
        if (!chunk.whole)
            return false;
    }
    return true;
}

// Deflate cannot pack more than 1032 bytes into one: image data shorter than
// its rows need at that rate is a header that lies about the size, and is
// refused before anything is allocated for that size.
bool ImageDataCanHoldPicture(std::span<const uint8_t> bytes) {
    if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return true; // left to the decoders to refuse
    const uint64_t width = BigEndian32(bytes.data() + 16), height = BigEndian32(bytes.data() + 20);
    const int depth = bytes[24], colorType = bytes[25];
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const uint64_t rowBytes = (width * channels * depth + 7) / 8;
    const uint64_t raw = height * (rowBytes + 1);
    uint64_t data = 0;
    PngChunks chunks(bytes);
    PngChunk chunk;
    while (chunks.Next(chunk) && !chunk.Is("IEND"))
        if (chunk.Is("IDAT"))
            data += chunk.DataWithin(bytes.size());
    return data * 1032 + 64 >= raw;
}

} // namespace

LoadStatus DecodePng(std::span<const uint8_t> bytes, IOControl& io, Picture& out) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0 || !ImageDataCanHoldPicture(bytes))
        return LoadStatus::Failed;
    LoadStatus status = LoadStatus::Failed;
    switch (DecodePngWholeBuffer(bytes, io, out)) {
    case FastPng::Decoded:
        status = LoadStatus::Ok;
        break;
    case FastPng::Aborted:
        return LoadStatus::Failed;
    case FastPng::NotHandled:
        status = DecodePngWithLibpng(bytes, io, out);
        break;
    }
    // Both readers give the pixels as stored; the profile says what they mean.
    if (status == LoadStatus::Ok) {
        out.icc = PngIccProfile(bytes);
        out.orientation = PngExifOrientation(bytes.data(), bytes.size());
    }
    return status;
}

LoadStatus DecodePngWithLibpng(std::span<const uint8_t> bytes, IOControl& io, Picture& out) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0 ||
        !ChunksBeforeImageDataFit(bytes) || !ImageDataCanHoldPicture(bytes))
        return LoadStatus::Failed;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!png)
        return LoadStatus::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return LoadStatus::Failed;
    }
    MemoryReader reader{bytes.data(), bytes.size(), 0};
    Picture decoded;
    const int result = RunDecode(png, info, reader, io, decoded);
    if (result == 0)
        FinishQuietly(png);
    png_destroy_read_struct(&png, &info, nullptr);
    if (result != 0)
        return LoadStatus::Failed;
    out = std::move(decoded);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
