// Thumbnails for the image list: they fit the box, keep the picture's shape
// and fail exactly when the full load fails.

#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace decodetest;
using imaging::LoadStatus;

namespace {

// Paths of the pictures in three corpus folders, without the licence and text files that lie
// beside them. A folder that is missing adds nothing here; the count in the test below notices
// that.
QStringList CorpusFiles() {
    QStringList files;
    for (const char* set : {"pngsuite", "libtiff", "libjpeg-turbo"}) {
        const QDir dir(CorpusFile(set, ""));
        for (const QString& name : dir.entryList(QDir::Files))
            if (!name.startsWith("LICENSE") && !name.endsWith(".txt"))
                files << dir.filePath(name);
    }
    return files;
}

// Damaged and valid variants of every family.
QStringList Variants() {
    // Three files per family: whole, cut to the first half of its bytes, and empty. The last path
    // is only named and never written, so it stands for a missing file.
    QStringList files;
    for (const Family& f : EveryFamily()) {
        files << WriteTempFile("thumb" + f.ext, f.bytes);
        std::vector<uint8_t> cut = f.bytes;
        cut.resize(cut.size() / 2);
        files << WriteTempFile("thumb-cut" + f.ext, cut);
        files << WriteTempFile("thumb-empty" + f.ext, {});
    }
    files << TempPath("thumb-missing.png");
    return files;
}

} // namespace

// Loads every file both ways and compares the two statuses, so the kind of failure must agree too,
// not just the fact of it.
TEST(Thumbnail, FailsExactlyWhenTheFullLoadFails) {
    const QStringList files = CorpusFiles() + Variants();
    // Guards against passing on an empty or incomplete corpus.
    ASSERT_GT(files.size(), 200);
    int failures = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        imaging::Picture picture;
        const LoadStatus full = Load(path, picture);
        // Starts as Ok, so a thumbnail that fails without setting its status is caught as a
        // mismatch.
        LoadStatus thumbStatus = LoadStatus::Ok;
        const QImage thumb = imaging::LoadThumbnail(path, 96, 96, &thumbStatus);
        EXPECT_EQ(thumbStatus, full);
        EXPECT_EQ(thumb.isNull(), full != LoadStatus::Ok);
        failures += full != LoadStatus::Ok;
    }
    // Without enough failing files the comparison would say little about failures.
    EXPECT_GT(failures, 20); // the corpus's corrupt files and the damaged variants
}

// The side that meets the box first sets the scale: in a box of 100 x 30 the height does, giving
// 45 x 30, and in one of 60 x 60 the width, giving 60 x 39.
TEST(Thumbnail, FitsTheBoxAndKeepsTheShape) {
    struct Case {
        QString path;
        int boxW, boxH;
        QSize expected;
    };
    const Case cases[] = {
        {CorpusFile("libjpeg-turbo", "testorig.jpg"), 60, 60, {60, 39}},    // DCT-scaled
        {CorpusFile("libjpeg-turbo", "testimgari.jpg"), 100, 30, {45, 30}}, // decoded in full
        {CorpusFile("libtiff", "testfax4.tiff"), 80, 80, {58, 80}},
        {CorpusFile("pngsuite", "basn6a08.png"), 16, 16, {16, 16}},
        {CorpusFile("pngsuite", "basn6a08.png"), 100, 100, {32, 32}}, // never enlarged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QImage thumb = imaging::LoadThumbnail(c.path, c.boxW, c.boxH);
        ASSERT_FALSE(thumb.isNull());
        // The box is a hard limit, while the other side may be rounded either way and so gets one
        // pixel of tolerance.
        EXPECT_LE(thumb.width(), c.boxW);
        EXPECT_LE(thumb.height(), c.boxH);
        EXPECT_NEAR(thumb.width(), c.expected.width(), 1);
        EXPECT_NEAR(thumb.height(), c.expected.height(), 1);
    }
}

TEST(Thumbnail, ShowsTheSameColoursAsThePicture) {
    const QImage card = TestCard(64, 32);
    const QImage thumb =
        imaging::LoadThumbnail(WriteTempFile("card.png", EncodeWithQt(card, "PNG")), 32, 32);
    // The card is 64 x 32, so its width fills the box at half size and the height becomes 16. The
    // samples lie near the corners, away from borders where scaling mixes neighbouring colours.
    ASSERT_EQ(thumb.size(), QSize(32, 16));
    EXPECT_EQ(thumb.pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(thumb.pixelColor(30, 2), QColor(0, 0, 255));
    // Transparent areas show white, as on the page.
    QImage clear(8, 8, QImage::Format_RGBA8888);
    // Qt::transparent is black with zero alpha, so merely dropping the alpha would show black.
    clear.fill(Qt::transparent);
    const QImage white =
        imaging::LoadThumbnail(WriteTempFile("clear.png", EncodeWithQt(clear, "PNG")), 8, 8);
    EXPECT_EQ(white.pixelColor(4, 4), QColor(255, 255, 255));
    // A JPEG thumbnail comes from the scaled decode and keeps its colours.
    const QImage jpeg =
        imaging::LoadThumbnail(WriteTempFile("card.jpg", EncodeWithQt(card, "JPG")), 32, 32);
    ASSERT_EQ(jpeg.size(), QSize(32, 16));
    // JPEG is lossy, so the colours are compared with a tolerance, unlike the PNG's above.
    EXPECT_NEAR(jpeg.pixelColor(2, 2).red(), 255, 12);
    EXPECT_NEAR(jpeg.pixelColor(30, 2).blue(), 255, 12);
}
