#include "imaging/decoders/Thumbnail.h"
#include "imaging/DecodeSupport.h"
#include "imaging/ExifThumbnail.h"
#include "imaging/Orientation.h"
#include "imaging/UprightImage.h"
#include "imaging/decoders/DecoderRoute.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/decoders/JpegDecoder.h"

#include <algorithm>
#include <cstdlib>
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

// The orientation a thumbnail is shown with: the picture's own unless
// pictures are shown as stored.
int ShownOrientation(int orientation) {
    return AutoOrient() ? ValidOrientation(orientation) : 1;
}

// The box a stored picture is fitted into before it is turned.
QSize StoredBox(int boxW, int boxH, int orientation) {
    return SwapsSides(orientation) ? QSize(boxH, boxW) : QSize(boxW, boxH);
}

QImage DecodedThumbnail(Picture& picture, int boxW, int boxH) {
    RemoveAlphaChannel(picture);
    const int orientation = ShownOrientation(picture.orientation);
    const QSize box = StoredBox(boxW, boxH, orientation);
    return TurnedUpright(FitBox(ToQImage(picture), box.width(), box.height()), orientation);
}

QSize FittedSize(int width, int height, int boxW, int boxH) {
    const double fit = std::min(1.0, std::min(double(boxW) / width, double(boxH) / height));
    return {std::max(1, int(width * fit)), std::max(1, int(height * fit))};
}

// The camera's own small copy, when it fills the box as the picture would
// and has the picture's shape (a copy with bars or cropped is passed over).
QImage ExifPixels(const std::vector<uint8_t>& bytes, const JpegHeader& header, int boxW, int boxH) {
    ByteRange range;
    JpegHeader small;
    if (!FindExifThumbnail(bytes.data(), bytes.size(), range) ||
        !ReadJpegHeader(bytes.data() + range.offset, range.length, small))
        return {};
    const QSize want = FittedSize(header.width, header.height, boxW, boxH);
    const QSize got = FittedSize(small.width, small.height, boxW, boxH);
    if (small.width < want.width() || small.height < want.height() ||
        std::abs(got.width() - want.width()) > 1 || std::abs(got.height() - want.height()) > 1)
        return {};
    return DecodeJpegThumbnail(bytes.data() + range.offset, range.length, small, boxW, boxH);
}

// The pixels of a JPEG that passes through: from its Exif thumbnail or a
// DCT-scaled decode. The Exif thumbnail is stored as the picture is, so both
// are turned by the picture's orientation.
QImage PassthroughPixels(const std::vector<uint8_t>& bytes, const JpegHeader& header, int shownW,
                         int shownH) {
    const int orientation = ShownOrientation(header.orientation);
    const QSize box = StoredBox(shownW, shownH, orientation);
    const int boxW = box.width(), boxH = box.height();
    QImage out = ExifPixels(bytes, header, boxW, boxH);
    if (out.isNull())
        out = DecodeJpegThumbnail(bytes.data(), bytes.size(), header, boxW, boxH);
    if (out.isNull()) {
        // The file goes into a PDF unchanged, so its load succeeds even though
        // its scan data cannot be shown here: a plain stand-in keeps the two in step.
        out = QImage(FittedSize(header.width, header.height, boxW, boxH), QImage::Format_RGB888);
        out.fill(Qt::lightGray);
    }
    return TurnedUpright(FitBox(out, boxW, boxH), orientation);
}

// JPEG: the header decides success exactly as LoadPicture does. A JPEG that
// passes through leaves its pixels to the caller, with its bytes and header.
ThumbnailCheck CheckJpeg(const QString& path, int boxW, int boxH, std::vector<uint8_t>& bytes,
                         JpegHeader& header) {
    ThumbnailCheck check;
    check.status = ReadFileBytes(path, bytes);
    if (check.status != LoadStatus::Ok)
        return check;
    if (!ReadJpegHeader(bytes.data(), bytes.size(), header)) {
        check.status = LoadStatus::Failed;
        return check;
    }
    if (!header.passthrough) {
        // Decoded exactly as the full load decodes it, so both fail alike.
        IOControl io;
        Picture picture;
        check.status = DecodeJpegPixels(bytes.data(), bytes.size(), io, picture);
        if (check.status == LoadStatus::Ok)
            check.image = DecodedThumbnail(picture, boxW, boxH);
        return check;
    }
    const bool swap = SwapsSides(ShownOrientation(header.orientation));
    check.size = FittedSize(swap ? header.height : header.width,
                            swap ? header.width : header.height, boxW, boxH);
    check.deferred = true;
    return check;
}

// The decision of CheckThumbnail; `bytes` and `header` are filled for a JPEG
// whose pixels it deferred.
ThumbnailCheck Check(const QString& path, int boxW, int boxH, std::vector<uint8_t>& bytes,
                     JpegHeader& header) {
    ThumbnailCheck check;
    ClearTooLargeSize(); // a refusal is read back from this thread by who asked
    Route route;
    if (!ChooseRoute(path, route)) {
        check.status = LoadStatus::OpenFailed;
    } else if (route == Route::Jpeg) {
        check = CheckJpeg(path, boxW, boxH, bytes, header);
    } else {
        IOControl io;
        Picture picture;
        check.status = LoadAlongRoute(route, path, 0, RawOptions{}, io, picture);
        if (check.status == LoadStatus::Ok)
            check.image = DecodedThumbnail(picture, boxW, boxH);
    }
    if (check.status != LoadStatus::Ok)
        check = ThumbnailCheck{check.status, QImage(), QSize(), false};
    else if (!check.deferred)
        check.size = check.image.size();
    return check;
}

} // namespace

ThumbnailCheck CheckThumbnail(const QString& path, int boxW, int boxH) {
    std::vector<uint8_t> bytes;
    JpegHeader header;
    return Check(path, std::max(boxW, 1), std::max(boxH, 1), bytes, header);
}

QImage DecodeThumbnailPixels(const QString& path, int boxW, int boxH) {
    std::vector<uint8_t> bytes;
    JpegHeader header;
    // Only the JPEG path runs here, as it is the one known to be safe on any
    // thread; a file that changed into anything else since its check gets no
    // picture.
    if (ReadFileBytes(path, bytes) != LoadStatus::Ok ||
        !ReadJpegHeader(bytes.data(), bytes.size(), header) || !header.passthrough)
        return {};
    return PassthroughPixels(bytes, header, std::max(boxW, 1), std::max(boxH, 1));
}

QImage LoadThumbnail(const QString& path, int boxW, int boxH, LoadStatus* status) {
    boxW = std::max(boxW, 1);
    boxH = std::max(boxH, 1);
    std::vector<uint8_t> bytes;
    JpegHeader header;
    ThumbnailCheck check = Check(path, boxW, boxH, bytes, header);
    if (check.deferred)
        check.image = PassthroughPixels(bytes, header, boxW, boxH);
    if (status)
        *status = check.status;
    return check.image;
}

} // namespace imaging
