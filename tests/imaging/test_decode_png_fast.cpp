// The whole-buffer PNG path gives exactly libpng's pixels, and leaves every
// layout it does not take, and every damaged file, to libpng.

#include "imaging/PngDecoder.h"
#include "imaging/PngInflate.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::detail::FastPng;

namespace {

imaging::LoadStatus DecodeBoth(const std::vector<uint8_t>& bytes, imaging::Picture& fast,
                               imaging::Picture& reference) {
    imaging::IOControl io;
    const LoadStatus status = imaging::detail::DecodePng(bytes, io, fast);
    EXPECT_EQ(imaging::detail::DecodePngWithLibpng(bytes, io, reference), status);
    return status;
}

void ExpectSamePicture(const imaging::Picture& a, const imaging::Picture& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.format, b.format);
    EXPECT_TRUE(a.pixels == b.pixels);
}

FastPng FastPath(const std::vector<uint8_t>& bytes) {
    imaging::IOControl io;
    imaging::Picture picture;
    return imaging::detail::DecodePngWholeBuffer(bytes, io, picture);
}

// Grainy pictures, so that the writer's adaptive filtering uses every
// filter type, stored by Qt's writer (8 KiB IDAT chunks) at 8 or 16 bits.
std::vector<uint8_t> NoisyPng(QImage::Format format, int w, int h) {
    QImage image(w, h, format);
    image.fill(Qt::black);
    QRandomGenerator random(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w && y < h - 4; ++x) { // black bottom rows: filter None
            const int base = (x * 3 + y * 2) % 256;
            const int grain = static_cast<int>(random.bounded(24));
            QColor c(base, (base + grain) % 256, (255 - base + y) % 256,
                     image.hasAlphaChannel() ? 40 + (x + grain) % 200 : 255);
            if (format == QImage::Format_RGBA64 || format == QImage::Format_RGBX64)
                c = QColor::fromRgba64(c.red() * 257 + grain, c.green() * 257 + grain * 3,
                                       c.blue() * 257 + x, c.alpha() * 257);
            image.setPixelColor(x, y, c);
        }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.write(image);
    return {data.begin(), data.end()};
}

// Offsets of the chunks of a PNG, in file order.
std::vector<size_t> ChunkOffsets(const std::vector<uint8_t>& png) {
    std::vector<size_t> offsets;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        offsets.push_back(pos);
        const uint32_t length = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                                uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        pos += 12 + length;
    }
    return offsets;
}

void FixCrc(std::vector<uint8_t>& png, size_t chunk) {
    const uint32_t length = uint32_t(png[chunk]) << 24 | uint32_t(png[chunk + 1]) << 16 |
                            uint32_t(png[chunk + 2]) << 8 | png[chunk + 3];
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data() + chunk + 4, 4 + length));
    for (int i = 0; i < 4; ++i)
        png[chunk + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The filter types the rows of a plain (not interlaced) PNG use, as a bit set.
unsigned FilterTypes(const std::vector<uint8_t>& png, size_t rowBytes, int height) {
    std::vector<uint8_t> stream;
    for (size_t pos : ChunkOffsets(png))
        if (std::string(png.begin() + pos + 4, png.begin() + pos + 8) == "IDAT")
            stream.insert(stream.end(), png.begin() + pos + 8,
                          png.begin() + pos + 8 + Be32(png.data() + pos));
    std::vector<uint8_t> raw((rowBytes + 1) * height);
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, stream.data(), stream.size()) != Z_OK)
        return 0;
    unsigned used = 0;
    for (int y = 0; y < height; ++y)
        used |= 1u << raw[(rowBytes + 1) * y];
    return used;
}

} // namespace

TEST(PngFastPath, GivesLibpngsPixelsForEveryPngSuiteFile) {
    const QStringList files =
        QDir(CorpusFile("pngsuite", "")).entryList({"*.png"}, QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), 160);
    int taken = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<uint8_t> bytes = ReadAll(CorpusFile("pngsuite", name));
        imaging::Picture fast, reference;
        if (DecodeBoth(bytes, fast, reference) == LoadStatus::Ok)
            ExpectSamePicture(fast, reference);
        taken += FastPath(bytes) == FastPng::Decoded ? 1 : 0;
    }
    // The plain 8- and 16-bit layouts (basn0g08, basn2c16, f00n2c08, ...).
    EXPECT_GT(taken, 20);
}

TEST(PngFastPath, TakesCommonLayoutsOfEveryFilterAndDepth) {
    struct Case {
        QImage::Format format;
        int bytesPerPixel;
    };
    const Case cases[] = {{QImage::Format_RGB888, 3},     {QImage::Format_RGBA8888, 4},
                          {QImage::Format_Grayscale8, 1}, {QImage::Format_RGBA64, 8},
                          {QImage::Format_RGBX64, 6},     {QImage::Format_Grayscale16, 2}};
    unsigned filters = 0;
    for (const auto& [format, bytesPerPixel] : cases) {
        SCOPED_TRACE(static_cast<int>(format));
        const std::vector<uint8_t> bytes = NoisyPng(format, 301, 97);
        filters |= FilterTypes(bytes, 301 * size_t(bytesPerPixel), 97);
        EXPECT_GT(ChunkOffsets(bytes).size(), 4u) << "several IDAT chunks";
        EXPECT_EQ(FastPath(bytes), FastPng::Decoded);
        imaging::Picture fast, reference;
        ASSERT_EQ(DecodeBoth(bytes, fast, reference), LoadStatus::Ok);
        ExpectSamePicture(fast, reference);
    }
    EXPECT_EQ(filters, 0x1Fu) << "every filter type, 0 to 4, was met";
}

TEST(PngFastPath, LeavesOtherLayoutsToLibpng) {
    for (const char* name : {"basn3p08.png", "basi2c08.png", "tbrn2c08.png", "basn0g04.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FastPath(ReadAll(CorpusFile("pngsuite", name))), FastPng::NotHandled);
    }
}

TEST(PngFastPath, DamagedImageDataIsRefusedAsLibpngRefusesIt) {
    const std::vector<uint8_t> good = NoisyPng(QImage::Format_RGBA64, 200, 120);
    const std::vector<size_t> chunks = ChunkOffsets(good);
    ASSERT_GT(chunks.size(), 4u);
    const size_t idat = chunks[chunks.size() / 2]; // an IDAT in the middle
    ASSERT_EQ(std::string(good.begin() + idat + 4, good.begin() + idat + 8), "IDAT");

    std::vector<uint8_t> badCrc = good;
    badCrc[idat + 100] ^= 0x55;
    std::vector<uint8_t> badData = badCrc;
    FixCrc(badData, idat);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + idat + 50);
    std::vector<uint8_t> badLength = good;
    badLength[idat] = 0x7F;

    for (const auto& [what, bytes] : {std::pair{"checksum", badCrc},
                                      {"data", badData},
                                      {"cut short", cut},
                                      {"length", badLength}}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(FastPath(bytes), FastPng::NotHandled);
        imaging::Picture fast, reference;
        EXPECT_EQ(DecodeBoth(bytes, fast, reference), LoadStatus::Failed);
        EXPECT_FALSE(fast.HasPixels());
    }
}
