// PNG decoding checked against Qt's own PNG reader over the whole PngSuite.

#include "support/decode_test_support.h"

#include <QDir>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PixelFormat;

namespace {

// A missing directory yields an empty list rather than an error, so both callers assert the file
// count before they loop.
QStringList SuiteFiles(const QString& pattern) {
    return QDir(CorpusFile("pngsuite", "")).entryList({pattern}, QDir::Files, QDir::Name);
}

// Qt applies the colour key of 16-bit RGB files to fewer pixels than the file
// marks; the same picture stored at 8 bits serves as the reference instead.
QString ReferenceFor(const QString& name) {
    if (name == "tbbn2c16.png" || name == "tbgn2c16.png")
        return "tbrn2c08.png";
    return name;
}

} // namespace

TEST(PngSuite, EveryValidFileMatchesAnIndependentReader) {
    // The wildcard set leaves out names that begin with x, which CorruptFilesAreRefused takes
    // instead.
    const QStringList files = SuiteFiles("[!x]*.png");
    ASSERT_GT(files.size(), 150);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = CorpusFile("pngsuite", name);
        imaging::Picture picture;
        ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
        QImageReader reader(CorpusFile("pngsuite", ReferenceFor(name)));
        const QImage reference = reader.read();
        // A failed reference read gives a null image, which must stop the test before its size and
        // pixels are compared.
        ASSERT_FALSE(reference.isNull());
        ASSERT_EQ(picture.width, reference.width());
        ASSERT_EQ(picture.height, reference.height());
        // Both sides are flattened before the comparison, ours here and Qt's by MergedOntoWhite.
        // The tolerance of 1 leaves room for different rounding.
        imaging::RemoveAlphaChannel(picture);
        EXPECT_FALSE(imaging::HasAlpha(picture.format));
        EXPECT_LE(MaxChannelDifference(ToRgba(picture), MergedOntoWhite(reference)), 1);
    }
}

TEST(PngSuite, CorruptFilesAreRefused) {
    const QStringList files = SuiteFiles("x*.png");
    ASSERT_EQ(files.size(), 14);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        imaging::Picture picture;
        EXPECT_EQ(Load(CorpusFile("pngsuite", name), picture), LoadStatus::Failed);
        // A refused file must also leave the picture empty, with no half-decoded rows behind.
        EXPECT_TRUE(picture.IsEmpty());
        EXPECT_FALSE(picture.HasPixels());
    }
}

TEST(PngSuite, FormatsFollowTheColourType) {
    struct Case {
        const char* name;
        PixelFormat format;
    };
    // Samples of 16 bits come out as 8, palettes are expanded to RGB, and transparency stored
    // apart from the samples adds an alpha channel: tbbn0g04 is gray in the file but GrayA8 here.
    const Case cases[] = {
        {"basn0g01.png", PixelFormat::Bilevel}, {"basi0g01.png", PixelFormat::Bilevel},
        {"basn0g04.png", PixelFormat::Gray8},   {"basn0g16.png", PixelFormat::Gray8},
        {"basn3p08.png", PixelFormat::RGB8},    {"basn4a16.png", PixelFormat::GrayA8},
        {"basn6a08.png", PixelFormat::RGBA8},   {"tbbn0g04.png", PixelFormat::GrayA8},
        {"tbrn2c08.png", PixelFormat::RGBA8},   {"tp1n3p08.png", PixelFormat::RGBA8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging::Picture picture;
        ASSERT_EQ(Load(CorpusFile("pngsuite", c.name), picture), LoadStatus::Ok);
        EXPECT_EQ(picture.format, c.format);
        // The buffer holds exactly the rows, with nothing missing and nothing after the last one.
        EXPECT_EQ(picture.pixels.size(), picture.Stride() * picture.height);
    }
}
