// Smaller PDFs when asked, through the built lumora2pdf: the resolution cap,
// the JPEG quality, gray and 1-bit pages (CCITT G4) and the size written in
// the summary. Read back with qpdf, pdfimages and pdftoppm.

#include "engine/WrittenSize.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testpdf;

namespace {

class SmallPdfTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    ToolResult Run(QStringList args) {
        return RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    }

    // A smooth photo-like picture (gradients and a soft disc) as a JPEG.
    QString Photo(const QString& name, int w, int h, bool gray = false) {
        const imaging::Picture picture =
            MakePicture(imaging::PixelFormat::RGB8, w, h, [w, h](int x, int y) {
                const int dx = x - w / 2, dy = y - h / 2;
                const bool disc = dx * dx + dy * dy < (h / 3) * (h / 3);
                return Rgba{static_cast<uint8_t>(x * 255 / w), static_cast<uint8_t>(y * 255 / h),
                            static_cast<uint8_t>(disc ? 220 : 60), 255};
            });
        return decodetest::WriteTempFile(name, EncodeTestJpeg(picture, gray));
    }

    // The one image's pdfimages row: page num type width height color comp
    // bpc enc interp object ID x-ppi y-ppi size ratio.
    static QStringList ImageRow(const QString& pdf, size_t index = 0) {
        const auto rows = PdfImagesList(pdf);
        return index < rows.size() ? rows[index] : QStringList();
    }

    // The first image of the PDF as pdfimages decodes it, in gray.
    QImage Extracted(const QString& pdf) {
        const QString base = Path("extracted");
        RunTool("pdfimages", {"-png", "-f", "1", "-l", "1", pdf, base});
        return QImage(base + "-000.png").convertToFormat(QImage::Format_Grayscale8);
    }

    QTemporaryDir dir;
};

} // namespace

// A 2400 x 1600 photo is drawn 595 points (8.26 inches) wide on A4: 290 dpi.
// The cap brings it down to the cap and no further, and the page still shows
// the photo; a picture at or below the cap is left alone (a JPEG byte for
// byte) and none is ever enlarged.
TEST_F(SmallPdfTest, ResolutionCap) {
    const QString big = Photo("big.jpg", 2400, 1600);
    const QString small = Photo("small.jpg", 400, 300);
    QImage png(3000, 2000, QImage::Format_RGB888);
    png.fill(QColor(30, 120, 200));
    ASSERT_TRUE(png.save(Path("big.png")));
    QImage tiny(400, 300, QImage::Format_RGB888);
    tiny.fill(QColor(200, 120, 30));
    ASSERT_TRUE(tiny.save(Path("tiny.png")));
    const struct {
        QString picture;
        QStringList options;
        int cap;
        int width; // expected width, or 0: brought down to the cap
    } cases[] = {
        {big, {"--max-dpi", "150"}, 150, 0},
        {big, {"--max-dpi", "36"}, 36, 0},
        {Path("big.png"), {"--max-dpi", "100", "--compression", "flate"}, 100, 0},
        {Path("big.png"), {"--max-dpi", "100", "--compression", "lzw"}, 100, 0},
        {small, {"--max-dpi", "150"}, 150, 400},
        {Path("tiny.png"), {"--max-dpi", "2400", "--compression", "none"}, 2400, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QFileInfo(c.picture).fileName() + " " + c.options.join(' ')).toStdString());
        const QString pdf = Path("cap.pdf");
        const ToolResult r = Run(QStringList{"-q", "--if-exists", "overwrite", "-o", pdf} +
                                 c.options + QStringList{c.picture});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList row = ImageRow(pdf);
        ASSERT_GE(row.size(), 14);
        EXPECT_LE(row[12].toInt(), c.cap);
        EXPECT_LE(row[13].toInt(), c.cap);
        const int width = row[3].toInt();
        if (c.width > 0) {
            EXPECT_EQ(width, c.width);
        } else {
            // 595 points at the cap, to within the whole points of the placement.
            EXPECT_LE(width, 595 * c.cap / 72);
            EXPECT_GE(width, 595 * c.cap / 72 - 4);
        }
    }
    // The small JPEG went in as it is.
    Run({"-q", "--if-exists", "overwrite", "-o", Path("cap.pdf"), "--max-dpi", "150", small});
    const auto pages = ReadPages(Path("cap.pdf"), false);
    ASSERT_EQ(pages.size(), 1u);
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(RawStream(Path("cap.pdf"), pages[0].images[0].object), file.readAll());

    // The scaled photo still shows the photo.
    Run({"-q", "--if-exists", "overwrite", "-o", Path("cap.pdf"), "--max-dpi", "72", big});
    const QImage page = RenderPage(Path("cap.pdf")).copy(0, 0, 595, 396);
    const QImage source =
        QImage(big).scaled(595, 396, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(decodetest::MeanChannelDifference(page.convertToFormat(QImage::Format_RGBA8888),
                                                source.convertToFormat(QImage::Format_RGBA8888)),
              6.0);
}

// The cap reads the drawn size from the layout: a cell of two on a landscape
// A4 page (414 points wide), the picture's own size at its 96 dpi, a small
// picture kept at its own size by shrink-only. Each page still draws the
// picture where the layout puts the original, so its resolution is the cap.
TEST_F(SmallPdfTest, CapFollowsTheLayout) {
    const QString big = Photo("big.jpg", 2400, 1600);
    const QString small = Photo("small.jpg", 400, 300);
    const struct {
        QStringList pictures;
        QStringList options;
        int width; // of every image
        int ppi;
        const char* pageSize; // pdfinfo's "Page size", or null
    } cases[] = {
        {{big, big},
         {"--per-page", "2", "--orientation", "landscape", "--max-dpi", "150"},
         862,
         150,
         "842 x 595 pts (A4)"},
        {{big}, {"--page-size", "picture", "--max-dpi", "72"}, 1800, 72, "1800 x 1200 pts"},
        {{big}, {"--page-size", "picture", "--max-dpi", "150"}, 2400, 96, "1800 x 1200 pts"},
        {{small}, {"--fit", "shrink", "--max-dpi", "72"}, 300, 72, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QString pdf = Path("layout.pdf");
        const ToolResult r =
            Run(QStringList{"-q", "--if-exists", "overwrite", "-o", pdf} + c.options + c.pictures);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto rows = PdfImagesList(pdf);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.pictures.size()));
        for (const QStringList& row : rows) {
            ASSERT_GE(row.size(), 14);
            EXPECT_LE(row[3].toInt(), c.width);
            EXPECT_GE(row[3].toInt(), c.width - 4);
            for (int ppi : {row[12].toInt(), row[13].toInt()}) {
                EXPECT_LE(ppi, c.ppi);
                EXPECT_GE(ppi, c.ppi - 2);
            }
        }
        if (c.pageSize) {
            EXPECT_EQ(PdfInfoField(pdf, "Page size"), QLatin1String(c.pageSize));
        }
    }
}

// A photo taken sideways is scaled as it is shown: upright on the page,
// within the cap, and the same picture as ImageMagick shows.
TEST_F(SmallPdfTest, CapKeepsTheOrientation) {
    const QString photo = decodetest::CorpusFile("exif-orientation", "Landscape_6.jpg");
    const QString pdf = Path("turned.pdf");
    const ToolResult r = Run({"-q", "-o", pdf, "--max-dpi", "100", photo});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList row = ImageRow(pdf);
    ASSERT_GE(row.size(), 14);
    EXPECT_LE(row[12].toInt(), 100);
    EXPECT_LE(row[3].toInt(), 826); // 595 points at 100 dpi
    RunTool("convert-im6.q16", {photo, "-auto-orient", "-resize", "595x396!", Path("magick.png")});
    const QImage magick = QImage(Path("magick.png")).convertToFormat(QImage::Format_RGBA8888);
    const QImage page =
        RenderPage(pdf).copy(0, 0, 595, 396).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_LT(decodetest::MeanChannelDifference(page, magick), 20.0);
}

// The quality sets how pages coded with DCT are coded: lower, smaller.
TEST_F(SmallPdfTest, QualityChangesTheSize) {
    const imaging::Picture noise = NoisePicture(imaging::PixelFormat::RGB8, 600, 400, 7);
    QImage image(noise.pixels.data(), 600, 400, 600 * 3, QImage::Format_RGB888);
    ASSERT_TRUE(image.save(Path("noise.png")));
    qint64 sizes[3] = {};
    const char* qualities[] = {"20", "60", "95"};
    for (int i = 0; i < 3; ++i) {
        const QString pdf = Path(QString("q%1.pdf").arg(qualities[i]));
        const ToolResult r = Run({"-q", "-o", pdf, "--quality", qualities[i], Path("noise.png")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(ImageRow(pdf).value(8), "jpeg");
        sizes[i] = QFileInfo(pdf).size();
    }
    EXPECT_LT(sizes[0], sizes[1]);
    EXPECT_LT(sizes[1], sizes[2]);
}

// Gray pages: a colour picture becomes 8-bit gray (its RGB profile dropped,
// so the page says DeviceGray); a gray JPEG still goes in unchanged.
TEST_F(SmallPdfTest, GrayPages) {
    const QString colourJpeg = Photo("colour.jpg", 300, 200);
    const QString grayJpeg = Photo("gray.jpg", 300, 200, true);
    QImage withProfile(300, 200, QImage::Format_RGB888);
    withProfile.fill(QColor(200, 50, 50));
    withProfile.setColorSpace(QColorSpace::SRgb);
    ASSERT_TRUE(withProfile.save(Path("profile.png")));
    // Without the option the profile is there.
    ASSERT_EQ(
        Run({"-q", "-o", Path("kept.pdf"), "--compression", "flate", Path("profile.png")}).exitCode,
        0);
    const auto kept = ReadPages(Path("kept.pdf"), false);
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_TRUE(kept[0].images[0].dict.value("/ColorSpace").isArray()) << "an ICCBased space";

    const struct {
        QString picture;
        QString compression;
        const char* filter;
    } cases[] = {
        {colourJpeg, "dct", "/DCTDecode"},
        {Path("profile.png"), "flate", "/FlateDecode"},
        {Path("profile.png"), "lzw", "/LZWDecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((QFileInfo(c.picture).fileName() + " " + c.compression).toStdString());
        const QString pdf = Path("gray.pdf");
        const ToolResult r = Run({"-q", "--if-exists", "overwrite", "-o", pdf, "--colour", "gray",
                                  "--compression", c.compression, c.picture});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].images[0].filter, QLatin1String(c.filter));
        EXPECT_EQ(pages[0].images[0].dict.value("/ColorSpace").toString(), "/DeviceGray");
        EXPECT_EQ(pages[0].images[0].bits, 8);
        EXPECT_EQ(ImageRow(pdf).value(5), "gray");
    }
    const QString pdf = Path("grayjpeg.pdf");
    ASSERT_EQ(Run({"-q", "-o", pdf, "--color", "gray", grayJpeg}).exitCode, 0);
    const auto pages = ReadPages(pdf, false);
    ASSERT_EQ(pages.size(), 1u);
    QFile file(grayJpeg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(RawStream(pdf, pages[0].images[0].object), file.readAll());
}

// 1-bit pages: stored with CCITT G4 under DCT and Flate, as they were under
// LZW and none; what a reader decodes is, pixel for pixel, the source
// thresholded at the given level (levels below it black).
TEST_F(SmallPdfTest, BlackAndWhitePagesAreTheThresholdOfTheSource) {
    const int w = 333, h = 217; // not a multiple of 8
    QImage source(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            source.scanLine(y)[x] = static_cast<uchar>((x * 7 + y * 13 + (x * y) % 17) % 256);
    ASSERT_TRUE(source.save(Path("gray.png")));
    QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    ASSERT_TRUE(rgb.save(Path("rgb.png")));
    const struct {
        QString picture;
        QString compression;
        const char* enc;
    } cases[] = {
        {Path("gray.png"), "dct", "ccitt"},  {Path("gray.png"), "flate", "ccitt"},
        {Path("rgb.png"), "dct", "ccitt"},   {Path("gray.png"), "lzw", "image"},
        {Path("gray.png"), "none", "image"},
    };
    for (int threshold : {100, 1, 255}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((QFileInfo(c.picture).fileName() + " " + c.compression + " " +
                          QString::number(threshold))
                             .toStdString());
            const QString pdf = Path("bw.pdf");
            const ToolResult r =
                Run({"-q", "--if-exists", "overwrite", "-o", pdf, "--colour", "bw", "--threshold",
                     QString::number(threshold), "--compression", c.compression, c.picture});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QStringList row = ImageRow(pdf);
            ASSERT_GE(row.size(), 9);
            EXPECT_EQ(row[5], "gray");
            EXPECT_EQ(row[7], "1");
            EXPECT_EQ(row[8], QLatin1String(c.enc));
            const QImage decoded = Extracted(pdf);
            ASSERT_EQ(decoded.size(), source.size());
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = qGray(rgb.pixel(x, y));
                    const int expected = v < threshold ? 0 : 255;
                    wrong += decoded.scanLine(y)[x] != expected;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Without a threshold each picture gets Otsu's: two levels with noise split
// between them.
TEST_F(SmallPdfTest, OtsuSplitsTwoLevels) {
    QImage source(200, 100, QImage::Format_Grayscale8);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            source.scanLine(y)[x] =
                static_cast<uchar>((x < 80 ? 60 : 190) + (x * 31 + y * 17) % 21 - 10);
    ASSERT_TRUE(source.save(Path("two.png")));
    const QString pdf = Path("otsu.pdf");
    ASSERT_EQ(Run({"-q", "-o", pdf, "--colour", "bw", Path("two.png")}).exitCode, 0);
    const QImage decoded = Extracted(pdf);
    ASSERT_EQ(decoded.size(), source.size());
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            wrong += decoded.scanLine(y)[x] != (x < 80 ? 0 : 255);
    EXPECT_EQ(wrong, 0);
}

// A picture that is 1-bit already (here a two-colour palette): as always
// without the new options; with any of them, CCITT G4 under DCT and Flate,
// pixel for pixel.
TEST_F(SmallPdfTest, OneBitPicturesTakeG4WhenSmallPagesAreAsked) {
    QImage mono(301, 120, QImage::Format_Mono);
    mono.fill(1);
    for (int y = 20; y < 100; ++y)
        for (int x = 30 + y % 7; x < 270; x += 3)
            mono.setPixel(x, y, 0);
    ASSERT_TRUE(mono.save(Path("mono.png")));
    for (const QString compression : {"dct", "flate"}) {
        SCOPED_TRACE(compression.toStdString());
        const QString plain = Path("plain.pdf"), g4 = Path("g4.pdf");
        QFile::remove(plain);
        QFile::remove(g4);
        ASSERT_EQ(Run({"-q", "-o", plain, "--compression", compression, Path("mono.png")}).exitCode,
                  0);
        ASSERT_EQ(
            Run({"-q", "-o", g4, "--compression", compression, "--quality", "80", Path("mono.png")})
                .exitCode,
            0);
        EXPECT_NE(ImageRow(plain).value(8), "ccitt");
        EXPECT_EQ(ImageRow(g4).value(8), "ccitt");
        EXPECT_EQ(ImageRow(g4).value(7), "1");
        EXPECT_EQ(Extracted(g4), mono.convertToFormat(QImage::Format_Grayscale8));
    }
}

// Every new option with the archival form: a clean file whose gray and 1-bit
// pages take their meaning from the page's DefaultGray.
TEST_F(SmallPdfTest, ArchivalFilesWithEveryOption) {
    const QString photo = Photo("photo.jpg", 1600, 1200);
    for (const QString colour : {"keep", "gray", "bw"}) {
        SCOPED_TRACE(colour.toStdString());
        const QString pdf = Path("archival-" + colour + ".pdf");
        const ToolResult r = Run({"-q", "-o", pdf, "--pdfa", "--compression", "lzw", "--max-dpi",
                                  "96", "--quality", "50", "--colour", colour, photo});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QString report;
        EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << report.toStdString();
        const QStringList row = ImageRow(pdf);
        ASSERT_GE(row.size(), 14);
        EXPECT_LE(row[12].toInt(), 96);
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].images[0].dict.value("/ColorSpace").toString(),
                  colour == "keep" ? "/DeviceRGB" : "/DeviceGray");
        EXPECT_EQ(row[8], colour == "bw" ? "ccitt" : "image"); // flate in place of lzw
        EXPECT_EQ(RunTool("qpdf", {"--json=2", pdf}).out.contains("/DefaultGray"),
                  colour != "keep");
    }
}

// The summary says how much was written after its count.
TEST_F(SmallPdfTest, SummarySaysTheSizeWritten) {
    const QString photo = Photo("photo.jpg", 400, 300);
    const QString pdf = Path("sum.pdf");
    const ToolResult one = Run({"-o", pdf, photo});
    ASSERT_EQ(one.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(one.err).endsWith(
        "1/1 image(s) are converted." + engine::WrittenSizeText(QFileInfo(pdf).size()) + "\n"))
        << one.err.toStdString();
    const ToolResult two = Run({"-d", Path("out"), photo, Photo("other.jpg", 200, 100)});
    ASSERT_EQ(two.exitCode, 0);
    const qint64 total =
        QFileInfo(Path("out/photo.pdf")).size() + QFileInfo(Path("out/other.pdf")).size();
    EXPECT_TRUE(QString::fromUtf8(two.err).endsWith("2/2 image(s) are converted." +
                                                    engine::WrittenSizeText(total) + "\n"))
        << two.err.toStdString();
}

// Bad values are usage errors that name their option; nothing is written.
TEST_F(SmallPdfTest, BadValuesAreUsageErrorsNamingTheOption) {
    const QString photo = Photo("photo.jpg", 40, 30);
    const struct {
        QStringList args;
        const char* option;
    } cases[] = {
        {{"--max-dpi", "35"}, "--max-dpi"},
        {{"--max-dpi", "2401"}, "--max-dpi"},
        {{"--max-dpi", "1e2"}, "--max-dpi"},
        {{"--max-dpi"}, "--max-dpi"},
        {{"--quality", "0"}, "--quality"},
        {{"--quality", "101"}, "--quality"},
        {{"--quality=abc"}, "--quality"},
        {{"--colour", "sepia"}, "--colour"},
        {{"--color", ""}, "--color"},
        {{"--colour", "bw", "--threshold", "256"}, "--threshold"},
        {{"--colour", "bw", "--threshold", "-1"}, "--threshold"},
        {{"--threshold", "100"}, "--threshold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList args{"-o", Path("bad.pdf"), photo};
        args += c.args;
        const ToolResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(c.option)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("bad.pdf")));
    }
}
