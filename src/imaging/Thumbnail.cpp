#include "imaging/DecodeSupport.h"
#include "imaging/DecoderRoute.h"
#include "imaging/ImageIO.h"
#include "imaging/JpegDecoder.h"

#include <cstring>

namespace imaging {

using namespace detail;

namespace {

QImage::Format QtFormat(PixelFormat format) {
    switch (format) {
    case PixelFormat::Bilevel:
        return QImage::Format_Mono;
    case PixelFormat::Gray8:
        return QImage::Format_Grayscale8;
    default:
        return QImage::Format_RGB888;
    }
}

// An opaque picture (alpha already merged) as a QImage of the same pixels.
QImage ToQImage(const Picture& picture) {
    QImage image(picture.width, picture.height, QtFormat(picture.format));
    if (image.isNull())
        return image;
    if (picture.format == PixelFormat::Bilevel)
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)}); // bit set = white
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + picture.Stride() * y,
                    picture.Stride());
    return image;
}

QImage FitBox(const QImage& image, int boxW, int boxH) {
    if (image.isNull() || (image.width() <= boxW && image.height() <= boxH))
        return image;
    const QImage source = image.format() == QImage::Format_Mono
                              ? image.convertToFormat(QImage::Format_Grayscale8)
                              : image;
    return source.scaled(boxW, boxH, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage DecodedThumbnail(Picture& picture, int boxW, int boxH) {
    RemoveAlphaChannel(picture);
    return FitBox(ToQImage(picture), boxW, boxH);
}

// JPEG: the header decides success exactly as LoadPicture does; the pixels
// come from a DCT-scaled decode.
LoadStatus JpegThumbnail(const QString& path, int boxW, int boxH, QImage& out) {
    std::vector<uint8_t> bytes;
    const LoadStatus read = ReadFileBytes(path, bytes);
    if (read != LoadStatus::Ok)
        return read;
    JpegHeader header;
    if (!ReadJpegHeader(bytes.data(), bytes.size(), header))
        return LoadStatus::Failed;
    if (!header.passthrough) {
        // Decoded exactly as the full load decodes it, so both fail alike.
        IOControl io;
        Picture picture;
        const LoadStatus status = DecodeJpegPixels(bytes.data(), bytes.size(), io, picture);
        if (status == LoadStatus::Ok)
            out = DecodedThumbnail(picture, boxW, boxH);
        return status;
    }
    out = DecodeJpegThumbnail(bytes.data(), bytes.size(), header, boxW, boxH);
    if (out.isNull()) {
        // The file goes into a PDF unchanged, so its load succeeds even though
        // its scan data cannot be shown here: a plain stand-in keeps the two in step.
        const double fit =
            std::min(1.0, std::min(double(boxW) / header.width, double(boxH) / header.height));
        out = QImage(std::max(1, int(header.width * fit)), std::max(1, int(header.height * fit)),
                     QImage::Format_RGB888);
        out.fill(Qt::lightGray);
    }
    out = FitBox(out, boxW, boxH);
    return LoadStatus::Ok;
}
} // namespace

QImage LoadThumbnail(const QString& path, int boxW, int boxH, LoadStatus* status) {
    LoadStatus result = LoadStatus::Failed;
    QImage image;
    Route route;
    boxW = std::max(boxW, 1);
    boxH = std::max(boxH, 1);
    if (!ChooseRoute(path, route)) {
        result = LoadStatus::OpenFailed;
    } else if (route == Route::Jpeg) {
        result = JpegThumbnail(path, boxW, boxH, image);
    } else {
        IOControl io;
        Picture picture;
        result = LoadAlongRoute(route, path, 0, RawOptions{}, io, picture);
        if (result == LoadStatus::Ok)
            image = DecodedThumbnail(picture, boxW, boxH);
    }
    if (result != LoadStatus::Ok)
        image = QImage();
    if (status)
        *status = result;
    return image;
}

} // namespace imaging
