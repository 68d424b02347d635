/*
 * Tells whether a name is readable, what kind of file it is and how many frames it holds, and
 * loads one of them. DetectFormat, CountFrames and LoadPicture all start from ChooseRoute, so they
 * agree on the decoder. LoadPicture and DecodeJpegSource clear an out-of-memory note before
 * decoding and take it again after, so a plain failure with a note becomes OutOfMemory. A loaded
 * JPEG may hold its source bytes instead of pixels, which DecodeJpegSource decodes later.
 */
#include "imaging/decoders/ImageIO.h"

#include "imaging/DecodeSupport.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/DecoderRoute.h"
#include "imaging/decoders/FormatSniffer.h"
#include "imaging/decoders/GifDecoder.h"
#include "imaging/decoders/JpegDecoder.h"
#include "imaging/decoders/JpegSource.h"
#include "imaging/decoders/RawPlugin.h"
#include "imaging/decoders/TiffDecoder.h"

#include "util/Platform.h"

#include <cstring>

namespace imaging {

using namespace detail;

// Judged by name alone, without opening the file: "A.JPG" becomes ".jpg" and is accepted, and a
// name without an extension is refused.
bool HasImageReader(const QString& fileName) {
    const QString ext = ExtensionOf(fileName);
    if (ext.isEmpty())
        return false;
    return BuiltInExtensions().contains(ext) || IsRawExtension(ext);
}

QStringList ReadableExtensions() {
    return BuiltInExtensions() + RawExtensions();
}

FileKind DetectFormat(const QString& path) {
    Route route;
    if (!ChooseRoute(path, route))
        return FileKind::Other;
    switch (route) {
    case Route::Tiff:
        return FileKind::Tiff;
    case Route::Gif:
        return FileKind::Gif;
    case Route::CameraRaw:
        return FileKind::CameraRaw;
    default:
        return FileKind::Other;
    }
}

int CountFrames(const QString& path) {
    Route route;
    if (!ChooseRoute(path, route))
        return 0;
    switch (route) {
    case Route::Tiff:
        return CountTiffPages(path);
    case Route::Gif: {
        std::vector<uint8_t> bytes;
        // Reads the whole file into memory; a failed read counts as no frames.
        return ReadFileBytes(path, bytes) == LoadStatus::Ok ? CountGifFrames(bytes) : 0;
    }
    default:
        // Other formats hold one picture; an empty file holds none.
        return platform::RegularFileSize(path) > 0 ? 1 : 0;
    }
}

TooLargeSize LastTooLargeSize() {
    return RefusedForSize();
}

QString TooLargeReason() {
    const TooLargeSize size = LastTooLargeSize();
    // Picture dimensions take precedence over file size; with neither recorded the reason is
    // empty.
    if (size.width > 0 && size.height > 0)
        return QStringLiteral("too large: %1 x %2 pixels, more than the %3 million a picture may "
                              "have")
            .arg(size.width)
            .arg(size.height)
            .arg(kMaxPixels / 1000000);
    if (size.fileBytes > 0)
        return QStringLiteral("too large: the file has %1 bytes, more than a picture may take")
            .arg(size.fileBytes);
    return QString();
}

LoadStatus LoadPicture(const QString& path, int index, const RawOptions& raw, IOControl& io,
                       Picture& out) {
    out = Picture{};
    ClearTooLargeSize();
    Route route;
    if (!ChooseRoute(path, route))
        return LoadStatus::OpenFailed;
    // Called to discard a note left by earlier work, which would otherwise turn a plain failure
    // here into OutOfMemory.
    TakeOutOfMemory();
    LoadStatus status = LoadStatus::Failed;
    try {
        status = LoadAlongRoute(route, path, index, raw, io, out);
        // Decoded pixels are turned upright here, once for every decoder; a
        // JPEG source keeps its orientation for the writer's placement.
        if (status == LoadStatus::Ok && !AutoOrient())
            out.orientation = 1;
        else if (status == LoadStatus::Ok && out.HasPixels() && !TurnPixelsUpright(out))
            status = LoadStatus::Failed;
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
    }
    // The note is taken whatever the status is, but changes only Failed; a more exact status from
    // the decoder stands.
    if (TakeOutOfMemory() && status == LoadStatus::Failed)
        status = LoadStatus::OutOfMemory;
    if (status != LoadStatus::Ok)
        out = Picture{};
    return status;
}

// Leaves picture untouched on failure, as the work happens in decoded until the final move. A
// picture with pixels returns at once, whatever scaleDenom says.
LoadStatus DecodeJpegSource(Picture& picture, IOControl& io, int scaleDenom) {
    if (picture.HasPixels())
        return LoadStatus::Ok;
    TakeOutOfMemory();
    Picture decoded;
    LoadStatus status = LoadStatus::Failed;
    try {
        if (picture.jpeg && picture.jpeg->bytes)
            status = DecodeJpegPixels(picture.jpeg->bytes->data(), picture.jpeg->bytes->size(), io,
                                      decoded, scaleDenom);
    } catch (const std::bad_alloc&) {
        NoteOutOfMemory();
    }
    if (TakeOutOfMemory() && status == LoadStatus::Failed)
        status = LoadStatus::OutOfMemory;
    if (status != LoadStatus::Ok)
        return status;
    // Turned as the load decided. The source stays attached when the pixels
    // are as stored: a writer may still embed it unchanged.
    decoded.orientation = picture.orientation;
    decoded.dpiX = picture.dpiX;
    decoded.dpiY = picture.dpiY;
    if (decoded.orientation != 1 && !TurnPixelsUpright(decoded))
        return LoadStatus::Failed;
    // Turned or scaled-down pixels no longer match the stored JPEG, so the source is dropped then.
    if (picture.orientation == 1 && scaleDenom == 1)
        decoded.jpeg = picture.jpeg;
    picture = std::move(decoded);
    return LoadStatus::Ok;
}

} // namespace imaging
