#include "imaging/decoders/TiffDecoder.h"

#include "imaging/DecodeSupport.h"
#include "imaging/ImagingLog.h"
#include "imaging/PixelRows.h"
#include "imaging/decoders/TiffFile.h"
#include "imaging/decoders/TiffPages.h"
#include "imaging/decoders/TiffSamples.h"

#include <algorithm>
#include <tiffio.h>

namespace imaging::detail {

namespace {

// Upper bound on the RGBA work buffer for one band of rows.
constexpr size_t kMaxBandBytes = 64u << 20;

bool IsGrayPhotometric(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

// 1-bit gray strips read directly, so the page keeps 1 bit per pixel. A row
// libtiff reports an error on is damaged even when it is handed back (the
// fax codecs do so): the page fails rather than show made-up rows.
LoadStatus ReadBilevel(const TiffFile& file, int width, int height, bool minIsWhite, IOControl& io,
                       Picture& out) {
    TIFF* tif = file.get();
    if (!AllocatePicture(out, width, height, PixelFormat::Bilevel))
        return LoadStatus::Failed;
    if (static_cast<size_t>(TIFFScanlineSize(tif)) != out.Stride())
        return LoadStatus::Failed;
    const int errors = file.Errors();
    RowProgress progress(io, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.pixels.data() + out.Stride() * static_cast<size_t>(y);
        if (TIFFReadScanline(tif, row, static_cast<uint32_t>(y), 0) < 0 || file.Errors() != errors)
            return LoadStatus::Failed;
        if (minIsWhite)
            for (size_t i = 0; i < out.Stride(); ++i)
                row[i] = static_cast<uint8_t>(~row[i]);
        if (!progress.Done(y))
            return LoadStatus::Failed;
    }
    // Padding bits past the last pixel are left as read; they are never shown.
    progress.Finish();
    return LoadStatus::Ok;
}

PixelFormat RgbaTarget(bool gray, bool alpha) {
    if (gray)
        return alpha ? PixelFormat::GrayA8 : PixelFormat::Gray8;
    return alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
}

// Copies one band of libtiff's packed ABGR raster into our rows.
void StoreBand(const uint32_t* raster, int rows, int width, Picture& out, int firstRow) {
    const int channels = BytesPerRow(out.format, 1);
    for (int r = 0; r < rows; ++r) {
        uint8_t* dest = out.pixels.data() + out.Stride() * static_cast<size_t>(firstRow + r);
        const uint32_t* src = raster + static_cast<size_t>(r) * width;
        for (int x = 0; x < width; ++x, dest += channels) {
            const uint32_t p = src[x];
            if (channels <= 2) {
                dest[0] = static_cast<uint8_t>(TIFFGetR(p));
            } else {
                dest[0] = static_cast<uint8_t>(TIFFGetR(p));
                dest[1] = static_cast<uint8_t>(TIFFGetG(p));
                dest[2] = static_cast<uint8_t>(TIFFGetB(p));
            }
            if (channels == 2 || channels == 4)
                dest[channels - 1] = static_cast<uint8_t>(TIFFGetA(p));
        }
        // libtiff's RGBA reader premultiplies; the picture keeps straight alpha.
        if (HasAlpha(out.format))
            UnpremultiplyRow(out.pixels.data() + out.Stride() * static_cast<size_t>(firstRow + r),
                             width, channels);
    }
}

int BandRows(TIFF* tif, int width, int height) {
    uint32_t rows = 0;
    if (TIFFIsTiled(tif))
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    const size_t byWidth = std::max<size_t>(1, kMaxBandBytes / (static_cast<size_t>(width) * 4));
    const size_t band = std::clamp<size_t>(rows == 0 ? 1 : rows, 16, 1024);
    return static_cast<int>(std::min({band, byWidth, static_cast<size_t>(height)}));
}

// Everything else goes through libtiff's RGBA reader: palettes, CMYK,
// YCbCr, old-style JPEG, LogLuv, 16-bit samples, tiles.
LoadStatus ReadViaRgba(TIFF* tif, int width, int height, IOControl& io, Picture& out) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        qCDebug(lcImaging) << "TIFF layout not supported:" << message;
        return LoadStatus::Failed;
    }
    TIFFRGBAImage img;
    if (!TIFFRGBAImageBegin(&img, tif, 1, message))
        return LoadStatus::Failed;
    const bool gray = IsGrayPhotometric(img.photometric) && img.samplesperpixel - img.alpha <= 1;
    const bool alpha = img.alpha != 0;
    LoadStatus status = LoadStatus::Ok;
    std::vector<uint32_t> raster;
    if (!AllocatePicture(out, width, height, RgbaTarget(gray, alpha))) {
        status = LoadStatus::Failed;
    } else {
        // Rows as stored, whatever the page's orientation: the picture is
        // turned upright by its Orientation tag afterwards, as every decoder's.
        img.req_orientation = img.orientation;
        const int band = BandRows(tif, width, height);
        raster.resize(static_cast<size_t>(width) * band);
        RowProgress progress(io, height);
        for (int y = 0; y < height && status == LoadStatus::Ok; y += band) {
            const int rows = std::min(band, height - y);
            img.row_offset = y;
            img.col_offset = 0;
            if (!TIFFRGBAImageGet(&img, raster.data(), static_cast<uint32_t>(width),
                                  static_cast<uint32_t>(rows))) {
                status = LoadStatus::Failed;
                break;
            }
            StoreBand(raster.data(), rows, width, out, y);
            if (!progress.Done(y + rows - 1))
                status = LoadStatus::Failed;
        }
        if (status == LoadStatus::Ok)
            progress.Finish();
    }
    TIFFRGBAImageEnd(&img);
    return status;
}

// How a page's fourth sample is to be read, as libtiff's RGBA reader reads it.
enum class Alpha { None, Associated, Unassociated };

// RGB and RGBA pages of 8- or 16-bit samples in strips, in one plane and
// stored top row first: what scanners and editors write most. They are read
// row by row straight from libtiff's decoder, with no raster in between.
bool DirectLayout(TIFF* tif, uint16_t bits, uint16_t samples, uint16_t photometric, Alpha& alpha) {
    if (TIFFIsTiled(tif) || photometric != PHOTOMETRIC_RGB || (bits != 8 && bits != 16) ||
        TiffField16(tif, TIFFTAG_PLANARCONFIG) != PLANARCONFIG_CONTIG ||
        TiffField16(tif, TIFFTAG_SAMPLEFORMAT) != SAMPLEFORMAT_UINT ||
        TiffField16(tif, TIFFTAG_ORIENTATION) != ORIENTATION_TOPLEFT)
        return false;
    switch (TiffField16(tif, TIFFTAG_COMPRESSION)) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
        break;
    default:
        return false; // codecs whose row-by-row reading is less plain stay with the RGBA reader
    }
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    if (samples == 3 && extraCount == 0) {
        alpha = Alpha::None;
        return true;
    }
    if (samples != 4 || extraCount != 1 || !extra)
        return false;
    switch (extra[0]) {
    case EXTRASAMPLE_UNASSALPHA:
        alpha = Alpha::Unassociated;
        return true;
    case EXTRASAMPLE_ASSOCALPHA:
    case EXTRASAMPLE_UNSPECIFIED: // taken as premultiplied, as libtiff does
        alpha = Alpha::Associated;
        return true;
    default:
        return false;
    }
}

// The RGBA reader premultiplies straight alpha, rounded ((v * a + 127) / 255),
// and UnpremultiplyRow takes it out again; both roundings, so that each pixel
// is exactly what that path gives.
void RoundTripStraightAlpha(uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 4) {
        const int a = row[3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int premultiplied = (row[c] * a + 127) / 255;
            row[c] =
                a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (premultiplied * 255 + a / 2) / a));
        }
    }
}

// libtiff undoes horizontal differencing one sample at a time; with it
// switched off before the first row is read, the rows come out still
// differenced (in the machine's byte order) and are summed here a pixel at a
// time. False when libtiff does the summing itself.
bool TakeOverHorizontalPredictor(TIFF* tif) {
    const uint16_t compression = TiffField16(tif, TIFFTAG_COMPRESSION);
    if (compression != COMPRESSION_LZW && compression != COMPRESSION_ADOBE_DEFLATE &&
        compression != COMPRESSION_DEFLATE)
        return false; // the codecs that have the tag at all
    uint16_t predictor = 0;
    return TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor) && predictor == PREDICTOR_HORIZONTAL &&
           TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE) == 1;
}

LoadStatus ReadDirect(TIFF* tif, int width, int height, uint16_t bits, Alpha alpha, IOControl& io,
                      Picture& out) {
    if (!ReservePicture(out, width, height,
                        alpha == Alpha::None ? PixelFormat::RGB8 : PixelFormat::RGBA8))
        return LoadStatus::Failed;
    const size_t samples = out.Stride();
    const size_t scanlineBytes = samples * (bits / 8);
    if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != scanlineBytes)
        return LoadStatus::Failed;
    // 16-bit elements, so that 16-bit samples are read as what they are.
    std::vector<uint16_t> scanline((scanlineBytes + 1) / 2);
    std::vector<uint8_t> reduced(bits == 16 ? samples : 0);
    const size_t pixelSamples = alpha == Alpha::None ? 3 : 4;
    const bool accumulate = TakeOverHorizontalPredictor(tif);
    RowProgress progress(io, height);
    for (int y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, scanline.data(), static_cast<uint32_t>(y), 0) < 0)
            return LoadStatus::Failed;
        uint8_t* row = reinterpret_cast<uint8_t*>(scanline.data());
        if (accumulate && bits == 16)
            AccumulateRow16(scanline.data(), static_cast<size_t>(width), pixelSamples);
        else if (accumulate)
            AccumulateRow8(row, static_cast<size_t>(width), pixelSamples);
        if (bits == 16) {
            ScaleNative16(scanline.data(), reduced.data(), samples);
            row = reduced.data();
        }
        if (alpha != Alpha::None && !AllOpaque(row, static_cast<size_t>(width))) {
            if (alpha == Alpha::Associated)
                UnpremultiplyRow(row, width, 4);
            else
                RoundTripStraightAlpha(row, width);
        }
        AppendRow(out, row);
        if (!progress.Done(y))
            return LoadStatus::Failed;
    }
    progress.Finish();
    return LoadStatus::Ok;
}

LoadStatus Decode(const QString& path, int page, bool direct, IOControl& io, Picture& out) {
    out = Picture{};
    TiffFile file(path);
    if (!file.Opened())
        return LoadStatus::OpenFailed;
    TIFF* tif = file.get();
    if (!file.SetPage(page))
        return LoadStatus::Failed;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (!SizeAcceptable(width, height))
        return LoadStatus::Failed;
    const uint16_t bits = TiffField16(tif, TIFFTAG_BITSPERSAMPLE);
    const uint16_t samples = TiffField16(tif, TIFFTAG_SAMPLESPERPIXEL);
    uint16_t photometric = 0;
    const bool hasPhotometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    LoadStatus status;
    Alpha alpha = Alpha::None;
    if (bits == 1 && samples == 1 && hasPhotometric && IsGrayPhotometric(photometric) &&
        !TIFFIsTiled(tif)) {
        status = ReadBilevel(file, w, h, photometric == PHOTOMETRIC_MINISWHITE, io, out);
    } else if (direct && hasPhotometric && DirectLayout(tif, bits, samples, photometric, alpha)) {
        status = ReadDirect(tif, w, h, bits, alpha, io, out);
    } else if (TiffNeedsSampleScaling(tif)) {
        status = ReadScaledTiffSamples(tif, w, h, io, out);
    } else {
        status = ReadViaRgba(tif, w, h, io, out);
        if (status == LoadStatus::Ok && bits == 1)
            ReduceToBilevelIfPossible(out);
    }
    if (status != LoadStatus::Ok)
        out = Picture{};
    else
        KeepTiffOrientationAndProfile(tif, out);
    return status;
}

} // namespace

bool TiffPageReadDirectly(const QString& path, int page) {
    TiffFile file(path);
    TIFF* tif = file.get();
    if (!file.SetPage(page))
        return false;
    uint16_t photometric = 0;
    Alpha alpha = Alpha::None;
    return TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0 &&
           DirectLayout(tif, TiffField16(tif, TIFFTAG_BITSPERSAMPLE),
                        TiffField16(tif, TIFFTAG_SAMPLESPERPIXEL), photometric, alpha);
}

int CountTiffPages(const QString& path) {
    // A file whose first page cannot be read counts as no TIFF at all.
    TiffFile file(path, true);
    if (!file.get())
        return 0;
    return static_cast<int>(TiffPageOffsets(path)->size());
}

LoadStatus DecodeTiff(const QString& path, int page, IOControl& io, Picture& out) {
    return Decode(path, page, true, io, out);
}

LoadStatus DecodeTiffWithRgbaReader(const QString& path, int page, IOControl& io, Picture& out) {
    return Decode(path, page, false, io, out);
}

} // namespace imaging::detail
