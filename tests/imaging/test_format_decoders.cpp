// The formats beyond JPEG, PNG, TIFF and GIF: WebP, JPEG 2000 and the broad
// fallback decoder, each checked pixel for pixel against what was encoded.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;

namespace {

// Encodes small pictures in memory, writes them to temporary files through LoadBytes and compares
// what Load returns with the source. Other tests feed in scripts and SVG text, to see what is
// drawn and what is refused. The last two look at which libraries the process has mapped, before
// and after a picture needs them. They therefore need a process where no earlier test has already
// brought those libraries in.
imaging::Picture LoadBytes(const QString& name, const std::vector<uint8_t>& bytes,
                           LoadStatus expected = LoadStatus::Ok) {
    imaging::Picture picture;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // After a mismatch the caller still gets the picture, in whatever state Load left it.
    EXPECT_EQ(Load(WriteTempFile(name, bytes), picture), expected) << name.toStdString();
    return picture;
}

} // namespace

TEST(FormatDecoders, LosslessFamiliesGiveBackTheEncodedPixels) {
    const QImage card = TestCard(24, 16);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // JPEG 2000 appears twice, once as .jp2 and once as .j2k, with the encoder's flag set
    // differently for each.
    const Case cases[] = {
        {"card.webp", EncodeWebp(card, false)},    {"card.jp2", EncodeJpeg2000(card, true)},
        {"card.j2k", EncodeJpeg2000(card, false)}, {"card.bmp", EncodeWithQt(card, "BMP")},
        {"card.ppm", EncodeWithQt(card, "PPM")},   {"card.tga", EncodeTga(card)},
        {"card.ico", EncodeWithQt(card, "ICO")},   {"card.xpm", EncodeWithQt(card, "XPM")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imaging::Picture picture = LoadBytes(c.name, c.bytes);
        // All of them must come back without an alpha channel, even from ICO, which has room for
        // transparency.
        EXPECT_EQ(picture.format, PixelFormat::RGB8);
        EXPECT_EQ(MaxChannelDifference(ToRgba(picture), card), 0);
    }
}

TEST(FormatDecoders, AlphaAndGrayKeepTheirChannels) {
    QImage rgba(8, 8, QImage::Format_RGBA8888);
    rgba.fill(QColor(10, 20, 30, 100));
    imaging::Picture webp = LoadBytes("alpha.webp", EncodeWebp(rgba, true));
    ASSERT_EQ(webp.format, PixelFormat::RGBA8);
    // The fourth byte is the alpha of the first pixel.
    EXPECT_EQ(webp.pixels[3], 100);
    // The colours must come back unmultiplied: red stays 10, where premultiplying by 100/255 would
    // leave 4.
    EXPECT_EQ(MaxChannelDifference(ToRgba(webp), rgba), 0);

    QImage gray(9, 5, QImage::Format_Grayscale8);
    gray.fill(77);
    const imaging::Picture pgm = LoadBytes("gray.pgm", EncodeWithQt(gray, "PGM"));
    EXPECT_EQ(pgm.format, PixelFormat::Gray8);
    // 9 * 5 = 45 bytes, so the rows are tightly packed, unlike QImage's own, which are padded to
    // 12 bytes.
    EXPECT_EQ(pgm.pixels, std::vector<uint8_t>(45, 77));
}

TEST(FormatDecoders, BlackAndWhiteFormatsStayOneBit) {
    QImage mono(10, 3, QImage::Format_Mono);
    mono.fill(1); // colour index 1
    // Index 0 is white and index 1 black, so the fill above makes the whole picture black.
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.setPixel(0, 0, 0); // one white pixel
    for (const char* format : {"PBM", "XBM"}) {
        SCOPED_TRACE(format);
        const imaging::Picture picture =
            LoadBytes(QString("mono.") + QString(format).toLower(), EncodeWithQt(mono, format));
        ASSERT_EQ(picture.format, PixelFormat::Bilevel);
        // 10 pixels need 10 bits, which round up to 2 bytes a row.
        EXPECT_EQ(picture.Stride(), 2u);
        // Only the first two pixels are looked at. PBM itself stores black as 1, so the bits are
        // the other way round in the Picture.
        EXPECT_EQ(picture.pixels[0] & 0xC0, 0x80); // white then black, bit set = white
        EXPECT_EQ(MaxChannelDifference(ToRgba(picture), mono), 0);
    }
}

TEST(FormatDecoders, DrawingScriptsAreNotPictures) {
    // GraphicsMagick would draw this script, pulling in another file; the
    // fallback decoder accepts picture formats only.
    const std::string script = "push graphic-context\nviewbox 0 0 8 8\n"
                               "image over 0,0 8,8 '" LUMORA_TEST_DATA_DIR
                               "/corpus/pngsuite/basn2c08.png'\npop graphic-context\n";
    // The same script under its own extension, under a picture's and under none: the name must not
    // decide whether it is refused.
    for (const char* name : {"script.mvg", "script.bmp", "script"})
        LoadBytes(name, std::vector<uint8_t>(script.begin(), script.end()), LoadStatus::Failed);
}

TEST(FormatDecoders, SvgIsDrawnAtItsOwnSize) {
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                            "<rect width='20' height='10' fill='#ff0000'/></svg>";
    const imaging::Picture picture = LoadBytes("red.svg", {svg.begin(), svg.end()});
    EXPECT_EQ(picture.width, 20);
    EXPECT_EQ(picture.height, 10);
    // Stops here if nothing was drawn, before a pixel is read.
    ASSERT_TRUE(picture.HasPixels());
    EXPECT_EQ(ToRgba(picture).pixelColor(5, 5), QColor(255, 0, 0));
}

// Text is drawn with the fonts the map beside the program names, whatever
// family the file asks for.
TEST(FormatDecoders, SvgTextIsDrawn) {
    // Each family has to give visible letters, whether or not a font of that name is installed.
    for (const char* family : {"Helvetica", "Times", "DejaVu Sans"}) {
        SCOPED_TRACE(family);
        const std::string svg = std::string("<svg xmlns='http://www.w3.org/2000/svg' width='80' "
                                            "height='30'><rect width='80' height='30' "
                                            "fill='#ffffff'/><text x='4' y='24' font-family='") +
                                family + "' font-size='24' fill='#000000'>Hi</text></svg>";
        const imaging::Picture picture = LoadBytes("text.svg", {svg.begin(), svg.end()});
        ASSERT_TRUE(picture.HasPixels());
        const QImage image = ToRgba(picture);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        EXPECT_GT(dark, 40) << "the letters are drawn";
        // The text starts at x = 4 and two letters of size 24 end well before x = 70, so this
        // point must still be background.
        EXPECT_EQ(qGray(image.pixel(70, 5)), 255) << "and nothing else";
    }
}

TEST(FormatDecoders, SvgCannotPullInOtherFiles) {
    const std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' "
        "xmlns:xlink='http://www.w3.org/1999/xlink' width='20' height='10'>"
        "<rect width='20' height='10' fill='#ffffff'/>"
        "<image x='0' y='0' width='10' height='10' xlink:href='" LUMORA_TEST_DATA_DIR
        "/corpus/pngsuite/basn2c08.png'/></svg>";
    // Calls Load directly, because LoadBytes accepts just one status and here two are right.
    imaging::Picture picture;
    const LoadStatus status = Load(WriteTempFile("linked.svg", {svg.begin(), svg.end()}), picture);
    if (status == LoadStatus::Ok) // drawn without the linked file, or refused outright
        EXPECT_EQ(ToRgba(picture).pixelColor(5, 5), QColor(255, 255, 255));
    else
        EXPECT_EQ(status, LoadStatus::Failed);
}

namespace {

// Linux lists every mapped file with its path in /proc/self/maps, so part of a library's name is
// enough to find it. If the list cannot be read the answer is false, which the EXPECT_TRUE checks
// in both tests would reveal.
bool Mapped(const char* library) {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// GraphicsMagick and its dependencies are mapped only once a picture needs
// the fallback decoder; the common formats never pay for them.
TEST(FormatDecoders, FallbackDecoderIsLoadedAtItsFirstPicture) {
    // The families that must load without the fallback decoder; any others in EveryFamily are
    // skipped, as they might bring it in.
    const QStringList own = {"jpeg", "png", "tiff", "gif", "webp", "jp2", "j2k"};
    const std::vector<Family> families = EveryFamily();
    for (const Family& f : families)
        if (own.contains(f.name))
            LoadBytes("family" + f.ext, f.bytes);
    EXPECT_FALSE(Mapped("libGraphicsMagick"));
    EXPECT_FALSE(Mapped("libmagickdecoder"));
    const QImage card = TestCard(12, 8);
    // BMP is not among the names above, so this picture is the one that calls for the fallback.
    const imaging::Picture bmp = LoadBytes("card.bmp", EncodeWithQt(card, "BMP"));
    EXPECT_EQ(MaxChannelDifference(ToRgba(bmp), card), 0);
    // These also prove that the names searched for are right; a misspelt one would have passed the
    // EXPECT_FALSE checks unnoticed.
    EXPECT_TRUE(Mapped("libmagickdecoder"));
    EXPECT_TRUE(Mapped("libGraphicsMagick"));
}

// The families in plug-ins of their own are mapped only once one of their
// pictures comes, each by itself; the plug-in is the program's only way to
// their codec library.
TEST(FormatDecoders, CodecPluginsAreLoadedAtTheirFirstPicture) {
    const std::vector<Family> families = EveryFamily();
    // A name that matches no family loads nothing, without an error.
    auto load = [&families](const QString& name) {
        for (const Family& f : families)
            if (f.name == name)
                LoadBytes("family" + f.ext, f.bytes);
    };
    for (const char* name : {"jpeg", "png", "tiff", "gif"})
        load(name);
    // The prefix "liblumora-" covers every plug-in named that way in one check.
    for (const char* library : {"liblumora-", "libheif", "libjxl"})
        EXPECT_FALSE(Mapped(library)) << library;
    load("webp");
    EXPECT_TRUE(Mapped("liblumora-webp.so"));
    // Checked after each step, so that a plug-in arriving along with another one is noticed.
    EXPECT_FALSE(Mapped("liblumora-jpeg2000.so"));
    load("jp2");
    EXPECT_TRUE(Mapped("liblumora-jpeg2000.so"));
    EXPECT_FALSE(Mapped("liblumora-heif.so"));
    EXPECT_FALSE(Mapped("libheif"));
}
