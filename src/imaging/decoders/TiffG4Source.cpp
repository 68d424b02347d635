#include "imaging/decoders/TiffG4Source.h"

#include "imaging/DecodeSupport.h"
#include "imaging/Orientation.h"
#include "imaging/decoders/TiffFile.h"

#include <memory>
#include <new>

namespace imaging {

namespace {

bool OneG4Strip(TIFF* tif) {
    uint16_t photometric = 0;
    uint32_t options = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_GROUP4OPTIONS, &options);
    return detail::TiffField16(tif, TIFFTAG_COMPRESSION) == COMPRESSION_CCITTFAX4 &&
           !TIFFIsTiled(tif) && TIFFNumberOfStrips(tif) == 1 &&
           detail::TiffField16(tif, TIFFTAG_BITSPERSAMPLE) == 1 &&
           detail::TiffField16(tif, TIFFTAG_SAMPLESPERPIXEL) == 1 &&
           TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) &&
           (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
           (options & GROUP4OPT_UNCOMPRESSED) == 0;
}

// Every row decoded into one row's buffer, as the decoder would read them;
// any message of libtiff's on the way (a bad code, a row too short or too
// long, data that ends early) leaves the page to the decoder.
bool DecodesCleanly(const detail::TiffFile& file, int width, int height, IOControl& io) {
    TIFF* tif = file.get();
    const size_t rowBytes = static_cast<size_t>(width + 7) / 8;
    if (static_cast<size_t>(TIFFScanlineSize64(tif)) != rowBytes)
        return false;
    std::vector<uint8_t> row(rowBytes);
    const int errors = file.Errors(), warnings = file.Warnings();
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0 ||
            file.Errors() != errors || file.Warnings() != warnings)
            return false;
        if ((y & 255) == 0 && io.Aborted())
            return false;
    }
    return true;
}

bool ReadStrip(TIFF* tif, std::vector<uint8_t>& strip) {
    uint64_t* sizes = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes) || !sizes || sizes[0] == 0 ||
        !detail::FileSizeAcceptable(static_cast<long long>(sizes[0])))
        return false;
    const auto size = static_cast<tmsize_t>(sizes[0]);
    strip.resize(static_cast<size_t>(size));
    if (TIFFReadRawStrip(tif, 0, strip.data(), size) != size)
        return false;
    if (detail::TiffField16(tif, TIFFTAG_FILLORDER) == FILLORDER_LSB2MSB)
        TIFFReverseBits(strip.data(), size);
    return true;
}

} // namespace

bool LoadTiffG4Source(const QString& path, int page, IOControl& io, Picture& out) {
    detail::TiffFile file(path);
    TIFF* tif = file.get();
    if (!file.SetPage(page) || !OneG4Strip(tif))
        return false;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (!detail::SizeAcceptable(width, height))
        return false;
    auto source = std::make_shared<TiffG4Source>();
    try {
        // libtiff decodes from the file, so the strip is read before and
        // after: a file changed in between cannot slip in unchecked.
        std::vector<uint8_t> after;
        if (!ReadStrip(tif, source->strip) ||
            !DecodesCleanly(file, static_cast<int>(width), static_cast<int>(height), io) ||
            !ReadStrip(tif, after) || after != source->strip)
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    source->path = path;
    source->page = page;
    source->blackIs1 = detail::TiffField16(tif, TIFFTAG_PHOTOMETRIC) == PHOTOMETRIC_MINISBLACK;
    out = Picture{};
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.format = PixelFormat::Bilevel;
    detail::KeepTiffOrientationAndProfile(tif, out);
    // Turned on the page, as a JPEG that goes in unchanged is.
    if (!AutoOrient())
        out.orientation = 1;
    out.g4 = std::move(source);
    io.Progress(100);
    return !io.Aborted();
}

} // namespace imaging
