// lumora2pdf on photos as cameras and phones store them: turned upright by
// their orientation tag (or not, with --no-auto-orient), and HEIC, AVIF and
// JPEG XL files. Pages are rendered with poppler and compared with
// ImageMagick's and the formats' own tools' readings.

#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testpdf;

namespace {

// Mean difference of two renderings of the same photo by different readers
// (about 7 of 255); a wrong turn or mirror gives 70 to 90.
constexpr double kTolerance = 20.0;

class PhotosTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    ToolResult Run(const QStringList& args) {
        return RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    }

    static QString Landscape(int value) {
        return decodetest::CorpusFile("exif-orientation", QString("Landscape_%1.jpg").arg(value));
    }

    // ImageMagick's reading, upright or as stored, scaled to w x h.
    QImage Magick(const QString& path, bool upright, int w, int h) {
        const QString out = Path("magick.png");
        QStringList args{path};
        if (upright)
            args << "-auto-orient";
        RunTool("convert-im6.q16", args << "-resize" << QString("%1x%2!").arg(w).arg(h) << out);
        return QImage(out).convertToFormat(QImage::Format_RGBA8888);
    }

    // The top-left w x h of a rendered A4 page, where the picture sits.
    static QImage Drawn(const QString& pdf, int page, int w, int h) {
        return RenderPage(pdf, page).copy(0, 0, w, h).convertToFormat(QImage::Format_RGBA8888);
    }

    QTemporaryDir dir;
};

} // namespace

// One PDF per picture, every orientation value 0 to 8: each A4 page shows
// the 1800 x 1200 photo upright across its top (595 x 396 points).
TEST_F(PhotosTest, EveryOrientationUprightInOnePdfPerPicture) {
    QStringList args{"-q", "-d", Path("out")};
    for (int value = 0; value <= 8; ++value)
        args << Landscape(value);
    const ToolResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (int value = 0; value <= 8; ++value) {
        SCOPED_TRACE(value);
        const QString pdf = Path(QString("out/Landscape_%1.pdf").arg(value));
        ASSERT_TRUE(QFile::exists(pdf));
        EXPECT_LT(decodetest::MeanChannelDifference(Drawn(pdf, 1, 595, 396),
                                                    Magick(Landscape(value), true, 595, 396)),
                  kTolerance);
        // Passed through: the picture's bytes are the image stream.
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        QFile file(Landscape(value));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(RawStream(pdf, pages[0].images[0].object), file.readAll());
    }
}

// --no-auto-orient: the stored pixels, 5 to 8 standing 1200 x 1800 (their
// A4 fit is 561 x 842 points).
TEST_F(PhotosTest, NoAutoOrientGivesTheStoredPixels) {
    const ToolResult r = Run({"-q", "--no-auto-orient", "--compression", "lzw", "-o",
                              Path("stored.pdf"), Landscape(3), Landscape(6)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_LT(decodetest::MeanChannelDifference(Drawn(Path("stored.pdf"), 1, 595, 396),
                                                Magick(Landscape(3), false, 595, 396)),
              kTolerance);
    EXPECT_LT(decodetest::MeanChannelDifference(Drawn(Path("stored.pdf"), 2, 561, 842),
                                                Magick(Landscape(6), false, 561, 842)),
              kTolerance);
}

// HEIC, AVIF and JPEG XL pages match heif-convert, avifdec and djxl; a damaged
// file is named on standard error and the others are still written.
TEST_F(PhotosTest, HeicAvifAndJpegXlPages) {
    // 300 x 200 from ImageMagick's built-in rose, a real picture with detail.
    const QString png = Path("rose.png");
    RunTool("convert-im6.q16", {"rose:", "-resize", "300x200!", png});
    struct Entry {
        QString file, encoder, decoder;
        QStringList encodeArgs;
    };
    const std::vector<Entry> entries = {
        {Path("rose.heic"), "heif-enc", "heif-convert", {"-q", "90", png, "-o", Path("rose.heic")}},
        {Path("rose.avif"),
         "avifenc",
         "avifdec",
         {"--min", "8", "--max", "8", png, Path("rose.avif")}},
        {Path("rose.jxl"), "cjxl", "djxl", {png, Path("rose.jxl")}},
    };
    QStringList args{"-q", "--compression", "lzw", "-o", Path("formats.pdf")};
    for (const Entry& e : entries) {
        RunTool(e.encoder, e.encodeArgs);
        ASSERT_TRUE(QFile::exists(e.file)) << e.encoder.toStdString();
        args << e.file;
    }
    QFile damaged(Path("damaged.heic"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    QFile heic(Path("rose.heic"));
    ASSERT_TRUE(heic.open(QIODevice::ReadOnly));
    damaged.write(heic.readAll().left(300));
    damaged.close();
    args << Path("damaged.heic");

    const ToolResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("damaged.heic")) << r.err.toStdString();
    EXPECT_EQ(PdfInfoField(Path("formats.pdf"), "Pages"), "3");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(entries[i].file.toStdString());
        const QString tool = Path(QString("tool%1.png").arg(i));
        RunTool(entries[i].decoder, {entries[i].file, tool});
        const QImage reference =
            QImage(tool)
                .convertToFormat(QImage::Format_RGBA8888)
                .scaled(595, 396, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(decodetest::MeanChannelDifference(Drawn(Path("formats.pdf"), i + 1, 595, 396),
                                                    reference),
                  kTolerance);
    }
}
