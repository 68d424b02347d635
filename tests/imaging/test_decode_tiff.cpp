// TIFF decoding against the reference pictures of libtiff's own test set,
// multi-page files and damaged directory chains.

#include "imaging/PixelRows.h"
#include "imaging/decoders/TiffDecoder.h"
#include "support/decode_test_support.h"

#include <QImageReader>

#include <QDir>

#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;

namespace {

// Gives a null image when Qt cannot read the file, so callers check `isNull()` before comparing.
QImage Reference(const char* name) {
    return QImageReader(CorpusFile("libtiff", name)).read();
}

// Writes a TIFF with one strip per page from the given 8-bit samples.
struct PageSpec {
    // `data` holds the rows without padding, width * samples bytes each, in the order they are
    // stored in the file.
    int width, height, samples;
    uint16_t photometric, compression;
    std::vector<uint8_t> data;
    // Written as a tag and nothing more: the rows in `data` are not rearranged to match it.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    int rowsPerStrip = 0; // 0: one strip
};

// Pages are written in list order, so index k in `pages` is page k of the file. The path comes
// back empty when the file cannot be created.
QString WriteTiff(const QString& name, const std::vector<PageSpec>& pages) {
    const QString path = TempPath(name);
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return {};
    for (const PageSpec& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        const int stripRows = p.rowsPerStrip > 0 ? p.rowsPerStrip : p.height;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, p.orientation);
        if (p.photometric == PHOTOMETRIC_SEPARATED)
            TIFFSetField(tif, TIFFTAG_INKSET, INKSET_CMYK);
        // The photometric value accounts for three of the four samples. The tag declares the
        // fourth as straight alpha, with colours not multiplied by it. CMYK pages also have four
        // samples but need no such tag, since all four are inks.
        if (p.samples == 4 && p.photometric == PHOTOMETRIC_RGB) {
            const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        // A page 2 wide with 1 sample and 1 row per strip has 2-byte strips, so 80 bytes of data
        // become strips 0 to 39. With `rowsPerStrip` 0 the whole page is one strip. When the
        // height is not a multiple of the strip's rows, the last strip takes just the bytes that
        // remain.
        const size_t stripBytes = static_cast<size_t>(p.width) * p.samples * stripRows;
        for (size_t at = 0, strip = 0; at < p.data.size(); at += stripBytes, ++strip)
            TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(strip),
                                  const_cast<uint8_t*>(p.data.data() + at),
                                  static_cast<tmsize_t>(std::min(stripBytes, p.data.size() - at)));
        // Ends the page and starts an empty directory. It has to follow the strips, and it is why
        // the loop sets all the tags again for the next page.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return path;
}

// `count` is in pixels, not bytes: `Filled(4, {0, 0, 255})` gives 12 bytes.
std::vector<uint8_t> Filled(int count, std::initializer_list<uint8_t> pixel) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), pixel);
    return out;
}

// An RGB or RGBA page of random 8- or 16-bit samples; every third row is
// opaque, and in the others a quarter of the alpha values are 0 or full, the
// rest anything between.
struct RgbPage {
    // The test table fills these fields by position, so a new field belongs at the end with a
    // default. Inserted earlier it would shift the values of existing rows.
    int bits, samples;
    int extraSample; // -1: no ExtraSamples tag
    uint16_t compression;
    int rowsPerStrip;
    bool predictor = false;
    int width = 67, height = 29;
    bool bigEndian = false;
};

QString WriteRgbTiff(const QString& name, const RgbPage& p, unsigned seed) {
    const QString path = TempPath(name);
    // The second letter fixes the byte order of the file whatever the machine's own order is.
    // libtiff swaps 16-bit samples while writing, so the rows below are built in native order for
    // both kinds.
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), p.bigEndian ? "wb" : "wl");
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.rowsPerStrip);
    // The predictor tag belongs to the codec, so it can be set just after the compression, and for
    // codecs that support it, such as LZW and Deflate.
    if (p.predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (p.extraSample >= 0) {
        // Samples past the fifth are more extra samples of no stated meaning.
        const uint16_t extra[2] = {static_cast<uint16_t>(p.extraSample), EXTRASAMPLE_UNSPECIFIED};
        // The three colours are not extra samples, so 4 samples give a count of 1 and 5 give 2.
        // The array has two entries, which limits `p.samples` to 5.
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, p.samples - 3, extra);
    }
    std::mt19937 random(seed);
    // The largest sample value, 255 or 65535. It serves both as the mask for random values and as
    // full alpha.
    const uint32_t full = (1u << p.bits) - 1;
    std::vector<uint16_t> row16(static_cast<size_t>(p.width) * p.samples);
    std::vector<uint8_t> row8(row16.size());
    for (int y = 0; y < p.height; ++y) {
        for (size_t i = 0; i < row16.size(); ++i) {
            uint32_t v = random() & full;
            // Index 3 within a pixel is alpha: samples 3, 7, 11 and so on with four per pixel. On
            // rows 0, 3, 6 the test succeeds without drawing another random number. The condition
            // of the next line groups as (opaque row or odd draw) ? full : 0, so on the other rows
            // the replaced alphas split about evenly between full and 0.
            if (p.samples >= 4 && i % p.samples == 3 && (y % 3 == 0 || random() % 4 == 0))
                v = y % 3 == 0 || random() % 2 ? full : 0; // every third row opaque
            // Both buffers are filled and one is written. For 8-bit pages the mask has already
            // kept `v` within a byte; for 16-bit pages `row8` holds just the low bytes and is not
            // used.
            row16[i] = static_cast<uint16_t>(v);
            row8[i] = static_cast<uint8_t>(v);
        }
        void* row = p.bits == 16 ? static_cast<void*>(row16.data()) : row8.data();
        TIFFWriteScanline(tif, row, static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// Decodes the page twice, by the normal route and by the RGBA reader, and wants identical results.
// The status may be a failure as long as both agree, which lets damaged files be checked here too.
void ExpectSameAsRgbaReader(const QString& path, int page) {
    imaging::IOControl io;
    imaging::Picture direct, reference;
    const LoadStatus status = imaging::detail::DecodeTiff(path, page, io, direct);
    ASSERT_EQ(imaging::detail::DecodeTiffWithRgbaReader(path, page, io, reference), status);
    EXPECT_EQ(direct.width, reference.width);
    EXPECT_EQ(direct.height, reference.height);
    EXPECT_EQ(direct.format, reference.format);
    // Compared inside `EXPECT_TRUE` so that a mismatch does not print two whole pixel buffers.
    EXPECT_TRUE(direct.pixels == reference.pixels);
}

} // namespace

TEST(TiffDirectRows, GiveTheRgbaReadersPixelsForEveryRgbLayout) {
    const int none = -1;
    const RgbPage pages[] = {
        {8, 3, none, COMPRESSION_NONE, 29},
        {8, 3, none, COMPRESSION_LZW, 5, true},
        {16, 3, none, COMPRESSION_ADOBE_DEFLATE, 1, true},
        {16, 3, none, COMPRESSION_PACKBITS, 4},
        {8, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 7},
        {8, 4, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_DEFLATE, 3, true},
        {8, 4, EXTRASAMPLE_UNSPECIFIED, COMPRESSION_NONE, 2},
        {16, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 8, true},
        {16, 4, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_NONE, 29},
        {16, 4, EXTRASAMPLE_UNSPECIFIED, COMPRESSION_ADOBE_DEFLATE, 6},
        // Every pairing of an 8-bit value with an alpha value.
        {8, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 16, false, 256, 256},
        {16, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 16, true, 256, 256},
        // Samples stored big-endian.
        {16, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 9, true, 67, 29, true},
        {16, 3, none, COMPRESSION_NONE, 29, false, 67, 29, true},
    };
    int index = 0;
    for (const RgbPage& page : pages) {
        SCOPED_TRACE(testing::Message() << "layout " << index);
        const QString path =
            WriteRgbTiff(QString("direct-%1.tif").arg(index), page, static_cast<unsigned>(index));
        ++index;
        // Guards the comparison below: if the page were not read directly, both decodes could come
        // from the RGBA reader and agree without testing the direct rows.
        EXPECT_TRUE(imaging::detail::TiffPageReadDirectly(path, 0));
        using imaging::detail::RowKernels;
        for (const RowKernels level : {RowKernels::Plain, RowKernels::Sse41}) {
            SCOPED_TRACE(static_cast<int>(level));
            // The level is not an argument of the decoders but a setting that stays until the next
            // call, so it has to be set before each comparison.
            imaging::detail::UseRowKernelsUpTo(level);
            ExpectSameAsRgbaReader(path, 0);
        }
    }
}

TEST(TiffDirectRows, OneTranslucentPixelAnywhereMakesARowTranslucent) {
    using imaging::detail::RowKernels;
    for (const RowKernels level : {RowKernels::Plain, RowKernels::Sse41}) {
        imaging::detail::UseRowKernelsUpTo(level);
        // A 16-byte SSE register holds four RGBA pixels. Lengths 1 to 9 therefore cover rows
        // shorter than a register, one and two full registers, and remainders of one to three
        // pixels.
        for (size_t pixels = 1; pixels <= 9; ++pixels) {
            std::vector<uint8_t> row(pixels * 4, 255);
            EXPECT_TRUE(imaging::detail::AllOpaque(row.data(), pixels));
            for (size_t at = 0; at < pixels; ++at) {
                // Byte 3 of a pixel is its alpha, and 254 is the smallest step away from opaque,
                // so a check that is even slightly tolerant fails.
                row[at * 4 + 3] = 254;
                EXPECT_FALSE(imaging::detail::AllOpaque(row.data(), pixels)) << pixels << " " << at;
                // Alpha is restored before moving on, so each step has exactly one translucent
                // pixel. The zeroed first bytes stay, and the check after the loop sees a row with
                // all of them 0 and still opaque.
                row[at * 4 + 3] = 255;
                row[at * 4] = 0; // colour does not count
            }
            EXPECT_TRUE(imaging::detail::AllOpaque(row.data(), pixels));
        }
    }
}

TEST(TiffDirectRows, OtherLayoutsAndCutFilesAreReadAsBefore) {
    // Two extra samples and a bottom-up page stay with the RGBA reader; a
    // file cut in its pixel data reads as it does there.
    const QString wide =
        WriteRgbTiff("extra-samples.tif", {8, 5, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE, 29}, 1);
    EXPECT_FALSE(imaging::detail::TiffPageReadDirectly(wide, 0));
    ExpectSameAsRgbaReader(wide, 0);
    // 2 x 40 pixels of 3 bytes, 240 in all. The page is plain uncompressed 8-bit RGB, a layout the
    // first test expects to be read directly, so the orientation is what sets it apart.
    std::vector<uint8_t> rows(2 * 40 * 3, 90);
    PageSpec bottomUp{2, 40, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE, rows};
    bottomUp.orientation = ORIENTATION_BOTLEFT;
    EXPECT_FALSE(
        imaging::detail::TiffPageReadDirectly(WriteTiff("rgb-bottom-up.tif", {bottomUp}), 0));

    const QString whole = WriteRgbTiff(
        "to-cut.tif", {16, 4, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 8, true, 120, 64}, 3);
    std::vector<uint8_t> bytes = ReadAll(whole);
    ASSERT_GT(bytes.size(), 4000u);
    // libtiff writes the pixel data first, after the 8-byte header.
    bytes.resize(bytes.size() / 2);
    const QString cut = WriteTempFile("cut.tif", bytes);
    imaging::IOControl io;
    imaging::Picture picture;
    // Either outcome is accepted, but not a mixture: success comes with a buffer of full size,
    // failure with no pixels.
    if (imaging::detail::DecodeTiff(cut, 0, io, picture) == LoadStatus::Ok)
        EXPECT_EQ(picture.pixels.size(), picture.Stride() * picture.height);
    else
        EXPECT_FALSE(picture.HasPixels());
    ExpectSameAsRgbaReader(cut, 0);
}

TEST(TiffCorpus, EveryFileGivesTheRgbaReadersPixels) {
    const QStringList files =
        QDir(CorpusFile("libtiff", "")).entryList({"*.tif", "*.tiff"}, QDir::Files, QDir::Name);
    // An absent or misplaced corpus would give an empty list, and the loop would then pass without
    // checking anything.
    ASSERT_GT(files.size(), 20);
    int direct = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        ExpectSameAsRgbaReader(CorpusFile("libtiff", name), 0);
        // Counted because the comparison above says nothing about which route was taken. Without a
        // minimum, the test would still pass if no file were read directly.
        direct += imaging::detail::TiffPageReadDirectly(CorpusFile("libtiff", name), 0) ? 1 : 0;
    }
    EXPECT_GE(direct, 2); // rgb-3c-8b, rgb-3c-16b, ...
}

TEST(TiffCorpus, DecodesLikeItsReferencePictures) {
    struct Case {
        const char* tiff;
        const char* reference;
        PixelFormat format;
    };
    // The 16-bit gray file is measured against the 8-bit picture, so its samples have to come down
    // to the same 8-bit values. The tolerance of 1 leaves room for rounding.
    const Case cases[] = {
        {"rgb-3c-8b.tiff", "rgb-3c-8b.ppm", PixelFormat::RGB8},
        {"rgb-3c-16b.tiff", "rgb-3c-16b.ppm", PixelFormat::RGB8},
        {"minisblack-1c-8b.tiff", "minisblack-1c-8b.pgm", PixelFormat::Gray8},
        {"minisblack-1c-16b.tiff", "minisblack-1c-8b.pgm", PixelFormat::Gray8},
        {"miniswhite-1c-1b.tiff", "miniswhite-1c-1b.pbm", PixelFormat::Bilevel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiff);
        imaging::Picture picture;
        ASSERT_EQ(Load(CorpusFile("libtiff", c.tiff), picture), LoadStatus::Ok);
        EXPECT_EQ(picture.format, c.format);
        const QImage reference = Reference(c.reference);
        ASSERT_FALSE(reference.isNull());
        EXPECT_LE(MaxChannelDifference(ToRgba(picture), reference), 1);
    }
}

TEST(TiffCorpus, ReadsOldJpegTilesFaxAndOtherLayouts) {
    const char* files[] = {"ojpeg_chewey_subsamp21_multi_strip.tiff",
                           "ojpeg_single_strip_no_rowsperstrip.tiff",
                           "ojpeg_zackthecat_subsamp22_single_strip.tiff",
                           "quad-tile.jpg.tiff",
                           "quad-lzw-compat.tiff",
                           "lzw-single-strip.tiff",
                           "testfax4.tiff",
                           "palette-1c-1b.tiff",
                           "palette-1c-4b.tiff",
                           "minisblack-2c-8b-alpha.tiff",
                           "logluv-3c-16b.tiff",
                           "32bpp-None-jpeg.tiff",
                           "deflate-last-strip-extra-data.tiff",
                           "webp_lossless_rgba_alpha_fully_opaque.tif"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        imaging::Picture picture;
        ASSERT_EQ(Load(CorpusFile("libtiff", name), picture), LoadStatus::Ok);
        EXPECT_FALSE(picture.IsEmpty());
        // Most of these files have no reference picture here, so the check is that the buffer is
        // exactly as long as stride and height require.
        EXPECT_EQ(picture.pixels.size(), picture.Stride() * picture.height);
    }
    // Tiles and strips of the same picture decode alike.
    imaging::Picture tiled, stripped;
    ASSERT_EQ(Load(CorpusFile("libtiff", "quad-tile.jpg.tiff"), tiled), LoadStatus::Ok);
    ASSERT_EQ(Load(CorpusFile("libtiff", "quad-lzw-compat.tiff"), stripped), LoadStatus::Ok);
    // The mean is used because JPEG can change single pixels near edges by far more than 3 while
    // the picture as a whole stays close.
    EXPECT_LE(MeanChannelDifference(ToRgba(tiled), ToRgba(stripped)), 3.0); // JPEG loss
    // CCITT G4 stays at one bit per pixel.
    imaging::Picture fax;
    ASSERT_EQ(Load(CorpusFile("libtiff", "testfax4.tiff"), fax), LoadStatus::Ok);
    EXPECT_EQ(fax.format, PixelFormat::Bilevel);
}

TEST(TiffCorpus, LoopingDirectoryChainsGiveAFiniteFrameCount) {
    // The counts are the distinct directories before each chain turns back.
    const std::pair<const char*, int> cases[] = {{"test_ifd_loop_to_self.tif", 1},
                                                 {"test_ifd_loop_to_first.tif", 2},
                                                 {"test_ifd_loop_subifd.tif", 5}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const int frames = imaging::CountFrames(CorpusFile("libtiff", name));
        EXPECT_EQ(frames, expected);
        imaging::Picture picture;
        // A counted page may fail to decode, but it must not give `OpenFailed`. One index past the
        // count has to be a plain `Failed`.
        for (int k = 0; k < frames; ++k)
            EXPECT_NE(Load(CorpusFile("libtiff", name), picture, k), LoadStatus::OpenFailed);
        EXPECT_EQ(Load(CorpusFile("libtiff", name), picture, frames), LoadStatus::Failed);
    }
}

TEST(TiffPages, EveryPageLoadsWithItsOwnContent) {
    // The pages differ in size, samples and compression, so anything carried over from the page
    // before would show.
    const QString path =
        WriteTiff("three.tif",
                  {{4, 3, 3, PHOTOMETRIC_RGB, COMPRESSION_LZW, Filled(12, {255, 0, 0})},
                   {5, 2, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE, Filled(10, {77})},
                   {2, 2, 3, PHOTOMETRIC_RGB, COMPRESSION_PACKBITS, Filled(4, {0, 0, 255})}});
    ASSERT_EQ(imaging::CountFrames(path), 3);
    // One picture is reused for all the loads, so each has to replace the size, format and pixels
    // left by the last.
    imaging::Picture page;
    ASSERT_EQ(Load(path, page, 0), LoadStatus::Ok);
    EXPECT_EQ(page.width, 4);
    // Exact equality with 36 bytes also shows that rows have no padding: 4 pixels of 3 bytes give
    // a stride of 12.
    EXPECT_EQ(page.pixels, Filled(12, {255, 0, 0}));
    ASSERT_EQ(Load(path, page, 1), LoadStatus::Ok);
    EXPECT_EQ(page.format, PixelFormat::Gray8);
    EXPECT_EQ(page.pixels, Filled(10, {77}));
    ASSERT_EQ(Load(path, page, 2), LoadStatus::Ok);
    EXPECT_EQ(page.pixels, Filled(4, {0, 0, 255}));
    EXPECT_EQ(Load(path, page, 3), LoadStatus::Failed);
    EXPECT_EQ(Load(path, page, -1), LoadStatus::Failed);
}

TEST(TiffPages, PagesOfALongFileLoadInAnyOrder) {
    std::vector<PageSpec> pages;
    // The gray value wraps at 256, so pages 43 and 299 both hold 43. Their widths, 2 and 3, tell
    // them apart. The same holds for the other pairs 256 apart, because 256 is not a multiple of
    // 3.
    for (int k = 0; k < 300; ++k)
        pages.push_back({1 + k % 3, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE,
                         Filled(1 + k % 3, {static_cast<uint8_t>(k)})});
    const QString path = WriteTiff("long.tif", pages);
    ASSERT_EQ(imaging::CountFrames(path), 300);
    std::vector<int> order(300);
    std::iota(order.begin(), order.end(), 0);
    // The fixed seed makes a failing order repeatable with the same standard library.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // Whatever the shuffle gave, these add a jump from the last page to the first, one to the
    // middle and a single step back.
    order.insert(order.end(), {299, 0, 150, 149});
    for (const int k : order) {
        imaging::Picture page;
        ASSERT_EQ(Load(path, page, k), LoadStatus::Ok) << k;
        EXPECT_EQ(page.width, 1 + k % 3) << k;
        EXPECT_EQ(page.pixels, Filled(1 + k % 3, {static_cast<uint8_t>(k)})) << k;
    }
    imaging::Picture past;
    EXPECT_EQ(Load(path, past, 300), LoadStatus::Failed);
}

TEST(TiffPages, CmykBecomesRgbAndAlphaStaysStraight) {
    const QString path = WriteTiff(
        "cmyk-alpha.tif",
        {{2, 1, 4, PHOTOMETRIC_SEPARATED, COMPRESSION_NONE, {0, 0, 0, 0, 255, 0, 255, 0}},
         {2, 1, 4, PHOTOMETRIC_RGB, COMPRESSION_NONE, {200, 100, 50, 128, 10, 20, 30, 0}}});
    imaging::Picture cmyk;
    ASSERT_EQ(Load(path, cmyk, 0), LoadStatus::Ok);
    EXPECT_EQ(cmyk.format, PixelFormat::RGB8);
    // With no black, each colour is 255 minus its ink: no ink gives white, and full cyan with full
    // yellow gives 0, 255, 0.
    EXPECT_EQ(cmyk.pixels, (std::vector<uint8_t>{255, 255, 255, 0, 255, 0}));
    imaging::Picture rgba;
    ASSERT_EQ(Load(path, rgba, 1), LoadStatus::Ok);
    ASSERT_EQ(rgba.format, PixelFormat::RGBA8);
    // Premultiplying and dividing again loses a little: 200 * 128 / 255 is 100, and 100 * 255 /
    // 128 is 199. The tolerance accepts that, but not the premultiplied 100 itself.
    EXPECT_NEAR(rgba.pixels[0], 200, 2);
    EXPECT_NEAR(rgba.pixels[1], 100, 2);
    EXPECT_EQ(rgba.pixels[3], 128);
    // Just the alpha of the second pixel is checked, since its colour cannot be recovered from
    // premultiplied values when alpha is 0.
    EXPECT_EQ(rgba.pixels[7], 0);
    imaging::RemoveAlphaChannel(rgba);
    EXPECT_EQ(rgba.format, PixelFormat::RGB8);
    // Pixels are now 3 bytes, so index 3 is the red of the second pixel, where it was the alpha of
    // the first.
    EXPECT_EQ(rgba.pixels[3], 255); // fully transparent pixel becomes white
    // Blended onto white: (25600 + 32385) / 255 is 227.
    EXPECT_NEAR(rgba.pixels[0], (200 * 128 + 255 * 127) / 255, 2);
}

TEST(TiffPages, BottomUpPagesAreShownTopRowFirst) {
    // 40 rows of 2 gray pixels, each row its own value, stored bottom row first
    // in single-row strips, so the reader works through several bands.
    std::vector<uint8_t> rows;
    // The largest value is 39 * 5 = 195, so the 40 rows have distinct values within a byte.
    for (int y = 0; y < 40; ++y)
        rows.insert(rows.end(), {uint8_t(y * 5), uint8_t(y * 5)});
    PageSpec page{2, 40, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, rows};
    page.orientation = ORIENTATION_BOTLEFT;
    page.rowsPerStrip = 1;
    imaging::Picture picture;
    ASSERT_EQ(Load(WriteTiff("bottom-up.tif", {page}), picture), LoadStatus::Ok);
    ASSERT_EQ(picture.format, PixelFormat::Gray8);
    // The stride is 2, so this is the first pixel of row y. Picture row 0 has to be stored row 39
    // with value 195, and picture row 39 the stored row 0 with value 0.
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(picture.pixels[static_cast<size_t>(y) * 2], (39 - y) * 5) << "row " << y;
}
