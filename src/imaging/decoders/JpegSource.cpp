/*
 * Turns a JPEG file into a Picture by one of two routes. The header parse and the marker walk
 * judge the bytes first; when both agree, the picture keeps the file's own bytes in a shared
 * JpegSource and no pixels are decoded, otherwise DecodeJpegPixels fills it from the same buffer.
 */
#include "imaging/decoders/JpegSource.h"

#include "imaging/DecodeSupport.h"
#include "imaging/IccProfile.h"
#include "imaging/decoders/JpegDecoder.h"
#include "imaging/decoders/JpegMarkerWalk.h"
#include "imaging/decoders/RecordedResolution.h"

#include <utility>

namespace imaging::detail {

LoadStatus LoadJpegFile(const QString& path, IOControl& io, Picture& out) {
    out = Picture{};
    auto bytes = std::make_shared<FileBytes>();
    const LoadStatus read = ReadFileBytes(path, *bytes);
    if (read != LoadStatus::Ok)
        return read;
    JpegHeader header;
    size_t scanStart = 0;
    if (!ParseJpegHeader(bytes->data(), bytes->size(), header, scanStart) ||
        !SizeAcceptable(header.width, header.height))
        return LoadStatus::Failed;
    // The whole file's markers and tables decide; a file that fails them is
    // decoded, and the decoder judges it.
    const JpegWalk walk = WalkJpegMarkers(bytes->data(), bytes->size());
    // Returns before the fallback below, so a file past the scan limit never reaches the decoder.
    if (walk.tooManyScans)
        return LoadStatus::TooManyScans;
    const Resolution resolution = HeadResolution(bytes->data(), bytes->size());
    if (!header.passthrough || !PassesWalk(walk)) {
        const LoadStatus decoded = DecodeJpegPixels(bytes->data(), bytes->size(), io, out);
        // Set after the decode, which on success replaces the whole picture and would wipe values
        // stored earlier.
        out.dpiX = resolution.x;
        out.dpiY = resolution.y;
        return decoded;
    }
    io.Progress(100);
    if (io.Aborted())
        return LoadStatus::Failed;
    out.width = header.width;
    out.height = header.height;
    out.format = header.components == 1 ? PixelFormat::Gray8 : PixelFormat::RGB8;
    out.orientation = header.orientation;
    out.dpiX = resolution.x;
    out.dpiY = resolution.y;
    // Only the bytes before the scan data are handed over; this must run before `bytes` is moved
    // away below.
    out.icc = JpegIccProfile(bytes->data(), scanStart);
    auto source = std::make_shared<JpegSource>();
    source->bytes = std::move(bytes);
    source->components = header.components;
    source->adobeInverted = header.adobeInverted;
    out.jpeg = std::move(source);
    return LoadStatus::Ok;
}

} // namespace imaging::detail
