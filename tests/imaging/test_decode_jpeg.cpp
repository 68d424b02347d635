// JPEG: which files pass through untouched, and how the others are decoded.

#include "imaging/decoders/JpegSource.h"
#include "support/decode_test_support.h"

#include <QImageReader>

#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;

namespace {

struct EncodeOptions {
    J_COLOR_SPACE input = JCS_RGB;
    int components = 3;
    bool progressive = false;
    bool arithmetic = false;
};

// Encodes a picture whose every pixel is `pixel`, with libjpeg.
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& pixel,
                                const EncodeOptions& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = options.components;
    cinfo.in_color_space = options.input;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

void ExpectPassthrough(const imaging::Picture& picture, const std::vector<uint8_t>& fileBytes,
                       int components) {
    ASSERT_TRUE(picture.jpeg);
    EXPECT_FALSE(picture.HasPixels());
    imaging::FileBytes held;
    ASSERT_TRUE(imaging::detail::ReadJpegSource(*picture.jpeg, held));
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.end()), fileBytes);
    EXPECT_EQ(picture.jpeg->components, components);
}

} // namespace

TEST(JpegPassthrough, BaselineFilesKeepTheirBytesAndDecodeNoPixels) {
    for (const char* name : {"testorig.jpg", "testimgint.jpg"}) {
        SCOPED_TRACE(name);
        const QString path = CorpusFile("libjpeg-turbo", name);
        imaging::Picture picture;
        ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
        EXPECT_EQ(picture.width, 227);
        EXPECT_EQ(picture.height, 149);
        ExpectPassthrough(picture, ReadAll(path), 3);
        EXPECT_FALSE(picture.jpeg->adobeInverted);
    }
}

TEST(JpegPassthrough, ProgressiveAndGrayPassThrough) {
    const QString progressive =
        WriteTempFile("progressive.jpg", EncodeJpeg(40, 24, {10, 200, 30}, {.progressive = true}));
    const QString gray = WriteTempFile(
        "gray.jpg", EncodeJpeg(16, 16, {90}, {.input = JCS_GRAYSCALE, .components = 1}));
    imaging::Picture picture;
    ASSERT_EQ(Load(progressive, picture), LoadStatus::Ok);
    ExpectPassthrough(picture, ReadAll(progressive), 3);
    ASSERT_EQ(Load(gray, picture), LoadStatus::Ok);
    ExpectPassthrough(picture, ReadAll(gray), 1);
    EXPECT_EQ(picture.format, PixelFormat::Gray8);
}

TEST(JpegPassthrough, AdobeCmykIsMarkedInvertedAndDecodesToRgb) {
    // libjpeg writes CMYK with an Adobe marker; values follow Adobe's
    // inverted convention, so 0 in the first channel is full cyan ink.
    const QString path = WriteTempFile(
        "cmyk.jpg", EncodeJpeg(16, 16, {0, 255, 255, 255}, {.input = JCS_CMYK, .components = 4}));
    imaging::Picture picture;
    ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
    ExpectPassthrough(picture, ReadAll(path), 4);
    EXPECT_TRUE(picture.jpeg->adobeInverted);
    imaging::IOControl io;
    ASSERT_EQ(imaging::DecodeJpegSource(picture, io), LoadStatus::Ok);
    ASSERT_EQ(picture.format, PixelFormat::RGB8);
    ASSERT_TRUE(picture.HasPixels());
    EXPECT_NEAR(picture.pixels[0], 0, 3);
    EXPECT_NEAR(picture.pixels[1], 255, 3);
    EXPECT_NEAR(picture.pixels[2], 255, 3);
}

TEST(JpegPassthrough, DecodingTheSourceOnDemandMatchesAnIndependentReader) {
    const QString path = CorpusFile("libjpeg-turbo", "testorig.jpg");
    imaging::Picture picture;
    ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
    imaging::IOControl io;
    ASSERT_EQ(imaging::DecodeJpegSource(picture, io), LoadStatus::Ok);
    EXPECT_EQ(picture.format, PixelFormat::RGB8);
    EXPECT_TRUE(picture.jpeg); // still available to embed unchanged
    EXPECT_LE(MaxChannelDifference(ToRgba(picture), QImageReader(path).read()), 1);
}

TEST(JpegDecoded, ArithmeticCodingIsDecodedNotPassedThrough) {
    imaging::Picture ari;
    ASSERT_EQ(Load(CorpusFile("libjpeg-turbo", "testimgari.jpg"), ari), LoadStatus::Ok);
    EXPECT_FALSE(ari.jpeg);
    ASSERT_TRUE(ari.HasPixels());
    const QImage reference = QImageReader(CorpusFile("libjpeg-turbo", "testorig.ppm")).read();
    EXPECT_LE(MeanChannelDifference(ToRgba(ari), reference), 2.0);

    const QString made =
        WriteTempFile("arith.jpg", EncodeJpeg(24, 8, {250, 20, 20}, {.arithmetic = true}));
    imaging::Picture picture;
    ASSERT_EQ(Load(made, picture), LoadStatus::Ok);
    EXPECT_FALSE(picture.jpeg);
    EXPECT_NEAR(picture.pixels[0], 250, 4);
}

TEST(JpegDecoded, TwelveBitIsNeverPassedThrough) {
    // This libjpeg-turbo build decodes 8-bit samples only, so the 12-bit file
    // is refused rather than embedded as a DCT stream PDF readers cannot show.
    imaging::Picture picture;
    EXPECT_EQ(Load(CorpusFile("libjpeg-turbo", "monkey12.jpg"), picture), LoadStatus::Failed);
    EXPECT_FALSE(picture.jpeg);
}

TEST(JpegDecoded, AFileCutShortIsRefusedNotPassedThrough) {
    std::vector<uint8_t> bytes = ReadAll(CorpusFile("libjpeg-turbo", "testorig.jpg"));
    bytes.resize(bytes.size() * 2 / 3);
    imaging::Picture picture;
    EXPECT_EQ(Load(WriteTempFile("cut.jpg", bytes), picture), LoadStatus::Failed);
    EXPECT_FALSE(picture.jpeg);
    EXPECT_FALSE(picture.HasPixels());
}

// What decides passthrough is read from the file's two ends; headers and
// trailers longer than the first reads must still be found.
TEST(JpegPassthrough, LongHeadersAndTrailersAreReadAsFarAsNeeded) {
    const std::vector<uint8_t> plain = EncodeJpeg(64, 48, {30, 90, 200}, {});
    std::vector<uint8_t> longHead(plain.begin(), plain.begin() + 2);
    for (int i = 0; i < 3; ++i) { // three APP15 segments of 65535 bytes after SOI
        longHead.insert(longHead.end(), {0xFF, 0xEF, 0xFF, 0xFF});
        longHead.insert(longHead.end(), 65533, uint8_t(0x41 + i));
    }
    longHead.insert(longHead.end(), plain.begin() + 2, plain.end());
    auto withTrailer = [&](size_t length) {
        std::vector<uint8_t> bytes = plain;
        bytes.insert(bytes.end(), length, 0x55);
        return bytes;
    };
    std::vector<uint8_t> noEnd = longHead;
    noEnd.resize(noEnd.size() - 2);
    std::vector<uint8_t> cutInHead = longHead;
    cutInHead.resize(100000);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool passes;
    };
    const Case cases[] = {
        {"header of 196 KB", longHead, true},
        {"trailer putting the end marker across two reads", withTrailer(65535), true},
        {"trailer of 200 KB", withTrailer(200000), true},
        {"long header, no end marker", noEnd, false},
        {"cut inside a long header", cutInHead, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        const LoadStatus status = Load(WriteTempFile("long.jpg", c.bytes), picture);
        if (!c.passes) {
            EXPECT_EQ(status, LoadStatus::Failed);
            EXPECT_FALSE(picture.jpeg);
            continue;
        }
        ASSERT_EQ(status, LoadStatus::Ok);
        EXPECT_EQ(picture.width, 64);
        ExpectPassthrough(picture, c.bytes, 3);
    }
}
