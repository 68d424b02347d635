#include "imaging/Picture.h"

#include <cstring>

namespace imaging {

int BytesPerRow(PixelFormat format, int width) {
    switch (format) {
    case PixelFormat::Bilevel:
        return (width + 7) / 8;
    case PixelFormat::Gray8:
        return width;
    case PixelFormat::GrayA8:
        return width * 2;
    case PixelFormat::RGB8:
        return width * 3;
    case PixelFormat::RGBA8:
        return width * 4;
    }
    return 0;
}

bool HasAlpha(PixelFormat format) {
    return format == PixelFormat::GrayA8 || format == PixelFormat::RGBA8;
}

PixelFormat FormatForChannels(int channels) {
    switch (channels) {
    case 1:
        return PixelFormat::Gray8;
    case 2:
        return PixelFormat::GrayA8;
    case 3:
        return PixelFormat::RGB8;
    default:
        return PixelFormat::RGBA8;
    }
}

namespace {

uint8_t OverWhite(uint8_t value, uint8_t alpha) {
    return static_cast<uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

} // namespace

// One RGBA pixel to RGB in place (`dest` never runs ahead of `src`). An opaque
// pixel is copied as one word whose fourth byte the next pixel overwrites:
// pictures are mostly opaque, and this is the common path.
inline void MergeRgbaPixel(const uint8_t* src, uint8_t* dest) {
    const uint8_t alpha = src[3];
    if (alpha == 255) {
        uint32_t word;
        std::memcpy(&word, src, 4);
        std::memcpy(dest, &word, 4);
        return;
    }
    for (int c = 0; c < 3; ++c)
        dest[c] = OverWhite(src[c], alpha);
}

void RemoveAlphaChannel(Picture& picture) {
    if (!HasAlpha(picture.format) || !picture.HasPixels())
        return;
    const int inChannels = picture.format == PixelFormat::RGBA8 ? 4 : 2;
    const int outChannels = inChannels - 1;
    const size_t count = static_cast<size_t>(picture.width) * picture.height;
    // Rows have no padding for these formats, so the pixels compact in place.
    uint8_t* data = picture.pixels.data();
    if (inChannels == 4) {
        // The word copy of the last pixel writes one byte past the RGB data,
        // into its own alpha byte.
        for (size_t i = 0; i < count; ++i)
            MergeRgbaPixel(data + i * 4, data + i * 3);
    } else {
        for (size_t i = 0; i < count; ++i)
            data[i] = OverWhite(data[2 * i], data[2 * i + 1]);
    }
    // The spare capacity goes with the picture; a copy to shrink it would
    // cost more than it saves for the one picture held at a time.
    picture.pixels.resize(count * outChannels);
    picture.format = outChannels == 3 ? PixelFormat::RGB8 : PixelFormat::Gray8;
}

} // namespace imaging
