// The working picture: files loaded with the decoders, written with the PDF
// writer, read back with qpdf and poppler.

#include "imaging/WorkingPicture.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <tiffio.h>

using namespace imaging;
using namespace testpdf;

namespace {

class WorkingPictureTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& name : QDir(dir.path()).entryList({"*.pdf"}, QDir::Files)) {
            QString report;
            EXPECT_TRUE(QpdfCheckClean(dir.filePath(name), &report)) << report.toStdString();
        }
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QString WriteBytes(const QString& name, const std::vector<uint8_t>& bytes) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return Path(name);
    }

    // A TIFF whose frames are RGB pictures of the given widths, 10 rows high.
    QString WriteTiff(const QString& name, const std::vector<int>& widths) {
        TIFF* tif = TIFFOpen(Path(name).toLocal8Bit().constData(), "w");
        EXPECT_NE(tif, nullptr);
        for (int w : widths) {
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 10);
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 10);
            std::vector<uint8_t> row(size_t(w) * 3, 120);
            for (int y = 0; y < 10; ++y)
                TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
            TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return Path(name);
    }

    PdfPageParams Params(PdfCompression c, int pageW = 595, int pageH = 842) {
        PdfPageParams p;
        p.compression = c;
        p.pageW = pageW;
        p.pageH = pageH;
        return p;
    }

    QTemporaryDir dir;
    WorkingPicture wp;
};

TEST_F(WorkingPictureTest, TransparentPngAreasBecomeWhiteOnThePage) {
    QImage png(60, 30, QImage::Format_ARGB32);
    png.fill(qRgba(200, 0, 0, 255));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            png.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(png.save(Path("alpha.png")));

    ASSERT_EQ(wp.LoadFromFile(Path("alpha.png")), LoadStatus::Ok);
    wp.RemoveAlphaChannel();
    EXPECT_FALSE(HasAlpha(wp.Current().format));
    wp.SetPdfParams(Params(PdfCompression::Lzw, 60, 30));
    ASSERT_EQ(wp.SaveToPdf(Path("alpha.pdf")), WriteStatus::Ok);
    const QImage page = RenderPage(Path("alpha.pdf"));
    ASSERT_EQ(page.size(), QSize(60, 30));
    EXPECT_EQ(page.pixel(10, 15), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(50, 15), qRgb(200, 0, 0));
}

// With DCT the file's bytes go in unchanged; with LZW or no compression the
// pixels are decoded and written.
TEST_F(WorkingPictureTest, JpegPassesThroughWithDctAndIsDecodedOtherwise) {
    const Picture colour = MakePicture(PixelFormat::RGB8, 64, 32, [](int x, int) {
        return x < 32 ? Rgba{250, 250, 0, 255} : Rgba{0, 0, 250, 255};
    });
    const std::vector<uint8_t> jpeg = EncodeTestJpeg(colour, false);
    const QString file = WriteBytes("photo.jpg", jpeg);

    ASSERT_EQ(wp.LoadFromFile(file), LoadStatus::Ok);
    wp.RemoveAlphaChannel();
    wp.SetPdfParams(Params(PdfCompression::Dct));
    ASSERT_EQ(wp.SaveToPdf(Path("dct.pdf")), WriteStatus::Ok);
    auto pages = ReadPages(Path("dct.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 1u);
    EXPECT_EQ(RawStream(Path("dct.pdf"), pages[0].images[0].object),
              QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));

    for (PdfCompression c : {PdfCompression::Lzw, PdfCompression::None}) {
        ASSERT_EQ(wp.LoadFromFile(file), LoadStatus::Ok);
        wp.SetPdfParams(Params(c, 64, 32));
        ASSERT_EQ(wp.SaveToPdf(Path("decoded.pdf")), WriteStatus::Ok);
        pages = ReadPages(Path("decoded.pdf"));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].images[0].filter, c == PdfCompression::Lzw ? "/LZWDecode" : "");
        EXPECT_EQ(pages[0].images[0].colorSpace, "/DeviceRGB");
        const QImage page = RenderPage(Path("decoded.pdf"));
        const QRgb left = page.pixel(10, 16), right = page.pixel(54, 16);
        EXPECT_GT(qRed(left), 230);
        EXPECT_GT(qGreen(left), 230);
        EXPECT_LT(qBlue(left), 30);
        EXPECT_LT(qRed(right), 30);
        EXPECT_GT(qBlue(right), 230);
    }
}

TEST_F(WorkingPictureTest, AdobeCmykJpegFileKeepsItsColours) {
    const QString file = WriteBytes("cmyk.jpg", MakeAdobeCmykJpeg(80, 40));
    ASSERT_EQ(wp.LoadFromFile(file), LoadStatus::Ok);
    wp.SetPdfParams(Params(PdfCompression::Dct, 80, 40));
    ASSERT_EQ(wp.SaveToPdf(Path("cmyk.pdf")), WriteStatus::Ok);
    const auto pages = ReadPages(Path("cmyk.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].images[0].colorSpace, "/DeviceCMYK");
    const QImage page = RenderPage(Path("cmyk.pdf"));
    const QRgb cyan = page.pixel(10, 20), red = page.pixel(70, 20);
    EXPECT_LT(qRed(cyan), 80);
    EXPECT_GT(qBlue(cyan), 150);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qBlue(red), 80);
}

TEST_F(WorkingPictureTest, MultipageDocumentTakesFramesAndPicturesInOrder) {
    const QString tiff = WriteTiff("two.tif", {11, 22});
    QImage png(33, 10, QImage::Format_RGB32);
    png.fill(Qt::green);
    ASSERT_TRUE(png.save(Path("one.png")));

    wp.SetPdfParams(Params(PdfCompression::Lzw));
    ASSERT_EQ(wp.CreatePdfFile(Path("album.pdf")), WriteStatus::Ok);
    for (int k = 0; k < CountFrames(tiff); ++k) {
        ASSERT_EQ(wp.LoadFrame(tiff, k), LoadStatus::Ok);
        ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    }
    ASSERT_EQ(wp.LoadFromFile(Path("one.png")), LoadStatus::Ok);
    ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    EXPECT_EQ(wp.LoadFromFile(Path("missing.png")), LoadStatus::OpenFailed);
    EXPECT_TRUE(wp.Current().IsEmpty()) << "a failed load leaves no old picture behind";
    EXPECT_EQ(wp.AddPdfPage(), WriteStatus::Failed);

    PdfPageParams closing = Params(PdfCompression::Lzw);
    closing.title = "Album";
    wp.SetPdfParams(closing);
    ASSERT_EQ(wp.ClosePdfFile(), WriteStatus::Ok);
    const auto pages = ReadPages(Path("album.pdf"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].images[0].width, 11);
    EXPECT_EQ(pages[1].images[0].width, 22);
    EXPECT_EQ(pages[2].images[0].width, 33);
    EXPECT_EQ(PdfInfoField(Path("album.pdf"), "Title"), "Album");
}

TEST_F(WorkingPictureTest, EachWriteClearsTheAbortFlagAndAnAbortStopsIt) {
    QImage png(300, 300, QImage::Format_RGB32);
    png.fill(Qt::gray);
    ASSERT_TRUE(png.save(Path("grey.png")));
    ASSERT_EQ(wp.LoadFromFile(Path("grey.png")), LoadStatus::Ok);
    wp.SetPdfParams(Params(PdfCompression::Lzw));

    wp.SetAborting(true); // left over from an earlier cancel
    EXPECT_EQ(wp.SaveToPdf(Path("a.pdf")), WriteStatus::Ok);

    wp.Io().onProgress = [this](int percent) {
        if (percent >= 10)
            wp.SetAborting(true);
    };
    EXPECT_EQ(wp.SaveToPdf(Path("b.pdf")), WriteStatus::Failed);
    EXPECT_FALSE(QFile::exists(Path("b.pdf")));
    wp.Io().onProgress = nullptr;
}

// A picture loaded ahead is the one asked for next, with its own result;
// anything else asked for is loaded as usual. Only the calling thread hears
// progress.
TEST_F(WorkingPictureTest, PictureLoadedAheadKeepsItsOwnResult) {
    QImage red(30, 20, QImage::Format_RGB32), blue(7, 9, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(Path("red.png")));
    ASSERT_TRUE(blue.save(Path("blue.png")));
    const QString tiff = WriteTiff("pages.tif", {5, 6, 7});
    const QString broken =
        WriteBytes("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0});
    const Qt::HANDLE caller = QThread::currentThreadId();
    int foreignCalls = 0;
    wp.Io().onProgress = [&](int) { foreignCalls += QThread::currentThreadId() != caller; };

    wp.LoadAhead(Path("red.png"), 0);
    ASSERT_EQ(wp.LoadFromFile(Path("red.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 30);

    wp.LoadAhead(Path("red.png"), 0); // not what is asked for next: dropped
    ASSERT_EQ(wp.LoadFromFile(Path("blue.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 7);

    for (int k = 0; k < 3; ++k) { // frames through LoadAheadAfter, then the following source
        wp.SetFollowingSource(Path("blue.png"));
        ASSERT_EQ(wp.LoadFrame(tiff, k), LoadStatus::Ok) << k;
        EXPECT_EQ(wp.Current().width, 5 + k);
        wp.LoadAheadAfter(tiff, k, 3);
    }
    ASSERT_EQ(wp.LoadFromFile(Path("blue.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 7);

    wp.LoadAhead(broken, 0);
    EXPECT_EQ(wp.LoadFromFile(broken), LoadStatus::Failed);
    EXPECT_FALSE(wp.Current().HasPixels());
    wp.LoadAhead(Path("gone.png"), 0);
    EXPECT_EQ(wp.LoadFromFile(Path("gone.png")), LoadStatus::OpenFailed);
    EXPECT_EQ(foreignCalls, 0);
    wp.Io().onProgress = nullptr;
}

// A cancel while the caller waits for the picture loaded ahead stops it.
TEST_F(WorkingPictureTest, AbortWhileWaitingForAPictureLoadedAheadFailsIt) {
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    for (int y = 0; y < big.height(); y += 3)
        big.setPixel((y * 7) % big.width(), y, qRgb(y % 256, 3, 200));
    ASSERT_TRUE(big.save(Path("big.png"))); // 8-bit RGB: decoded on the fast path, then libpng
    wp.LoadAhead(Path("big.png"), 0);
    int calls = 0;
    wp.Io().onProgress = [&](int) {
        ++calls;
        wp.SetAborting(true);
    };
    EXPECT_EQ(wp.LoadFromFile(Path("big.png")), LoadStatus::Failed);
    EXPECT_FALSE(wp.Current().HasPixels());
    EXPECT_EQ(calls, 1);
    wp.Io().onProgress = nullptr;
    wp.DropLoadAhead(); // nothing left to drop
    EXPECT_EQ(wp.LoadFromFile(Path("big.png")), LoadStatus::Ok);
}

TEST_F(WorkingPictureTest, CreateFailureIsReportedAsSuch) {
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::black);
    ASSERT_TRUE(png.save(Path("p.png")));
    ASSERT_EQ(wp.LoadFromFile(Path("p.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.SaveToPdf(Path("missing/dir/p.pdf")), WriteStatus::CreateFailed);
    EXPECT_EQ(wp.CreatePdfFile(Path("missing/dir/p.pdf")), WriteStatus::CreateFailed);
    EXPECT_EQ(wp.AddPdfPage(), WriteStatus::Failed);
    EXPECT_EQ(wp.ClosePdfFile(), WriteStatus::Failed);
}

} // namespace
