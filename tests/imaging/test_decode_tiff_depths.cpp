// TIFF pages that libtiff's RGBA reader refuses, made here with libtiff:
// 12- and 14-bit RGB and gray, 16-bit CMYK and 32-bit float with either
// predictor, in strips, tiles and separate planes. Each is read with libtiff
// and its samples scaled to 8 bits.

#include "support/decode_test_support.h"

#include <cmath>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;

namespace {

// Checks sample depths by a round trip. Value gives a repeatable pattern, RowBytes packs it as the
// file stores it, and Write puts it through libtiff into a temporary file laid out as one Spec
// asks. Load then decodes that file, and every pixel must equal what Expected8 works out from the
// same pattern, with no tolerance. Writing and checking share only Value, MaxOf and the Spec, so a
// change to the pattern needs no new expected data. The last test stands apart: it writes four
// chosen floats by hand.
struct Spec {
    const char* name;
    int bits;
    bool floating = false;
    uint16_t photometric = PHOTOMETRIC_RGB;
    int samples = 3;
    uint16_t compression = COMPRESSION_NONE;
    uint16_t predictor = PREDICTOR_NONE;
    bool tiled = false;
    bool planar = false;
};

constexpr int kWidth = 37; // not a multiple of the tile width nor of 8 bits
// 21 rows leave the last strip of 8 and the second row of 16-high tiles only partly filled, with 5
// rows each.
constexpr int kHeight = 21;

// Sample `c` of pixel (x, y) as a fraction of full scale.
double Value(int x, int y, int c) {
    // The result runs from 0 to 96/97 and never reaches 1. For x = 10, y = 2, c = 1 the sum is 70
    // + 26 + 29 = 125, and 125/97 leaves 28/97, about 0.289. The different factors make a swapped
    // row, column or channel show up.
    return std::fmod((x * 7 + y * 13 + c * 29) / 97.0, 1.0);
}

// 12 bits give 4095 and 16 give 65535. A shift by 32 would be undefined, so both callers deal with
// float specs before they come here.
uint32_t MaxOf(int bits) {
    return (1u << bits) - 1u;
}

// The samples of one row of one plane (or all samples, contiguous), packed
// as the file stores them.
std::vector<uint8_t> RowBytes(const Spec& s, int y, int plane, int from, int count) {
    // A separate plane holds one component per pixel; `plane` is ignored when the samples are
    // contiguous.
    const int perPixel = s.planar ? 1 : s.samples;
    // The bit count is rounded up to whole bytes: 37 gray samples of 12 bits are 444 bits, so 56
    // bytes, plus 4 to spare. The zeros matter, because the packing below only sets bits.
    std::vector<uint8_t> bytes((static_cast<size_t>(count) * perPixel * s.bits + 7) / 8 + 4, 0);
    size_t bit = 0;
    for (int x = from; x < from + count; ++x) {
        for (int k = 0; k < perPixel; ++k) {
            const int c = s.planar ? plane : k;
            const double v = Value(x, y, c);
            if (s.floating) {
                const float f = static_cast<float>(v);
                // Samples of 16 and 32 bits are copied in the machine's own byte order, which is
                // how libtiff expects to be handed them.
                std::memcpy(bytes.data() + bit / 8, &f, 4);
            } else if (s.bits == 16) {
                const uint16_t u = static_cast<uint16_t>(std::lround(v * MaxOf(16)));
                std::memcpy(bytes.data() + bit / 8, &u, 2);
            } else {
                const uint32_t u = static_cast<uint32_t>(std::lround(v * MaxOf(s.bits)));
                // Highest bit first, with no gap between samples: a 12-bit 0xABC fills one byte
                // with AB and the upper half of the next with C, and the following sample starts
                // in the lower half.
                for (int b = s.bits - 1; b >= 0; --b, ++bit)
                    if ((u >> b) & 1u)
                        bytes[bit >> 3] |= static_cast<uint8_t>(0x80 >> (bit & 7));
                // The bit loop has already moved `bit` on, so the shared step below must be
                // skipped.
                continue;
            }
            bit += static_cast<size_t>(s.bits);
        }
    }
    return bytes;
}

// Returns the path, or an empty string if the file could not be opened or a write failed.
QString Write(const Spec& s) {
    const QString path = TempPath(QString::fromLatin1(s.name) + ".tif");
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return {};
    // The tags come before any samples, since libtiff settles the layout at the first write.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.samples);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
    if (s.photometric == PHOTOMETRIC_SEPARATED)
        TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
    // The predictor tag belongs to the codec, so it can be set only after the compression.
    if (s.predictor != PREDICTOR_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, s.predictor);
    const int planes = s.planar ? s.samples : 1;
    bool ok = true;
    if (s.tiled) {
        constexpr int kTile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
        const int perPixel = s.planar ? 1 : s.samples;
        // Tiled specs all have 32-bit samples and one component per plane, so a tile row is
        // exactly 16 * 4 = 64 bytes and nothing is lost in the division.
        const size_t rowBytes = static_cast<size_t>(kTile) * perPixel * s.bits / 8;
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < kHeight; ty += kTile)
                for (int tx = 0; tx < kWidth; tx += kTile) {
                    // A tile is always stored whole. The part outside the picture stays zero.
                    std::vector<uint8_t> tile(rowBytes * kTile, 0);
                    for (int r = 0; r < kTile && ty + r < kHeight; ++r) {
                        // The last tile column starts at x = 32 and has only 5 columns of picture.
                        const int cols = std::min(kTile, kWidth - tx);
                        const auto bytes = RowBytes(s, ty + r, plane, tx, cols);
                        // Copies the samples alone, without the spare bytes RowBytes adds at the
                        // end.
                        std::memcpy(tile.data() + rowBytes * r, bytes.data(),
                                    static_cast<size_t>(cols) * perPixel * s.bits / 8);
                    }
                    // Once a write has failed, `ok` stays false and no more tiles are written.
                    ok = ok && TIFFWriteTile(tif, tile.data(), static_cast<uint32_t>(tx),
                                             static_cast<uint32_t>(ty), 0,
                                             static_cast<uint16_t>(plane)) >= 0;
                }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < kHeight; ++y) {
                auto bytes = RowBytes(s, y, plane, 0, kWidth);
                // Rows go in from top to bottom and one plane after the other, because a
                // compressed strip cannot be filled out of order.
                ok = ok && TIFFWriteScanline(tif, bytes.data(), static_cast<uint32_t>(y),
                                             static_cast<uint16_t>(plane)) >= 0;
            }
    }
    // Closing writes out the last data and the directory; until then the file cannot be read back.
    TIFFClose(tif);
    return ok ? path : QString();
}

// What an 8-bit reader of the file should see: each sample scaled from its
// own full scale, gray as gray, CMYK ink as RGB light.
uint8_t Expected8(const Spec& s, int x, int y, int c) {
    const double v = Value(x, y, c);
    // The value is narrowed to float first because that is what the file holds.
    if (s.floating)
        return static_cast<uint8_t>(std::lround(static_cast<float>(v) * 255.0));
    // Goes through the stored integer, so that its rounding is part of the expectation. With 12
    // bits, 28/97 is stored as 1182, and 1182 * 255 / 4095 = 73.6 gives 74.
    const uint32_t stored = static_cast<uint32_t>(std::lround(v * MaxOf(s.bits)));
    return static_cast<uint8_t>(std::lround(stored * 255.0 / MaxOf(s.bits)));
}

} // namespace

TEST(TiffDepths, SamplesTheRgbaReaderRefusesAreScaledToEightBits) {
    // Fields left out keep the defaults of Spec, so "rgb12" is uncompressed, contiguous RGB in
    // strips. Each predictor is paired with LZW or Deflate, the codecs that support it here.
    const Spec specs[] = {
        {"rgb12", 12},
        {"rgb14", 14, false, PHOTOMETRIC_RGB, 3, COMPRESSION_LZW},
        {"gray12", 12, false, PHOTOMETRIC_MINISBLACK, 1},
        {"gray14", 14, false, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_ADOBE_DEFLATE},
        {"white14", 14, false, PHOTOMETRIC_MINISWHITE, 1},
        {"rgb12-planar", 12, false, PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, PREDICTOR_NONE, false,
         true},
        {"cmyk16", 16, false, PHOTOMETRIC_SEPARATED, 4},
        {"cmyk16-lzw-predictor2", 16, false, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_LZW,
         PREDICTOR_HORIZONTAL},
        {"float", 32, true},
        {"float-gray", 32, true, PHOTOMETRIC_MINISBLACK, 1},
        {"float-predictor2", 32, true, PHOTOMETRIC_RGB, 3, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_HORIZONTAL},
        {"float-predictor3", 32, true, PHOTOMETRIC_RGB, 3, COMPRESSION_LZW,
         PREDICTOR_FLOATINGPOINT},
        {"float-predictor3-tiled", 32, true, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_ADOBE_DEFLATE,
         PREDICTOR_FLOATINGPOINT, true},
        {"float-planar-tiled", 32, true, PHOTOMETRIC_RGB, 3, COMPRESSION_NONE, PREDICTOR_NONE, true,
         true},
    };
    for (const Spec& s : specs) {
        SCOPED_TRACE(s.name);
        const QString path = Write(s);
        ASSERT_FALSE(path.isEmpty());
        imaging::Picture picture;
        // Status, size and format are asserted rather than expected, because the loops below index
        // the pixels by them.
        ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        const bool gray = s.samples == 1;
        ASSERT_EQ(picture.format, gray ? PixelFormat::Gray8 : PixelFormat::RGB8);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Rows are stepped by Stride(), not by width times channels, so the test does not
                // depend on row padding.
                const uint8_t* got =
                    picture.pixels.data() + picture.Stride() * y + x * (gray ? 1 : 3);
                uint8_t want[3];
                if (s.photometric == PHOTOMETRIC_SEPARATED) {
                    // Ink and black each hold back light: the result is (255 - ink) * (255 -
                    // black) / 255, where 127 rounds to nearest. Ink 51 and black 127 give 204 *
                    // 128 = 26112, and so 102.
                    const int k = Expected8(s, x, y, 3);
                    for (int c = 0; c < 3; ++c)
                        want[c] = static_cast<uint8_t>(
                            ((255 - Expected8(s, x, y, c)) * (255 - k) + 127) / 255);
                } else if (gray) {
                    want[0] = Expected8(s, x, y, 0);
                    // Here 0 means white, so the scaled value is turned over: 74 becomes 181.
                    if (s.photometric == PHOTOMETRIC_MINISWHITE)
                        want[0] = static_cast<uint8_t>(255 - want[0]);
                } else {
                    for (int c = 0; c < 3; ++c)
                        want[c] = Expected8(s, x, y, c);
                }
                // Differences are counted, so that a broken layout reports one number instead of a
                // message per sample.
                for (int c = 0; c < (gray ? 1 : 3); ++c)
                    wrong += std::abs(got[c] - want[c]) > 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Floating-point samples outside 0 to 1 are clipped, never wrapped.
TEST(TiffDepths, FloatSamplesOutsideTheUnitRangeAreClipped) {
    const QString path = TempPath("float-range.tif");
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    float row[4] = {-0.5f, 0.5f, 1.0f, 7.0f};
    ASSERT_GE(TIFFWriteScanline(tif, row, 0, 0), 0);
    // The file has to be complete before Load opens it.
    TIFFClose(tif);
    imaging::Picture picture;
    ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
    // 0.5 * 255 = 127.5 rounds up to 128, while -0.5 stops at 0 and 7.0 at 255. Comparing the
    // whole vector also requires exactly four bytes, one per pixel.
    EXPECT_EQ(picture.pixels, (std::vector<uint8_t>{0, 128, 255, 255}));
}
