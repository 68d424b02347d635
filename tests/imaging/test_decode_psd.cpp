// Photoshop documents as ImageMagick 6 writes them, read back pixel for pixel
// against ImageMagick's own reading of the same file.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;
using testpdf::RunTool;
using testpdf::ToolResult;

namespace {

const QString kMagick = QStringLiteral("convert-im6.q16");

enum class Alpha { None, Graded, OnOff };

// Colours of every kind, opaque, with transparency from none to full down the
// rows, or with a transparent lower half. Graded colours are stored matted
// onto white, as Photoshop stores the merged image of a transparent document.
QImage Card(int width, int height, Alpha alpha) {
    QImage card(width, height,
                alpha == Alpha::None ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int a = alpha == Alpha::Graded  ? 255 - y * 255 / (height - 1)
                          : alpha == Alpha::OnOff ? (y < height / 2 ? 255 : 0)
                                                  : 255;
            const int matte = alpha == Alpha::Graded ? 255 - a : 0;
            const auto sample = [matte](int v) { return v + (255 - v) * matte / 255; };
            card.setPixelColor(x, y,
                               QColor(sample((x * 37 + y * 11) % 256),
                                      sample((x * 5 + y * 53) % 256), sample((250 + x * 19) % 256),
                                      a));
        }
    return card;
}

// The card written by ImageMagick with `options`.
QString MakePsd(const QString& name, const QImage& card, const QStringList& options) {
    const QString png = WriteTempFile(name + ".png", EncodeWithQt(card, "PNG"));
    const QString psd = TempPath(name + ".psd");
    const ToolResult made = RunTool(kMagick, QStringList{png} + options + QStringList{psd});
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return psd;
}

// ImageMagick's reading of the merged image, put onto white.
QImage MagickReading(const QString& psd, int width, int height) {
    const ToolResult decoded =
        RunTool(kMagick, {psd + "[0]", "-background", "white", "-alpha", "remove", "-alpha", "off",
                          "-depth", "8", "rgb:-"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    if (decoded.out.size() != qsizetype(width) * height * 3)
        return {};
    return QImage(reinterpret_cast<const uchar*>(decoded.out.constData()), width, height, width * 3,
                  QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGBA8888);
}

std::vector<uint8_t> BigEndian(uint64_t value, int bytes) {
    std::vector<uint8_t> out;
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return out;
}

// A document of our own making for what ImageMagick does not write: the
// header, empty sections and `data` after the compression field.
std::vector<uint8_t> Handmade(int width, int height, int channels, int depth, int mode,
                              int compression, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    for (const auto& part : {BigEndian(channels, 2), BigEndian(height, 4), BigEndian(width, 4),
                             BigEndian(depth, 2), BigEndian(mode, 2), BigEndian(0, 4),
                             BigEndian(0, 4), BigEndian(0, 4), BigEndian(compression, 2), data})
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

} // namespace

TEST(PsdDecoder, WhatImageMagickWritesReadsAsImageMagickReadsIt) {
    const int width = 23;
    const int height = 9;
    // ImageMagick 6 cannot read back its own indexed documents, and reads
    // CMYK with transparency with its black taken for transparency: those are
    // compared with the card they were made from.
    enum class Reference { Magick, Card };
    struct Case {
        const char* name;
        QImage card;
        QStringList options;
        PixelFormat format;
        Reference reference;
        int tolerance; // CMYK and 16-bit gray round on the way; unblending
                       // translucent 8-bit values rounds coarser
    };
    const QImage opaque = Card(width, height, Alpha::None);
    const QImage graded = Card(width, height, Alpha::Graded);
    const QImage halfClear = Card(width, height, Alpha::OnOff);
    const QStringList rle = {"-compress", "RLE"}, raw = {"-compress", "None"};
    const QStringList depth8 = {"-depth", "8"}, depth16 = {"-depth", "16"};
    const QStringList gray = {"-colorspace", "gray"}, cmyk = {"-colorspace", "cmyk"};
    const Case cases[] = {
        {"rgb-rle", opaque, depth8 + rle, PixelFormat::RGB8, Reference::Magick, 0},
        {"rgb-raw", opaque, depth8 + raw, PixelFormat::RGB8, Reference::Magick, 0},
        {"rgb16-rle", opaque, depth16 + rle, PixelFormat::RGB8, Reference::Magick, 0},
        {"rgb16-raw", opaque, depth16 + raw, PixelFormat::RGB8, Reference::Magick, 0},
        {"gray-rle", opaque, gray + depth8 + rle, PixelFormat::Gray8, Reference::Magick, 0},
        {"gray16-raw", opaque, gray + depth16 + raw, PixelFormat::Gray8, Reference::Magick, 1},
        {"cmyk-rle", opaque, cmyk + depth8 + rle, PixelFormat::RGB8, Reference::Magick, 1},
        {"cmyk16-raw", opaque, cmyk + depth16 + raw, PixelFormat::RGB8, Reference::Magick, 1},
        {"indexed", TestCard(width, height), depth8 + QStringList{"-type", "palette"},
         PixelFormat::RGB8, Reference::Card, 0},
        {"rgba-rle", graded, depth8 + rle, PixelFormat::RGBA8, Reference::Magick, 2},
        {"rgba16-raw", graded, depth16 + raw, PixelFormat::RGBA8, Reference::Magick, 2},
        {"graya-rle", graded, gray + depth8 + rle, PixelFormat::GrayA8, Reference::Magick, 2},
        {"cmyka-raw", halfClear, cmyk + depth8 + raw, PixelFormat::RGBA8, Reference::Card, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString psd = MakePsd(c.name, c.card, c.options);
        imaging::Picture picture;
        ASSERT_EQ(Load(psd, picture), LoadStatus::Ok);
        EXPECT_EQ(picture.format, c.format);
        const QImage theirs = c.reference == Reference::Magick ? MagickReading(psd, width, height)
                                                               : MergedOntoWhite(c.card);
        ASSERT_FALSE(theirs.isNull());
        EXPECT_LE(MaxChannelDifference(MergedOntoWhite(ToRgba(picture)), theirs), c.tolerance);
    }
}

TEST(PsdDecoder, BitmapModeAndLargeDocumentsAreRead) {
    // 10 x 2 bitmap, black where a bit is set: row 0 eight black pixels, row 1 two at its end.
    const std::vector<uint8_t> bits = {0xFF, 0x00, 0x00, 0xC0};
    imaging::Picture picture;
    ASSERT_EQ(Load(WriteTempFile("bitmap.psd", Handmade(10, 2, 1, 1, 0, 0, bits)), picture),
              LoadStatus::Ok);
    ASSERT_EQ(picture.format, PixelFormat::Bilevel);
    EXPECT_EQ(picture.pixels[0], 0x00);
    EXPECT_EQ(picture.pixels[2] & 0xC0, 0xC0);
    EXPECT_EQ(picture.pixels[3] & 0xC0, 0x00);

    // PSB: 8-byte layer section length and 4-byte row counts.
    std::vector<uint8_t> psb = Handmade(3, 1, 1, 8, 1, 1, {});
    psb[5] = 2;
    const std::vector<uint8_t> tail = {0, 0, 0, 2, 0xFE, 0x42};
    psb.insert(psb.end() - 2, 4, 0); // the layer section length grows to 8 bytes
    psb.insert(psb.end(), tail.begin(), tail.end());
    ASSERT_EQ(Load(WriteTempFile("large.psb.psd", psb), picture), LoadStatus::Ok);
    EXPECT_EQ(picture.format, PixelFormat::Gray8);
    EXPECT_EQ(picture.pixels, std::vector<uint8_t>(3, 0x42));
}

TEST(PsdDecoder, DamagedOrOversizedDocumentsAreNamedFailures) {
    const QString psd =
        MakePsd("whole", Card(40, 30, Alpha::None), {"-depth", "8", "-compress", "RLE"});
    const std::vector<uint8_t> whole = ReadAll(psd);
    ASSERT_GT(whole.size(), 200u);

    const std::vector<uint8_t> truncated(whole.begin(), whole.end() - 40);
    // Every coded byte of the merged image's last rows set to a run longer than a row.
    std::vector<uint8_t> corrupted = whole;
    std::fill(corrupted.end() - 60, corrupted.end(), 0x81);
    // The merged image's header claims 16 channels the data does not hold.
    std::vector<uint8_t> lying = whole;
    lying[13] = 16;
    for (const auto& [name, bytes] :
         {std::pair{"truncated.psd", truncated}, std::pair{"corrupted.psd", corrupted},
          std::pair{"lying.psd", lying}}) {
        SCOPED_TRACE(name);
        imaging::Picture picture;
        EXPECT_EQ(Load(WriteTempFile(name, bytes), picture), LoadStatus::Failed);
        EXPECT_FALSE(picture.HasPixels());
        EXPECT_TRUE(imaging::TooLargeReason().isEmpty());
    }

    // 30000 x 30000 is a valid document but over the size limit: named as too large.
    imaging::Picture picture;
    EXPECT_EQ(Load(WriteTempFile("huge.psd", Handmade(30000, 30000, 3, 8, 3, 0, {})), picture),
              LoadStatus::Failed);
    EXPECT_EQ(imaging::LastTooLargeSize().width, 30000);
    EXPECT_EQ(imaging::LastTooLargeSize().height, 30000);
}
