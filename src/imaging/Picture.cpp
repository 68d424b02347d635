#include "imaging/Picture.h"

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

} // namespace imaging
