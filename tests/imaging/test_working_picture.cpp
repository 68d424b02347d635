// The working picture: files loaded with the decoders, written with the PDF
// writer, read back with qpdf and poppler.

#include "imaging/WorkingPicture.h"
#include "imaging/decoders/ImageIO.h"
#include "imaging/pdf/PdfImageStream.h"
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

// Every test has its own folder and one working picture, used in the order an application would:
// set the parameters, load, then save one page or add pages to an open document. Pictures mostly
// differ in width, so the widths read back from a PDF tell which picture landed on which page.
class WorkingPictureTest : public ::testing::Test {
protected:
    // Runs after every test, also one that stopped at a failed assertion, and has qpdf check each
    // PDF left in the folder. Tests therefore look only at content and leave the file structure to
    // this.
    void TearDown() override {
        for (const QString& name : QDir(dir.path()).entryList({"*.pdf"}, QDir::Files)) {
            QString report;
            EXPECT_TRUE(QpdfCheckClean(dir.filePath(name), &report)) << report.toStdString();
        }
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writing to a name that exists replaces its content in place, which the test of a JPEG
    // changed on disk relies on. EXPECT is used because ASSERT can't leave a function that returns
    // a value.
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
            // The tags are set anew for each frame, since TIFFWriteDirectory ends the current
            // directory and starts an empty one. They must come before the first scanline, which
            // fixes the layout.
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

    // Tests that sample rendered pixels pass the picture's own size as the page size, so that
    // picture and page coordinates match.
    PdfPageParams Params(PdfCompression c, int pageW = 595, int pageH = 842) {
        PdfPageParams p;
        p.compression = c;
        p.pageW = pageW;
        p.pageH = pageH;
        return p;
    }

    // Declared before the working picture, so it is destroyed after it: the folder still exists
    // while the picture and any document it has open are torn down.
    QTemporaryDir dir;
    WorkingPicture wp;
};

TEST_F(WorkingPictureTest, TransparentPngAreasBecomeWhiteOnThePage) {
    QImage png(60, 30, QImage::Format_ARGB32);
    // The left half is then made transparent with black underneath, so alpha that is dropped
    // instead of blended would show as black on the page.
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
    // A page of 60 x 30 renders to as many pixels, so x = 10 lies in the transparent half and x =
    // 50 in the red one.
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
    // Called on every loaded picture by the document test below as well; it must not cost a JPEG
    // its unchanged bytes.
    wp.RemoveAlphaChannel();
    wp.SetPdfParams(Params(PdfCompression::Dct));
    ASSERT_EQ(wp.SaveToPdf(Path("dct.pdf")), WriteStatus::Ok);
    auto pages = ReadPages(Path("dct.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 1u);
    EXPECT_EQ(RawStream(Path("dct.pdf"), pages[0].images[0].object),
              QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));

    for (PdfCompression c : {PdfCompression::Lzw, PdfCompression::None}) {
        // The compression of the round before is still set during this load, DCT in the first
        // round, so a JPEG loaded for passing through must still yield pixels when another
        // compression is chosen afterwards.
        ASSERT_EQ(wp.LoadFromFile(file), LoadStatus::Ok);
        wp.SetPdfParams(Params(c, 64, 32));
        // Without Replace the second round would be saved under the next free name, and the checks
        // would read the first round's file again.
        ASSERT_EQ(wp.SaveToPdf(Path("decoded.pdf"), ExistingFile::Replace), WriteStatus::Ok);
        pages = ReadPages(Path("decoded.pdf"));
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].images[0].filter, c == PdfCompression::Lzw ? "/LZWDecode" : "");
        EXPECT_EQ(pages[0].images[0].colorSpace, "/DeviceRGB");
        const QImage page = RenderPage(Path("decoded.pdf"));
        // The colours meet at x = 32, where JPEG blurs them, so the samples are taken well to
        // either side. The limits 230 and 30 leave room for coding loss around 250 and 0.
        const QRgb left = page.pixel(10, 16), right = page.pixel(54, 16);
        EXPECT_GT(qRed(left), 230);
        EXPECT_GT(qGreen(left), 230);
        EXPECT_LT(qBlue(left), 30);
        EXPECT_LT(qRed(right), 30);
        EXPECT_GT(qBlue(right), 230);
    }
}

// A JPEG that changed on disk between its load and its page goes in as it
// was read and checked at load; the document goes on with the next picture.
TEST_F(WorkingPictureTest, AJpegThatChangedOnDiskGoesInAsLoaded) {
    // Width and shade both vary, so every version of a file has its own size and its own bytes.
    auto jpegOf = [](int w, uint8_t shade) {
        return EncodeTestJpeg(MakePicture(PixelFormat::RGB8, w, 16,
                                          [shade](int, int) {
                                              return Rgba{shade, shade, shade, 255};
                                          }),
                              false);
    };
    const QString first = WriteBytes("first.jpg", jpegOf(20, 40));
    const std::vector<uint8_t> loaded = jpegOf(30, 90);
    const QString changed = WriteBytes("changed.jpg", loaded);
    const QString last = WriteBytes("last.jpg", jpegOf(40, 140));
    wp.SetPdfParams(Params(PdfCompression::Dct));
    ASSERT_EQ(wp.CreatePdfFile(Path("album.pdf")), WriteStatus::Ok);
    ASSERT_EQ(wp.LoadFromFile(first), LoadStatus::Ok);
    ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    ASSERT_EQ(wp.LoadFromFile(changed), LoadStatus::Ok);
    // Comes after the load and before the page. A writer that opened the file again would put in
    // the picture of width 50 instead of 30.
    WriteBytes("changed.jpg", jpegOf(50, 200)); // rewritten in place
    EXPECT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    ASSERT_EQ(wp.LoadFromFile(last), LoadStatus::Ok);
    ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    ASSERT_EQ(wp.ClosePdfFile(), WriteStatus::Ok);
    const auto pages = ReadPages(Path("album.pdf"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].images[0].width, 20);
    EXPECT_EQ(pages[1].images[0].width, 30);
    // The width alone would not show a mix of old and new data, so the whole stream is compared
    // with the bytes that were loaded.
    EXPECT_EQ(RawStream(Path("album.pdf"), pages[1].images[0].object),
              QByteArray(reinterpret_cast<const char*>(loaded.data()), qsizetype(loaded.size())));
    EXPECT_EQ(pages[2].images[0].width, 40);
}

TEST_F(WorkingPictureTest, AdobeCmykJpegFileKeepsItsColours) {
    const QString file = WriteBytes("cmyk.jpg", MakeAdobeCmykJpeg(80, 40));
    ASSERT_EQ(wp.LoadFromFile(file), LoadStatus::Ok);
    wp.SetPdfParams(Params(PdfCompression::Dct, 80, 40));
    ASSERT_EQ(wp.SaveToPdf(Path("cmyk.pdf")), WriteStatus::Ok);
    const auto pages = ReadPages(Path("cmyk.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].images[0].colorSpace, "/DeviceCMYK");
    // The colour space is right even when the samples are read the wrong way round, and Adobe's
    // CMYK JPEGs store them inverted. Only the rendered colours show whether that was carried
    // over.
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
    // The frames 11 and 22 wide come first and the PNG 33 wide after them, which is the page order
    // checked at the end.
    for (int k = 0; k < CountFrames(tiff); ++k) {
        ASSERT_EQ(wp.LoadFrame(tiff, k), LoadStatus::Ok);
        ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    }
    ASSERT_EQ(wp.LoadFromFile(Path("one.png")), LoadStatus::Ok);
    ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok);
    // A load that fails in the middle of a document must not end it. The page asked for without a
    // picture is refused, and the three pages before it are still written on closing.
    EXPECT_EQ(wp.LoadFromFile(Path("missing.png")), LoadStatus::OpenFailed);
    EXPECT_TRUE(wp.Current().IsEmpty()) << "a failed load leaves no old picture behind";
    EXPECT_EQ(wp.AddPdfPage(), WriteStatus::Failed);

    PdfPageParams closing = Params(PdfCompression::Lzw);
    // The title is set only after the last page, so the document properties must be taken when the
    // file is closed, not when it was created.
    closing.properties.title = "Album";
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
    // The write clears the flag when it starts, so callers need not reset it after a cancel.
    EXPECT_EQ(wp.SaveToPdf(Path("a.pdf")), WriteStatus::Ok);

    // Sets the flag from inside the write, after the point where it is cleared, as a cancel button
    // handled during progress would.
    wp.Io().onProgress = [this](int percent) {
        if (percent >= 10)
            wp.SetAborting(true);
    };
    EXPECT_EQ(wp.SaveToPdf(Path("b.pdf")), WriteStatus::Failed);
    // A stopped write leaves nothing under the final name.
    EXPECT_FALSE(QFile::exists(Path("b.pdf")));
    wp.Io().onProgress = nullptr;
}

// Pictures loaded ahead are queued in the order they will be asked for: the
// remaining frames, then the first picture of each following source. Each
// keeps its own result; a request for one drops those queued before it,
// anything else drops them all and is loaded as usual. Only the calling
// thread hears progress.
TEST_F(WorkingPictureTest, PicturesLoadedAheadComeInTheOrderAskedFor) {
    // The widths 30, 7 and 12 for the PNGs and 5, 6 and 7 for the frames show which picture a load
    // really gave.
    QImage red(30, 20, QImage::Format_RGB32), blue(7, 9, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const QString r = Path("red.png"), b = Path("blue.png"), g = Path("green.png");
    ASSERT_TRUE(red.save(r));
    ASSERT_TRUE(blue.save(b));
    ASSERT_TRUE(blue.scaled(12, 4).save(g));
    const QString tiff = WriteTiff("pages.tif", {5, 6, 7});
    const Qt::HANDLE caller = QThread::currentThreadId();
    int foreignCalls = 0;
    // Counts progress reported on a thread other than the caller's; it has to stay 0 although the
    // workers decode most of these pictures.
    wp.Io().onProgress = [&](int) { foreignCalls += QThread::currentThreadId() != caller; };
    using Queue = std::vector<std::pair<QString, int>>;

    wp.SetLoadAheadDepth(2);
    wp.SetFollowingSources({b, r, g});
    wp.LoadAheadFrom(tiff, 3);
    // Depth 2 of the three frames fits, so neither frame 2 nor any following source is queued yet.
    EXPECT_EQ(wp.QueuedAhead(), Queue({{tiff, 0}, {tiff, 1}}));
    // What is queued after each frame: after frame 0 the frames 1 and 2, after frame 1 frame 2 and
    // then blue, after frame 2 no frames are left, so blue and red.
    const Queue after[] = {{{tiff, 1}, {tiff, 2}}, {{tiff, 2}, {b, 0}}, {{b, 0}, {r, 0}}};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(wp.LoadFrame(tiff, k), LoadStatus::Ok) << k;
        EXPECT_EQ(wp.Current().width, 5 + k);
        wp.LoadAheadAfter(tiff, k, 3);
        EXPECT_EQ(wp.QueuedAhead(), after[k]) << k;
    }
    ASSERT_EQ(wp.LoadFromFile(r), LoadStatus::Ok); // blue is skipped: dropped
    EXPECT_EQ(wp.Current().width, 30);
    // Taking a picture doesn't refill the queue; that is left to LoadAheadAfter, which knows how
    // many frames remain.
    EXPECT_TRUE(wp.QueuedAhead().empty());
    wp.SetFollowingSources({g, b});
    wp.LoadAheadAfter(r, 0, 1);
    // A source with one frame has none left after frame 0, so the queue goes straight to the
    // following sources.
    EXPECT_EQ(wp.QueuedAhead(), Queue({{g, 0}, {b, 0}}));
    ASSERT_EQ(wp.LoadFrame(tiff, 2), LoadStatus::Ok); // none queued: all dropped
    EXPECT_EQ(wp.Current().width, 7);
    EXPECT_TRUE(wp.QueuedAhead().empty());

    // Kept where still wanted, in the new order; fewer with a smaller depth.
    wp.SetLoadAheadDepth(3);
    wp.SetFollowingSources({b, g});
    // Blue is queued on its own first. The next call wants it second, behind frame 2, so it has to
    // move and not just stay where it was.
    wp.LoadAhead(b, 0);
    wp.LoadAheadAfter(tiff, 1, 3);
    EXPECT_EQ(wp.QueuedAhead(), Queue({{tiff, 2}, {b, 0}, {g, 0}}));
    wp.SetLoadAheadDepth(1);
    // A smaller depth takes effect at once and drops from the end, as the front is needed soonest.
    EXPECT_EQ(wp.QueuedAhead(), Queue({{tiff, 2}}));
    wp.SetLoadAheadDepth(0);
    // At depth 0 nothing is loaded ahead, even when asked for.
    wp.LoadAheadAfter(tiff, 0, 3);
    EXPECT_TRUE(wp.QueuedAhead().empty());
    EXPECT_EQ(foreignCalls, 0);
    // The callback refers to locals of this test, but the working picture is a member of the
    // fixture and outlives them.
    wp.Io().onProgress = nullptr;
}

// A picture taken from the queue has the result a load of its own would have.
TEST_F(WorkingPictureTest, PictureLoadedAheadKeepsItsOwnResult) {
    QImage red(30, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(Path("red.png")));
    // The signature is complete, so the file opens and looks like a PNG, but the data ends before
    // the first chunk. That gives Failed, where the missing file gives OpenFailed.
    const QString broken =
        WriteBytes("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0});
    wp.SetLoadAheadDepth(2);

    // Both are queued before either is asked for, so a status kept in one shared place would be
    // overwritten by the other job.
    wp.LoadAhead(broken, 0);
    wp.LoadAhead(Path("gone.png"), 0);
    EXPECT_EQ(wp.LoadFromFile(broken), LoadStatus::Failed);
    EXPECT_FALSE(wp.Current().HasPixels());
    EXPECT_EQ(wp.LoadFromFile(Path("gone.png")), LoadStatus::OpenFailed);

    // A file that appears after its load ahead failed is loaded when asked for.
    wp.LoadAhead(Path("late.png"), 0);
    // Gives the worker time to find no file before one is saved. Nothing waits for the worker
    // itself, so this is a matter of timing.
    QThread::msleep(50);
    ASSERT_TRUE(red.save(Path("late.png")));
    ASSERT_EQ(wp.LoadFromFile(Path("late.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 30);

    // An abort between loads (a cancel during a write) stops the workers;
    // what they leave is not taken for the file's result.
    wp.LoadAhead(Path("red.png"), 0);
    wp.SetAborting(true);
    // The flag set between loads must not fail this one, so the load has to clear it and decode
    // the file again if the worker was stopped.
    ASSERT_EQ(wp.LoadFromFile(Path("red.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 30);
}

// Loading and coding ahead change nothing in the document written, whatever
// the depth and compression.
TEST_F(WorkingPictureTest, DocumentIsTheSameWithAndWithoutLoadingAhead) {
    // The left half is opaque and the right half has alpha 90, so the page has to be blended with
    // white, whether on a worker or on the calling thread.
    QImage png(120, 90, QImage::Format_ARGB32);
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            png.setPixel(x, y, qRgba(x * 2, y * 2, (x * y) & 0xff, x < 60 ? 255 : 90));
    ASSERT_TRUE(png.save(Path("alpha.png")));
    // Without alpha, so this is the PNG that can go in unchanged under Flate.
    ASSERT_TRUE(png.convertToFormat(QImage::Format_RGB32).scaled(70, 50).save(Path("flat.png")));
    const Picture colour = MakePicture(PixelFormat::RGB8, 64, 32, [](int x, int y) {
        return Rgba{uint8_t(x * 4), uint8_t(y * 8), 90, 255};
    });
    // These make 7 pages: one for alpha.png, three for pages.tif, and one each for the JPEG,
    // flat.png and one.tif. The broken and the missing file give none; they stand in the middle so
    // that the queue has to get past failures.
    const QStringList sources = {Path("alpha.png"),
                                 WriteTiff("pages.tif", {5, 6, 7}),
                                 WriteBytes("photo.jpg", EncodeTestJpeg(colour, false)),
                                 WriteBytes("broken.png", {0x89, 'P', 'N', 'G', 0}),
                                 Path("gone.png"),
                                 Path("flat.png"),
                                 WriteTiff("one.tif", {9})};

    // Writes the whole document with a working picture of its own, so no queue or parameters carry
    // over between runs. Returns the path and adds to codedAhead the pictures that arrived already
    // coded, without pixels.
    const auto write = [&](PdfCompression c, bool archival, int depth, int* codedAhead) {
        const QString name =
            Path(QStringLiteral("c%1-a%2-depth%3.pdf").arg(int(c)).arg(archival).arg(depth));
        WorkingPicture w;
        w.SetLoadAheadDepth(depth);
        PdfPageParams params = Params(c);
        params.archival = archival;
        // A fixed creation time, as the current one would make the files differ in their dates.
        params.created = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        w.SetPdfParams(params);
        EXPECT_EQ(w.CreatePdfFile(name), WriteStatus::Ok);
        for (qsizetype i = 0; i < sources.size(); ++i) {
            // For the last source this is an empty list, so nothing of the document is queued past
            // its end.
            w.SetFollowingSources(sources.mid(i + 1));
            const int frames =
                DetectFormat(sources[i]) == FileKind::Tiff ? CountFrames(sources[i]) : 1;
            // Queues the first frames before the loop asks for them; LoadAheadAfter then keeps the
            // queue filled after each load.
            w.LoadAheadFrom(sources[i], frames);
            for (int k = 0; k < frames; ++k) {
                const LoadStatus loaded = w.LoadFrame(sources[i], k);
                // Called before the status is looked at, so the workers go on after a failed load
                // too, and they run while the page below is written.
                w.LoadAheadAfter(sources[i], k, frames);
                if (loaded != LoadStatus::Ok)
                    continue;
                // Coded on a worker: only the coded stream is left to copy.
                if (w.Current().encoded && !w.Current().HasPixels())
                    ++*codedAhead;
                // Also reached by pictures that hold only a coded stream, so it must cope with one
                // that has no pixels left to blend.
                w.RemoveAlphaChannel();
                EXPECT_EQ(w.AddPdfPage(), WriteStatus::Ok) << sources[i].toStdString();
            }
        }
        EXPECT_EQ(w.ClosePdfFile(), WriteStatus::Ok);
        return name;
    };
    const std::pair<PdfCompression, bool> cases[] = {{PdfCompression::None, false},
                                                     {PdfCompression::Dct, false},
                                                     {PdfCompression::Lzw, false},
                                                     {PdfCompression::Flate, false},
                                                     {PdfCompression::Lzw, true}};
    for (const auto& [c, archival] : cases) {
        int codedAhead = 0;
        // Depth 0 loads and codes everything on request and serves as the reference for the other
        // depths.
        const QString direct = write(c, archival, 0, &codedAhead);
        EXPECT_EQ(codedAhead, 0);
        EXPECT_EQ(ReadPages(direct).size(), 7u);
        for (int depth : {1, 3}) {
            QFile a(direct), b(write(c, archival, depth, &codedAhead));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            const QByteArray one = a.readAll(), ahead = b.readAll();
            // Finds the first byte that differs, so that a failure can print the 300 bytes before
            // it and a few after, instead of two whole documents.
            qsizetype at = 0;
            while (at < one.size() && at < ahead.size() && one[at] == ahead[at])
                ++at;
            EXPECT_EQ(at, one.size())
                << int(c) << " depth " << depth << ": differs after\n"
                << one.mid(std::max<qsizetype>(0, at - 300), 340).toStdString();
            // Needed as well, because the search also reaches the end of the first file when the
            // other one merely has more bytes after it.
            EXPECT_EQ(one.size(), ahead.size());
        }
        // Each of the 7 pages was coded ahead at both depths, but for those
        // that go in unchanged: the JPEG under DCT, the opaque PNG under Flate
        // (which archival LZW gives). Uncompressed pages are written from
        // their pixels.
        const bool oneUnchanged =
            c == PdfCompression::Dct || c == PdfCompression::Flate || archival;
        const int pages = c == PdfCompression::None ? 0 : oneUnchanged ? 6 : 7;
        // The counter runs over both depths. DCT, Flate and archival LZW leave one page of the 7
        // unchanged, which gives 2 * 6 = 12; plain LZW gives 14 and no compression 0.
        EXPECT_EQ(codedAhead, 2 * pages) << int(c);
    }
}

// A cancel while the caller waits for the picture loaded ahead stops it.
TEST_F(WorkingPictureTest, AbortWhileWaitingForAPictureLoadedAheadFailsIt) {
    // Twelve million pixels keep the worker busy long enough for the caller to be still waiting,
    // and hearing progress, when it asks for the picture.
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    for (int y = 0; y < big.height(); y += 3)
        big.setPixel((y * 7) % big.width(), y, qRgb(y % 256, 3, 200));
    ASSERT_TRUE(big.save(Path("big.png"))); // 8-bit RGB: decoded on the fast path, then libpng
    wp.SetLoadAheadDepth(2);
    wp.LoadAhead(Path("big.png"), 0);
    // The same file twice makes two entries with a job each. The request below takes the first and
    // leaves the second queued.
    wp.LoadAhead(Path("big.png"), 0);
    int calls = 0;
    wp.Io().onProgress = [&](int) {
        ++calls;
        wp.SetAborting(true);
    };
    EXPECT_EQ(wp.LoadFromFile(Path("big.png")), LoadStatus::Failed);
    EXPECT_FALSE(wp.Current().HasPixels());
    // The first call cancels, and after that no more progress may be reported.
    EXPECT_EQ(calls, 1);
    wp.Io().onProgress = nullptr;
    // The second worker was stopped as well; its picture is loaded in full.
    EXPECT_EQ(wp.QueuedAhead().size(), 1u);
    EXPECT_EQ(wp.LoadFromFile(Path("big.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.Current().width, 4000);
}

TEST_F(WorkingPictureTest, CreateFailureIsReportedAsSuch) {
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::black);
    ASSERT_TRUE(png.save(Path("p.png")));
    // With a picture loaded, the failures below can only come from the file, not from having
    // nothing to write.
    ASSERT_EQ(wp.LoadFromFile(Path("p.png")), LoadStatus::Ok);
    EXPECT_EQ(wp.SaveToPdf(Path("missing/dir/p.pdf")), WriteStatus::CreateFailed);
    EXPECT_EQ(wp.CreatePdfFile(Path("missing/dir/p.pdf")), WriteStatus::CreateFailed);
    // No document is open after the failed create, so adding and closing report Failed;
    // CreateFailed is kept for the attempt to create the file.
    EXPECT_EQ(wp.AddPdfPage(), WriteStatus::Failed);
    EXPECT_EQ(wp.ClosePdfFile(), WriteStatus::Failed);
}

} // namespace
