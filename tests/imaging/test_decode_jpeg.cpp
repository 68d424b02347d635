// JPEG: which files pass through untouched, and how the others are decoded.

#include "imaging/decoders/ImageIO.h"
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
    ASSERT_TRUE(picture.jpeg->bytes);
    const imaging::FileBytes& held = *picture.jpeg->bytes;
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

namespace {

// Where the `nth` segment with `marker` starts (at its 0xFF), following the
// segments from the start of the file up to the first scan's data.
size_t SegmentAt(const std::vector<uint8_t>& bytes, int marker, int nth = 0) {
    size_t pos = 2;
    while (pos + 4 <= bytes.size() && bytes[pos] == 0xFF) {
        if (bytes[pos + 1] == marker && nth-- == 0)
            return pos;
        if (bytes[pos + 1] == 0xDA)
            break;
        pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
    }
    ADD_FAILURE() << "no segment " << std::hex << marker;
    return 0;
}

std::vector<uint8_t> WithoutSegments(std::vector<uint8_t> bytes, int marker) {
    for (size_t at = SegmentAt(bytes, marker); at != 0;) {
        const size_t length = 2 + ((bytes[at + 2] << 8) | bytes[at + 3]);
        bytes.erase(bytes.begin() + at, bytes.begin() + at + length);
        at = 0;
        for (size_t pos = 2; pos + 4 <= bytes.size() && bytes[pos + 1] != 0xDA;
             pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]))
            if (bytes[pos + 1] == marker)
                at = pos;
    }
    return bytes;
}

std::vector<uint8_t> WithSegmentBefore(std::vector<uint8_t> bytes, int before,
                                       const std::vector<uint8_t>& segment) {
    const size_t at = SegmentAt(bytes, before);
    bytes.insert(bytes.begin() + at, segment.begin(), segment.end());
    return bytes;
}

} // namespace

// A file goes in unchanged only when a PDF reader can build every table its
// frame and scans use; any other is decoded, so its verdict is the one every
// other compression gives.
TEST(JpegDecoded, FilesWithMissingOrBrokenTablesAreDecodedNotCopied) {
    const std::vector<uint8_t> plain = EncodeJpeg(48, 32, {200, 40, 90}, {});
    const std::vector<uint8_t> progressive =
        EncodeJpeg(48, 32, {200, 40, 90}, {.progressive = true});

    std::vector<uint8_t> undefinedQuant = plain; // the first component uses table 3
    undefinedQuant[SegmentAt(plain, 0xC0) + 4 + 6 + 2] = 3;

    std::vector<uint8_t> undefinedDc = plain; // the first scan component's DC table is 3
    undefinedDc[SegmentAt(plain, 0xDA) + 4 + 2] = 0x30 | (plain[SegmentAt(plain, 0xDA) + 6] & 15);

    std::vector<uint8_t> undefinedAcProgressive = progressive; // an AC scan selects table 3
    std::vector<uint8_t> badBand = progressive;                // an AC scan starts at 129
    {
        size_t at = 0;
        for (size_t i = 0; i + 8 < progressive.size() && at == 0; ++i)
            if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA && progressive[i + 4] == 1 &&
                progressive[i + 7] > 0) // one component, Ss > 0
                at = i;
        ASSERT_NE(at, 0u);
        undefinedAcProgressive[at + 6] = (progressive[at + 6] & 0xF0) | 3;
        badBand[at + 7] = 129;
    }

    std::vector<uint8_t> overflowingCode = plain; // three codes of one bit
    {
        const size_t dht = SegmentAt(plain, 0xC4);
        uint8_t* counts = overflowingCode.data() + dht + 5;
        int moved = 0;
        for (int i = 15; i > 0 && moved < 3; --i)
            for (; counts[i] > 0 && moved < 3; ++moved) {
                --counts[i];
                ++counts[0];
            }
        ASSERT_EQ(moved, 3);
    }

    // An unused AC table of 300 codes.
    std::vector<uint8_t> tooManyCodes = {0xFF, 0xC4, 0x01, 0x3F, 0x13};
    for (int i = 0; i < 14; ++i)
        tooManyCodes.push_back(0);
    tooManyCodes.push_back(45);
    tooManyCodes.push_back(255);
    tooManyCodes.insert(tooManyCodes.end(), 300, 0x01);
    tooManyCodes = WithSegmentBefore(plain, 0xDA, tooManyCodes);

    // A quantisation table of 9 entries where 64 belong.
    std::vector<uint8_t> shortQuant = {0xFF, 0xDB, 0x00, 0x0C, 0x02};
    shortQuant.insert(shortQuant.end(), 9, 0x10);
    shortQuant = WithSegmentBefore(plain, 0xC0, shortQuant);

    // The scan again before the end marker: a sequential frame has one scan
    // per component.
    std::vector<uint8_t> secondScan = plain;
    secondScan.insert(secondScan.end() - 2, plain.begin() + SegmentAt(plain, 0xDA),
                      plain.end() - 2);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes; // libjpeg reads it; when not, the file is refused as damaged
    };
    const Case cases[] = {
        {"frame names an undefined quantisation table", undefinedQuant, false},
        // libjpeg falls back to the standard tables, which this encoder used.
        {"no Huffman tables at all", WithoutSegments(plain, 0xC4), true},
        {"scan selects an undefined DC table", undefinedDc, false},
        {"progressive AC scan selects an undefined table", undefinedAcProgressive, false},
        {"Huffman code overflows its length", overflowingCode, false},
        {"Huffman table of more than 256 codes", tooManyCodes, false},
        {"quantisation table cut short", shortQuant, false},
        {"sequential scan repeated", secondScan, false},
        {"progressive scan of a band past the block", badBand, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        const LoadStatus status = Load(WriteTempFile("tables.jpg", c.bytes), picture);
        EXPECT_FALSE(picture.jpeg);
        if (c.decodes) {
            EXPECT_EQ(status, LoadStatus::Ok);
            EXPECT_TRUE(picture.HasPixels());
        } else {
            EXPECT_EQ(status, LoadStatus::Failed);
        }
    }
}
