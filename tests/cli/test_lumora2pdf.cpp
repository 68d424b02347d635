// lumora2pdf end to end on pictures made here; its files are read back with
// qpdf and poppler.

#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace testpdf;

namespace {

class Lumora2PdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Two JPEGs, a PNG with transparency and a two-frame TIFF, each of its
        // own width so pages can be told apart.
        WriteJpeg("first.jpg", 40);
        WriteJpeg("second.jpg", 50);
        QImage png(60, 20, QImage::Format_ARGB32);
        png.fill(qRgba(0, 0, 0, 0));
        ASSERT_TRUE(png.save(Path("clear.png")));
        WriteTiff("scan.tif", {70, 80});
        QFile bad(Path("broken.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("this is not a picture");
    }

    void TearDown() override {
        QDir root(dir.path());
        for (const QString& sub : {QString("."), QString("out"), QString("out2")})
            for (const QString& name : QDir(root.filePath(sub)).entryList({"*.pdf"}, QDir::Files)) {
                QString report;
                EXPECT_TRUE(QpdfCheckClean(root.filePath(sub + "/" + name), &report))
                    << name.toStdString() << report.toStdString();
            }
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void WriteJpeg(const QString& name, int width) {
        const auto bytes = EncodeTestJpeg(MakePicture(imaging::PixelFormat::RGB8, width, 30,
                                                      [](int, int) {
                                                          return Rgba{90, 90, 90, 255};
                                                      }),
                                          false);
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    void WriteTiff(const QString& name, const std::vector<int>& widths) {
        TIFF* tif = TIFFOpen(Path(name).toLocal8Bit().constData(), "w");
        ASSERT_NE(tif, nullptr);
        for (int w : widths) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 10);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10);
            std::vector<uint8_t> row(size_t(w), 60);
            for (int y = 0; y < 10; ++y)
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
    }

    ToolResult Run(const QStringList& args) {
        return RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    }

    std::vector<int> PageImageWidths(const QString& pdf) {
        std::vector<int> widths;
        for (const PageInfo& page : ReadPages(pdf))
            widths.push_back(page.images.empty() ? 0 : page.images[0].width);
        return widths;
    }

    QTemporaryDir dir;
};

TEST_F(Lumora2PdfTest, OneDocumentHoldsEveryPictureAndFrameInOrder) {
    const ToolResult r =
        Run({"-o", Path("all.pdf"), "--page-size", "letter", "--compression", "lzw", "--title",
             QString::fromUtf8("Ἀθῆναι"), "--author", "Me", Path("second.jpg"), Path("scan.tif"),
             Path("clear.png"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("all.pdf")), (std::vector<int>{50, 70, 80, 60, 40}));
    const auto pages = ReadPages(Path("all.pdf"));
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 612, 792}));
    EXPECT_EQ(pages[0].images[0].filter, "/LZWDecode");
    EXPECT_EQ(PdfInfoField(Path("all.pdf"), "Title"), QString::fromUtf8("Ἀθῆναι"));
    EXPECT_EQ(PdfInfoField(Path("all.pdf"), "Author"), "Me");
    // The transparent PNG is a white page area.
    const QImage page = RenderPage(Path("all.pdf"), 4);
    EXPECT_EQ(page.pixel(100, 100), qRgb(255, 255, 255));
}

TEST_F(Lumora2PdfTest, SeparateDocumentsAreNamedAfterTheirPicturesAndFrames) {
    const ToolResult r =
        Run({"-d", Path("out"), Path("first.jpg"), Path("scan.tif"), Path("clear.png")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList names = QDir(Path("out")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"clear.pdf", "first.pdf", "scan(1).pdf", "scan.pdf"}));
    EXPECT_EQ(PageImageWidths(Path("out/scan.pdf")), std::vector<int>{70});
    EXPECT_EQ(PageImageWidths(Path("out/scan(1).pdf")), std::vector<int>{80});
    const auto pages = ReadPages(Path("out/first.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 595, 842}));
    EXPECT_EQ(pages[0].images[0].filter, "/DCTDecode");
}

// A bad or missing picture is named with its reason; the others are still written.
TEST_F(Lumora2PdfTest, BadPicturesAreReportedAndTheOthersWritten) {
    ToolResult r = Run({"-o", Path("some.pdf"), Path("first.jpg"), Path("broken.jpg"),
                        Path("gone.png"), Path("second.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("gone.png")) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("some.pdf")), (std::vector<int>{40, 50}));

    r = Run({"-d", Path("out"), Path("broken.jpg"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"first.pdf"});

    // Two pictures of one name: the second does not replace the first's file;
    // by default it gets the next free name, as in the window.
    ASSERT_TRUE(QDir(dir.path()).mkdir("other"));
    ASSERT_TRUE(QFile::copy(Path("second.jpg"), Path("other/first.jpg")));
    r = Run({"-d", Path("out2"), Path("first.jpg"), Path("other/first.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("out2/first.pdf")), std::vector<int>{40});
    EXPECT_EQ(PageImageWidths(Path("out2/first_001.pdf")), std::vector<int>{50});

    // Nothing readable: the document is still written (as the window does),
    // the picture is named and the exit status says something failed.
    r = Run({"-o", Path("none.pdf"), Path("broken.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();

    r = Run({"-o", Path("no/such/folder/x.pdf"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot create")) << r.err.toStdString();
}

TEST_F(Lumora2PdfTest, UsageErrorsAndHelp) {
    for (const QStringList& args :
         {QStringList{}, QStringList{Path("first.jpg")},
          QStringList{"-o", Path("x.pdf"), "--page-size", "a9", Path("first.jpg")},
          QStringList{"-o", Path("x.pdf"), "--bogus", Path("first.jpg")}}) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(Path("x.pdf")));
    const ToolResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("tabloid-large"));
}

} // namespace
