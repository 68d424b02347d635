// JPEG thumbnails through libjpeg-turbo's scaled decode. Kept apart from the
// decoder so that a program that converts but shows no thumbnails does not
// link the GUI imaging library (QImage) and its dependencies.

#include "imaging/DecodeSupport.h"
#include "imaging/decoders/JpegDecoder.h"

#include <algorithm>
#include <turbojpeg.h>

namespace imaging::detail {

namespace {

// Picks the smallest scale whose result still covers the picture as fitted into the box. For 1600
// x 1200 in a 300 x 300 box, fit is 0.1875 and 300 x 225 is needed: 1/4 gives 400 x 300 and wins,
// while 1/8 gives 200 x 150 and is too small.
tjscalingfactor ChooseScale(int width, int height, int boxW, int boxH) {
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    // The size the picture will be shown at once fitted into the box.
    const double fit = std::min(1.0, std::min(double(boxW) / width, double(boxH) / height));
    const int needW = std::max(1, static_cast<int>(width * fit));
    const int needH = std::max(1, static_cast<int>(height * fit));
    // Starting at full size with a strict comparison keeps enlarging factors out and leaves 1/1
    // when no reduction covers.
    tjscalingfactor best{1, 1};
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor f = factors[i];
        const bool covers = TJSCALED(width, f) >= needW && TJSCALED(height, f) >= needH;
        if (covers && TJSCALED(width, f) < TJSCALED(width, best))
            best = f;
    }
    return best;
}

// Frees the decompressor on every return path of the thumbnail decode.
struct TjHandle {
    tjhandle handle = tjInitDecompress();
    ~TjHandle() {
        if (handle)
            tjDestroy(handle);
    }
};

} // namespace

QImage DecodeJpegThumbnail(const uint8_t* data, size_t size, const JpegHeader& header, int boxW,
                           int boxH) {
    TjHandle tj;
    if (!tj.handle)
        return {};
    int width = 0, height = 0, subsamp = 0, colorspace = 0;
    auto* src = const_cast<unsigned char*>(data);
    const auto length = static_cast<unsigned long>(size);
    if (tjDecompressHeader3(tj.handle, src, length, &width, &height, &subsamp, &colorspace) != 0)
        return {};
    if (!SizeAcceptable(width, height))
        return {};
    const tjscalingfactor f = ChooseScale(width, height, boxW, boxH);
    const int w = TJSCALED(width, f);
    const int h = TJSCALED(height, f);
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    std::vector<uint8_t> buffer(static_cast<size_t>(w) * h * (cmyk ? 4 : 3));
    const int format = cmyk ? TJPF_CMYK : TJPF_RGB;
    // A warning also returns nonzero, but the pixels decoded so far are kept; only a harder error
    // gives a null image.
    if (tjDecompress2(tj.handle, src, length, buffer.data(), w, 0, h, format, 0) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING)
        return {};
    QImage image(w, h, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    // Copied row by row because QImage pads each line to a multiple of four bytes and the buffer
    // does not: at w = 101 an RGB row takes 303 bytes here and 304 there.
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = buffer.data() + static_cast<size_t>(y) * w * (cmyk ? 4 : 3);
        if (cmyk) {
            CmykToRgb(row, image.scanLine(y), w, header.adobeInverted);
        } else {
            std::copy(row, row + static_cast<size_t>(w) * 3, image.scanLine(y));
        }
    }
    return image;
}

} // namespace imaging::detail
