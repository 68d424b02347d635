/*
 * Decodes TIFF pages sample by sample and scales them to 8-bit gray or RGB, with alpha where the
 * page has it. ReadLayout turns the tags into a Layout, or refuses the page, and both public
 * functions start from it. RowSource then hides whether the page is in strips or tiles and hands
 * out one row of one plane at a time. Each row is gathered into interleaved 8-bit samples,
 * converted to the target colours and appended to the picture, from top to bottom.
 */
#include "imaging/decoders/TiffSamples.h"

#include "imaging/DecodeSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace imaging::detail {

namespace {

uint16_t Field16(TIFF* tif, ttag_t tag) {
    uint16_t value = 0;
    TIFFGetFieldDefaulted(tif, tag, &value);
    return value;
}

// How the samples of one pixel are laid out and what they mean.
struct Layout {
    int bits = 0;
    bool floating = false;
    int colorSamples = 0; // 1 gray, 3 RGB, 4 CMYK
    int samples = 0;      // all samples of a pixel, extras included
    bool alpha = false;   // the first extra sample is alpha
    bool premultiplied = false;
    bool minIsWhite = false;
    bool cmyk = false;
    bool planar = false;
};

// Fills the layout from the current page's tags; false for any page whose samples the code below
// could not interpret. The layout may be partly filled by then, so it must not be used after a
// false.
bool ReadLayout(TIFF* tif, Layout& layout) {
    uint16_t photometric = 0;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    layout.bits = Field16(tif, TIFFTAG_BITSPERSAMPLE);
    layout.samples = Field16(tif, TIFFTAG_SAMPLESPERPIXEL);
    const uint16_t format = Field16(tif, TIFFTAG_SAMPLEFORMAT);
    layout.floating = format == SAMPLEFORMAT_IEEEFP;
    // Floating samples must be 32-bit and integers unsigned with 2 to 16 bits; SampleAt handles
    // nothing else.
    if (layout.floating ? layout.bits != 32
                        : (format != SAMPLEFORMAT_UINT || layout.bits < 2 || layout.bits > 16))
        return false;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
        layout.minIsWhite = true;
        [[fallthrough]];
    case PHOTOMETRIC_MINISBLACK:
        layout.colorSamples = 1;
        break;
    case PHOTOMETRIC_RGB:
        layout.colorSamples = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        // Separated inks other than CMYK have no conversion to RGB here.
        if (Field16(tif, TIFFTAG_INKSET) != INKSET_CMYK)
            return false;
        layout.colorSamples = 4;
        layout.cmyk = true;
        break;
    default:
        return false;
    }
    if (layout.samples < layout.colorSamples)
        return false;
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    // Extra samples of a CMYK page are not taken as alpha, but they still count in `samples`, so
    // the step from pixel to pixel stays right.
    if (layout.samples > layout.colorSamples && extraCount > 0 && extra && !layout.cmyk) {
        layout.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA ||
                       extra[0] == EXTRASAMPLE_UNSPECIFIED;
        // An unspecified extra sample is treated like associated alpha; only unassociated alpha
        // leaves the colours as stored.
        layout.premultiplied = extra[0] != EXTRASAMPLE_UNASSALPHA;
    }
    layout.planar = Field16(tif, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
    return true;
}

// Sample `index` of a row of packed integers (first bit most significant),
// or of 16-bit or float samples in the machine's order.
double SampleAt(const uint8_t* row, size_t index, const Layout& layout) {
    if (layout.floating) {
        float value = 0;
        std::memcpy(&value, row + index * 4, 4);
        // Values outside 0 to 1 are clipped and infinities and NaN become 0, so To8 gets a number
        // that fits a byte.
        return std::isfinite(value) ? std::clamp(static_cast<double>(value), 0.0, 1.0) : 0.0;
    }
    uint32_t value = 0;
    if (layout.bits == 16) {
        uint16_t v16 = 0;
        std::memcpy(&v16, row + index * 2, 2);
        value = v16;
    } else if (layout.bits == 8) {
        value = row[index];
    } else {
        // Samples are packed without regard to byte borders: at 12 bits, sample 1 starts at bit
        // 12, so the bytes AB CD EF give ABC and then DEF.
        size_t bit = index * static_cast<size_t>(layout.bits);
        for (int i = 0; i < layout.bits; ++i, ++bit)
            value = (value << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1u);
    }
    // The largest value maps to exactly 1: at 12 bits, 4095 gives 1 and then 255, while 2048 gives
    // 0.5001 and then 128.
    return static_cast<double>(value) / static_cast<double>((1u << layout.bits) - 1u);
}

uint8_t To8(double unit) {
    return static_cast<uint8_t>(std::lround(unit * 255.0));
}

// CMYK falls in with RGB here, as its rows are converted before they are stored.
PixelFormat TargetFormat(const Layout& layout) {
    if (layout.colorSamples == 1)
        return layout.alpha ? PixelFormat::GrayA8 : PixelFormat::Gray8;
    return layout.alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
}

// Whole rows of decoded samples, from strips or tiles, one plane at a time.
class RowSource {
public:
    RowSource(TIFF* tif, const Layout& layout, int width, int height)
        : tif_(tif), layout_(layout), width_(width), height_(height) {}

    // Must succeed before Row is called: it sets the row size and, for tiles, the buffers.
    bool Init() {
        tiled_ = TIFFIsTiled(tif_) != 0;
        const size_t perPixel = layout_.planar ? 1 : static_cast<size_t>(layout_.samples);
        // Rounded up to whole bytes: 5 RGB pixels of 12 bits take 180 bits, so 23 bytes.
        rowBytes_ = (static_cast<size_t>(width_) * perPixel * layout_.bits + 7) / 8;
        // TIFFReadScanline writes as many bytes as libtiff thinks a row has, so a different size
        // would overrun the row buffer.
        if (!tiled_)
            return static_cast<size_t>(TIFFScanlineSize64(tif_)) == rowBytes_;
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0 || layout_.bits % 8 != 0)
            return false; // packed samples in tiles are left to the RGBA reader's refusal
        tileWidth_ = tw;
        tileHeight_ = th;
        tile_.resize(static_cast<size_t>(TIFFTileSize64(tif_)));
        // Holds one full row of tiles, laid out as plain picture rows.
        band_.resize(rowBytes_ * th);
        return !tile_.empty();
    }

    // Row `y` of plane `plane`; null when it cannot be read.
    const uint8_t* Row(int y, int plane) {
        row_.resize(rowBytes_);
        if (!tiled_)
            return TIFFReadScanline(tif_, row_.data(), static_cast<uint32_t>(y),
                                    static_cast<uint16_t>(plane)) < 0
                       ? nullptr
                       : row_.data();
        // With tiles 256 high, row 300 lies in the band starting at 256, 44 rows down.
        const uint32_t top = static_cast<uint32_t>(y) / tileHeight_ * tileHeight_;
        // Rows asked for in order decode each band once per plane; the starting values match no
        // real band, so the first call reads.
        if (top != bandTop_ || plane != bandPlane_) {
            if (!ReadBand(top, plane))
                return nullptr;
            // Recorded only after a full read, so a band that failed is not taken for a good one.
            bandTop_ = top;
            bandPlane_ = plane;
        }
        return band_.data() + rowBytes_ * (static_cast<uint32_t>(y) - top);
    }

private:
    bool ReadBand(uint32_t top, int plane) {
        // Exact for tiles, because Init lets only whole-byte samples through.
        const size_t pixelBytes =
            (layout_.planar ? 1 : static_cast<size_t>(layout_.samples)) * layout_.bits / 8;
        // Tiles are stored at full size even where they stick out of the page, so rows and columns
        // are cut to the page. At width 600 with tiles of 256, the third tile gives 88 columns.
        const uint32_t rows = std::min<uint32_t>(tileHeight_, static_cast<uint32_t>(height_) - top);
        for (uint32_t x = 0; x < static_cast<uint32_t>(width_); x += tileWidth_) {
            const ttile_t index =
                TIFFComputeTile(tif_, x, top, 0, static_cast<uint16_t>(layout_.planar ? plane : 0));
            if (TIFFReadEncodedTile(tif_, index, tile_.data(),
                                    static_cast<tmsize_t>(tile_.size())) < 0)
                return false;
            const uint32_t cols = std::min<uint32_t>(tileWidth_, static_cast<uint32_t>(width_) - x);
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(band_.data() + rowBytes_ * r + x * pixelBytes,
                            tile_.data() + static_cast<size_t>(r) * tileWidth_ * pixelBytes,
                            cols * pixelBytes);
        }
        return true;
    }

    TIFF* tif_;
    // Held by reference, so the layout must outlive the source.
    const Layout& layout_;
    int width_;
    int height_;
    bool tiled_ = false;
    size_t rowBytes_ = 0;
    uint32_t tileWidth_ = 0;
    uint32_t tileHeight_ = 0;
    uint32_t bandTop_ = UINT32_MAX;
    int bandPlane_ = -1;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> band_;
};

} // namespace

bool TiffNeedsSampleScaling(TIFF* tif) {
    Layout layout;
    // A layout this reader cannot take is not claimed for it.
    if (!ReadLayout(tif, layout))
        return false;
    // The RGBA reader takes 8-bit samples and 16-bit gray and RGB itself.
    if (layout.floating)
        return true;
    if (layout.bits == 8 || layout.bits < 8)
        return false;
    // What is left is 9 to 16 bits, of which only 16-bit gray and RGB stay with the RGBA reader.
    return layout.bits != 16 || layout.cmyk;
}

LoadStatus ReadScaledTiffSamples(TIFF* tif, int width, int height, IOControl& io, Picture& out) {
    Layout layout;
    if (!ReadLayout(tif, layout))
        return LoadStatus::Failed;
    RowSource source(tif, layout, width, height);
    if (!source.Init() || !ReservePicture(out, width, height, TargetFormat(layout)))
        return LoadStatus::Failed;
    // Samples kept per pixel: the colours and alpha. Further extras are stepped over by `stride`.
    const int used = layout.colorSamples + (layout.alpha ? 1 : 0);
    std::vector<uint8_t> samples(static_cast<size_t>(width) * used);
    std::vector<uint8_t> row(out.Stride());
    RowProgress progress(io, height);
    for (int y = 0; y < height; ++y) {
        // Each plane holds one sample of every pixel; one plane holds them all.
        const int reads = layout.planar ? used : 1;
        for (int plane = 0; plane < reads; ++plane) {
            const uint8_t* data = source.Row(y, plane);
            if (!data)
                return LoadStatus::Failed;
            const int first = layout.planar ? plane : 0;
            const int count = layout.planar ? 1 : used;
            const size_t stride = layout.planar ? 1 : static_cast<size_t>(layout.samples);
            // Samples end up interleaved either way. In a planar RGB page, pixel 10 of plane 2
            // goes to 10 * 3 + 2 = 32; with RGBA and one more extra in a single plane, the alpha
            // of pixel 10 is read at 53 and written at 43.
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < count; ++c)
                    samples[static_cast<size_t>(x) * used + first + c] =
                        To8(SampleAt(data, static_cast<size_t>(x) * stride + c, layout));
        }
        // Four samples per pixel go in and three come out, which is why the samples and the
        // finished row have separate buffers.
        if (layout.cmyk) {
            CmykToRgb(samples.data(), row.data(), width, false);
        } else {
            // Relies on the picture's stride being exactly width times `used`, without padding.
            std::memcpy(row.data(), samples.data(), row.size());
            // Only gray pages set this, so the flipped byte is the gray one and alpha stays as it
            // is.
            if (layout.minIsWhite)
                for (int x = 0; x < width; ++x)
                    row[static_cast<size_t>(x) * used] =
                        static_cast<uint8_t>(255 - row[static_cast<size_t>(x) * used]);
            if (layout.alpha && layout.premultiplied)
                UnpremultiplyRow(row.data(), width, used);
        }
        AppendRow(out, row.data());
        // A false here stops the decode and is reported as a failure, with the rows so far left in
        // `out`.
        if (!progress.Done(y))
            return LoadStatus::Failed;
    }
    progress.Finish();
    return LoadStatus::Ok;
}

} // namespace imaging::detail
