// The PDF writer, read back with qpdf and poppler.

#include "imaging/decoders/ImageIO.h"
#include "imaging/pdf/PdfWriter.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace imaging;
using namespace testpdf;

namespace {

// Every test gets its own fixture and so its own empty folder. The helpers write into that folder,
// and the closing check runs while it still exists, because members are destroyed after TearDown.
class PdfWriterTest : public ::testing::Test {
protected:
    // Every file a test leaves behind must pass qpdf --check without warnings.
    void TearDown() override {
        // The listing covers the top level of the folder and takes each name once. A test that
        // writes "place.pdf" six times therefore has just the last of the six checked here.
        for (const QString& name : QDir(dir.path()).entryList({"*.pdf"}, QDir::Files)) {
            QString report;
            // A non-fatal expectation lets the loop go on, so one bad file does not hide the
            // reports on the others.
            EXPECT_TRUE(QpdfCheckClean(dir.filePath(name), &report)) << name.toStdString() << ":\n"
                                                                     << report.toStdString();
        }
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes one page and hands back its path even if the write failed, since the expectation does
    // not stop the test. Callers therefore assert the page count before they index into the
    // result.
    QString WriteOne(const Picture& picture, const PdfPageParams& params,
                     const QString& name = "out.pdf") {
        // A fresh control per call keeps an abort flag or progress handler of one write from
        // reaching the next. Replace lets loops reuse one file name.
        IOControl io;
        EXPECT_EQ(WriteOnePagePdf(Path(name), picture, params, io, ExistingFile::Replace),
                  WriteStatus::Ok);
        return Path(name);
    }

    // A JPEG file loaded as it would be for conversion: held, not decoded.
    Picture JpegOnly(const std::vector<uint8_t>& bytes, int w, int h, int components,
                     bool inverted) {
        // The counter goes up before use, so the first file is source1.jpg and `sources` names the
        // latest one. Earlier sources stay on disk under their own names, which the test that
        // alters a source after loading depends on.
        const QString path = Path(QString("source%1.jpg").arg(++sources));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        // Closing flushes Qt's write buffer; without it the load below could see a file that is
        // still short.
        file.close();
        Picture p;
        IOControl io;
        EXPECT_EQ(LoadPicture(path, 0, RawOptions{}, io, p), LoadStatus::Ok);
        EXPECT_EQ(p.width, w);
        EXPECT_EQ(p.height, h);
        // A held JPEG has the compressed bytes but no decoded pixels. The tests on byte-for-byte
        // storage would prove little if the loader had decoded it.
        EXPECT_FALSE(p.HasPixels());
        EXPECT_TRUE(p.jpeg);
        // The expectation above does not end the function, so this guard keeps a failed load from
        // dereferencing a null pointer.
        if (p.jpeg) {
            EXPECT_EQ(p.jpeg->components, components);
            EXPECT_EQ(p.jpeg->adobeInverted, inverted);
        }
        return p;
    }

    // Removes itself and its contents when the fixture is destroyed.
    QTemporaryDir dir;
    // Number of the last source file written, 0 before the first.
    int sources = 0;
};

// The pixel function ignores its coordinates, so the same colour fills the whole picture.
Picture SolidRgb(int w, int h, Rgba c) {
    return MakePicture(PixelFormat::RGB8, w, h, [c](int, int) { return c; });
}

// DCT is the default here, so a test that names no compression asks for JPEG storage. Fields not
// set here keep the defaults of the struct.
PdfPageParams Params(int pageW, int pageH, PdfCompression c = PdfCompression::Dct) {
    PdfPageParams p;
    p.pageW = pageW;
    p.pageH = pageH;
    p.compression = c;
    return p;
}

// Compares channel by channel and ignores alpha. The tolerance is inclusive, so 0 asks for
// identical colours, and a difference of 2 passes with tolerance 2.
bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Page size in points, picture size in pixels, and the page's expected drawing operators. In "w 0
// 0 h x y cm" the unit square of the image is scaled to w by h and moved to x, y.
struct PlacementCase {
    int pageW, pageH, w, h;
    const char* content;
};

// The page is always the asked size; the picture fills it in one direction
// from the top-left corner, its size cut to whole points and at least 1.
TEST_F(PdfWriterTest, PageSizeAndPlacementFollowTheScaleRule) {
    // The scale is the smaller of the two page-to-picture ratios. For 1000 x 500 on 595 x 842 that
    // is min(0.595, 1.684) = 0.595, so the height is 297.5, cut to 297. PDF counts y upwards from
    // the bottom, so the top-left corner needs y = 842 - 297 = 545.
    const PlacementCase cases[] = {
        {595, 842, 1000, 500, "q 595 0 0 297 0 545 cm /Im0 Do Q"}, // landscape on portrait
        {595, 842, 100, 1000, "q 84 0 0 842 0 0 cm /Im0 Do Q"},    // height limits
        {595, 842, 1, 1, "q 595 0 0 595 0 247 cm /Im0 Do Q"},      // enlarged
        {595, 842, 595, 842, "q 595 0 0 842 0 0 cm /Im0 Do Q"},    // exact fit
        {1224, 792, 20000, 3, "q 1224 0 0 1 0 791 cm /Im0 Do Q"},  // height cut to 0 -> 1
        {612, 792, 2, 5000, "q 1 0 0 792 0 0 cm /Im0 Do Q"},       // width cut to 0 -> 1
    };
    // In the 20000 x 3 case the height comes to 3 x 0.0612 = 0.18, which is cut to 0 and raised to
    // 1. The offset must use the raised value, giving 792 - 1 = 791.
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " on " << c.pageW << "x" << c.pageH);
        const QString path =
            WriteOne(SolidRgb(c.w, c.h, {200, 10, 10, 255}), Params(c.pageW, c.pageH), "place.pdf");
        const auto pages = ReadPages(path);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, double(c.pageW), double(c.pageH)}));
        // Whitespace is collapsed first, so line breaks between operators do not matter, but the
        // numbers and their order do.
        EXPECT_EQ(pages[0].content.simplified(), QByteArray(c.content));
        ASSERT_EQ(pages[0].images.size(), 1u);
        // Scaling happens in the drawing matrix alone: the stored image keeps its own pixel count,
        // even for 20000 x 3 drawn one point high.
        EXPECT_EQ(pages[0].images[0].width, c.w);
        EXPECT_EQ(pages[0].images[0].height, c.h);
    }
}

TEST_F(PdfWriterTest, RenderedPageHasThePictureTopLeftAndWhiteElsewhere) {
    // 200 x 100 on a 300 x 400 page: drawn 300 x 150 at the top.
    const QString path =
        WriteOne(SolidRgb(200, 100, {0, 0, 255, 255}), Params(300, 400, PdfCompression::Lzw));
    const QImage page = RenderPage(path);
    // The page is rendered at one pixel per point, so the coordinates below can be read as points
    // from the top-left corner.
    ASSERT_EQ(page.size(), QSize(300, 400));
    // The picture's lower edge is at y = 150. The samples at 145 and 155 stay five pixels clear of
    // it, so smoothing along the edge cannot decide the result.
    EXPECT_TRUE(Near(page.pixel(5, 5), qRgb(0, 0, 255), 2));
    EXPECT_TRUE(Near(page.pixel(295, 145), qRgb(0, 0, 255), 2));
    EXPECT_TRUE(Near(page.pixel(150, 155), qRgb(255, 255, 255), 0));
    EXPECT_TRUE(Near(page.pixel(295, 395), qRgb(255, 255, 255), 0));
}

// What the image dictionary must say for one pixel format and requested compression. An empty
// filter stands for data stored without any coding.
struct StorageCase {
    PixelFormat format;
    PdfCompression compression;
    const char* filter;
    const char* colorSpace;
    int bits;
};

TEST_F(PdfWriterTest, EachPictureKindIsStoredInItsFormAndCompression) {
    // The rows with alpha expect the same colour spaces as those without it, so transparency must
    // be resolved before the pixels are stored.
    const StorageCase cases[] = {
        {PixelFormat::RGB8, PdfCompression::None, "", "/DeviceRGB", 8},
        {PixelFormat::RGB8, PdfCompression::Dct, "/DCTDecode", "/DeviceRGB", 8},
        {PixelFormat::RGB8, PdfCompression::Lzw, "/LZWDecode", "/DeviceRGB", 8},
        {PixelFormat::RGBA8, PdfCompression::Dct, "/DCTDecode", "/DeviceRGB", 8},
        {PixelFormat::Gray8, PdfCompression::Dct, "/DCTDecode", "/DeviceGray", 8},
        {PixelFormat::GrayA8, PdfCompression::Lzw, "/LZWDecode", "/DeviceGray", 8},
        // DCT does not apply to 1-bit pictures: they stay 1-bit, coded losslessly.
        {PixelFormat::Bilevel, PdfCompression::Dct, "/LZWDecode", "/DeviceGray", 1},
        {PixelFormat::Bilevel, PdfCompression::None, "", "/DeviceGray", 1},
    };
    for (const StorageCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " compression " << int(c.compression));
        // The factors keep both ramps within a byte: at 40 x 30 the largest values are 39 x 6 =
        // 234 and 29 x 8 = 232.
        const Picture picture = MakePicture(c.format, 40, 30, [](int x, int y) {
            return Rgba{uint8_t(x * 6), uint8_t(y * 8), 90, 255};
        });
        const QString path = WriteOne(picture, Params(595, 842, c.compression), "kind.pdf");
        const auto pages = ReadPages(path);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        const ImageInfo& im = pages[0].images[0];
        EXPECT_EQ(im.filter, QString(c.filter));
        EXPECT_EQ(im.colorSpace, QString(c.colorSpace));
        EXPECT_EQ(im.bits, c.bits);
        // The list gives a second reading of the same facts. Column 5 is the colour kind and
        // column 7 the bits per component, so a dictionary that only looks right to the first
        // reader would show up here.
        const auto listed = PdfImagesList(path);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].value(5), c.colorSpace == QString("/DeviceRGB") ? "rgb" : "gray");
        EXPECT_EQ(listed[0].value(7), QString::number(c.bits));
    }
    // Wider than JPEG can code: lossless LZW rather than a failed page.
    const QString wide = WriteOne(SolidRgb(65501, 2, {5, 5, 5, 255}), Params(595, 842), "wide.pdf");
    // The page was asked for with DCT, the default of Params. Its width of 65501 is one more than
    // libjpeg accepts for a side.
    const auto pages = ReadPages(wide);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 1u);
    EXPECT_EQ(pages[0].images[0].filter, "/LZWDecode");
}

// The stored rows, decoded by qpdf, give back the exact pixels, and so does
// the rendered page, each picture pixel drawn as a 4 x 4 point cell and read
// at the cell's centre (poppler may shift an edge by one pixel).
TEST_F(PdfWriterTest, LzwAndUncompressedPagesRoundTripExactly) {
    struct Case {
        const char* name;
        Picture picture;
    };
    // Widths such as 257 and 61 do not fill whole words or bytes, so they would expose extra row
    // padding. The gray gradient is 256 wide and thus holds every byte value once per row.
    const Case cases[] = {
        {"noise rgb", NoisePicture(PixelFormat::RGB8, 300, 200, 7)},
        {"flat rgb", SolidRgb(257, 129, {12, 34, 56, 255})},
        {"gradient gray", MakePicture(PixelFormat::Gray8, 256, 64,
                                      [](int x, int) {
                                          return Rgba{uint8_t(x), 0, 0, 255};
                                      })},
        {"one pixel", SolidRgb(1, 1, {1, 2, 3, 255})},
        {"checker bilevel", MakePicture(PixelFormat::Bilevel, 61, 40,
                                        [](int x, int y) {
                                            // Pixels are 0 where x + y divides by 3 and 255
                                            // elsewhere, so the pattern shifts by one pixel per
                                            // row and a misplaced row cannot pass as its
                                            // neighbour.
                                            return Rgba{uint8_t((x + y) % 3 ? 255 : 0), 0, 0, 255};
                                        })},
    };
    for (PdfCompression compression : {PdfCompression::None, PdfCompression::Lzw}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " compression " << int(compression));
            const Picture& p = c.picture;
            // Making the page four times the picture in both directions gives a scale of exactly
            // 4, with nothing left over to cut or leave white.
            const QString path =
                WriteOne(p, Params(4 * p.width, 4 * p.height, compression), "roundtrip.pdf");
            const auto pages = ReadPages(path);
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_EQ(pages[0].images.size(), 1u);
            const QByteArray rows = DecodedStream(path, pages[0].images[0].object);
            // The sizes must match before the comparison below, because std::equal with three
            // iterators takes its length from the first range and would read past a shorter second
            // one.
            ASSERT_EQ(size_t(rows.size()), p.pixels.size());
            EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(),
                                   reinterpret_cast<const uint8_t*>(rows.constData())));

            const QImage page = RenderPage(path);
            ASSERT_EQ(page.size(), QSize(4 * p.width, 4 * p.height));
            // Mismatches are counted and checked once, so a wrong page gives one message and not
            // one per pixel.
            int differing = 0;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x) {
                    QRgb want;
                    // Rows are found by the stride, not by the width, which matters for 1-bit rows
                    // packed eight pixels to a byte.
                    const uint8_t* row = p.pixels.data() + p.Stride() * y;
                    // Bilevel pixels run from the highest bit down: for x = 10 the byte is 10 / 8
                    // = 1 and the mask 0x80 >> 2 = 0x20. A set bit means white.
                    if (p.format == PixelFormat::RGB8)
                        want = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                    else if (p.format == PixelFormat::Gray8)
                        want = qRgb(row[x], row[x], row[x]);
                    else
                        want =
                            (row[x / 8] & (0x80 >> (x % 8))) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
                    // Pixel x covers columns 4x to 4x + 3, so 4x + 2 lies inside the cell with at
                    // least one column to spare on either side.
                    differing += page.pixel(4 * x + 2, 4 * y + 2) != want;
                }
            EXPECT_EQ(differing, 0);
        }
    }
}

// LZW pages are led by PNG predictors, as Flate pages are: a photo comes out
// smaller than uncompressed, where plain LZW came out larger, and decodes to
// the exact pixels in qpdf and poppler. Noise, which LZW cannot shrink, is
// stored uncompressed rather than grown.
TEST_F(PdfWriterTest, LzwPagesUsePredictorsAndAreNeverLargerThanUncompressed) {
    // Smooth shading with a little grain, as camera pictures have.
    uint32_t seed = 12345;
    // The seed is captured by reference, so the grain runs on from pixel to pixel. The fixed start
    // value makes the picture the same on each run, which the size limits below rely on.
    const Picture photo = MakePicture(PixelFormat::RGB8, 640, 480, [&seed](int x, int y) {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined.
        seed = seed * 1664525u + 1013904223u;
        // The top three bits give 0 to 7, so the grain lies between -4 and 3. The high bits of
        // such a generator vary better than its low ones.
        const int grain = int(seed >> 29) - 4;
        // Clamping comes before the narrowing cast, which would otherwise turn a slightly negative
        // value into a bright one.
        const auto channel = [grain](double v) {
            return uint8_t(std::clamp(int(v) + grain, 0, 255));
        };
        return Rgba{channel(128 + 100 * std::sin(x / 70.0) * std::cos(y / 90.0)),
                    channel(40 + x * 0.25 + y * 0.1), channel(200 - y * 0.3), 255};
    });
    // `predicted` tells whether LZW is expected to win; where it is false the writer must fall
    // back to plain storage.
    const struct {
        const char* name;
        Picture picture;
        bool predicted;
    } cases[] = {{"photo", photo, true},
                 {"gray gradient",
                  MakePicture(PixelFormat::Gray8, 300, 200,
                              [](int x, int y) {
                                  // The sum is halved to fit a byte: its largest value is (299 +
                                  // 199) / 2 = 249.
                                  return Rgba{uint8_t((x + y) / 2), 0, 0, 255};
                              }),
                  true},
                 {"noise", NoisePicture(PixelFormat::RGB8, 300, 200, 7), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture& p = c.picture;
        // Each picture pixel a 4 x 4 point cell, read at its centre.
        const QString lzwPath =
            WriteOne(p, Params(4 * p.width, 4 * p.height, PdfCompression::Lzw), "lzw.pdf");
        // The same picture stored without compression serves as the yardstick for size.
        const QString nonePath =
            WriteOne(p, Params(4 * p.width, 4 * p.height, PdfCompression::None), "none.pdf");
        const auto lzwPages = ReadPages(lzwPath, false);
        const auto nonePages = ReadPages(nonePath, false);
        ASSERT_EQ(lzwPages.size(), 1u);
        ASSERT_EQ(nonePages.size(), 1u);
        const ImageInfo& lzw = lzwPages[0].images.at(0);
        // These are the stream bytes as stored, before any filter is undone, so the comparison
        // measures what each page costs in the file.
        const qsizetype lzwSize = RawStream(lzwPath, lzw.object).size();
        const qsizetype noneSize = RawStream(nonePath, nonePages[0].images.at(0).object).size();
        // Equality is allowed because the noise case stores the same raw rows in both files.
        EXPECT_LE(lzwSize, noneSize);
        if (c.predicted) {
            EXPECT_EQ(lzw.filter, "/LZWDecode");
            // Predictor 15 means that each row names its own PNG filter. A missing dictionary
            // entry reads as 0 and fails here too.
            EXPECT_EQ(lzw.dict["/DecodeParms"].toObject()["/Predictor"].toInt(), 15);
            // A margin of a quarter is asked for, not just any gain: the photo takes 640 x 480 x 3
            // = 921600 bytes raw and must come in under 691200.
            EXPECT_LT(lzwSize, noneSize * 3 / 4) << lzwSize << " of " << noneSize;
        } else {
            EXPECT_EQ(lzw.filter, "") << "stored as it is";
        }
        // Decoding undoes the predictor as well as the LZW coding, so the per-row filter bytes
        // must be gone and the length must equal the plain pixels.
        const QByteArray rows = DecodedStream(lzwPath, lzw.object);
        ASSERT_EQ(size_t(rows.size()), p.pixels.size());
        EXPECT_TRUE(std::equal(p.pixels.begin(), p.pixels.end(),
                               reinterpret_cast<const uint8_t*>(rows.constData())));
        const QImage page = RenderPage(lzwPath);
        ASSERT_EQ(page.size(), QSize(4 * p.width, 4 * p.height));
        int differing = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const uint8_t* row = p.pixels.data() + p.Stride() * y;
                // Two branches are enough because the table holds RGB8 and Gray8 pictures alone.
                const QRgb want = p.format == PixelFormat::RGB8
                                      ? qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2])
                                      : qRgb(row[x], row[x], row[x]);
                differing += page.pixel(4 * x + 2, 4 * y + 2) != want;
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(PdfWriterTest, TransparentAreasComeOutWhite) {
    // The transparent half is black underneath. If alpha were simply dropped it would come out
    // black, so white proves that the picture was blended onto a white ground.
    const Picture picture = MakePicture(PixelFormat::RGBA8, 100, 100, [](int x, int) {
        return x < 50 ? Rgba{0, 0, 0, 0} : Rgba{0, 128, 0, 255};
    });
    // All three storage forms are tried, since each must receive the blended pixels. The
    // tolerances leave room for the loss in DCT.
    for (PdfCompression c : {PdfCompression::None, PdfCompression::Dct, PdfCompression::Lzw}) {
        const QImage page = RenderPage(WriteOne(picture, Params(100, 100, c), "alpha.pdf"));
        ASSERT_EQ(page.size(), QSize(100, 100));
        EXPECT_TRUE(Near(page.pixel(10, 50), qRgb(255, 255, 255), 3)) << int(c);
        EXPECT_TRUE(Near(page.pixel(90, 50), qRgb(0, 128, 0), 6)) << int(c);
    }
}

TEST_F(PdfWriterTest, JpegSourceWithDctIsStoredByteForByte) {
    // Noise makes a decode and re-encode very unlikely to give the same bytes, so equality below
    // points to a true copy.
    const Picture colour = NoisePicture(PixelFormat::RGB8, 64, 48, 3);
    // The gray round checks that the colour space follows the component count of the JPEG: one
    // gives gray, three give RGB.
    for (bool gray : {false, true}) {
        const std::vector<uint8_t> jpeg = EncodeTestJpeg(colour, gray);
        const QString path =
            WriteOne(JpegOnly(jpeg, 64, 48, gray ? 1 : 3, false), Params(595, 842), "pass.pdf");
        const auto pages = ReadPages(path);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        EXPECT_EQ(pages[0].images[0].filter, "/DCTDecode");
        EXPECT_EQ(pages[0].images[0].colorSpace, gray ? "/DeviceGray" : "/DeviceRGB");
        // Read without decoding, because the comparison is about the JPEG file itself, headers
        // included, and not its pixels.
        const QByteArray stored = RawStream(path, pages[0].images[0].object);
        EXPECT_EQ(stored,
                  QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size())));
    }
}

// A held JPEG is written as it was read and checked at load: a file changed,
// cut or replaced in the meantime changes nothing in the PDF.
TEST_F(PdfWriterTest, JpegSourceChangedAfterLoadIsWrittenAsChecked) {
    // The two JPEGs share their dimensions and differ in content, so a mix-up between them would
    // show in the bytes and not in the page layout.
    const std::vector<uint8_t> first =
        EncodeTestJpeg(NoisePicture(PixelFormat::RGB8, 64, 48, 5), false);
    const std::vector<uint8_t> second =
        EncodeTestJpeg(NoisePicture(PixelFormat::RGB8, 64, 48, 6), false);
    // Opening for reading and writing does not truncate, so an existing file is overwritten in
    // place from its start. The lambda returns nothing because ASSERT_TRUE can only be used in a
    // void function.
    auto rewrite = [](const QString& path, const std::vector<uint8_t>& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    };
    struct Case {
        const char* name;
        std::function<void(const QString&)> change;
    };
    const Case cases[] = {
        {"cut short", [](const QString& p) { QFile::resize(p, QFileInfo(p).size() / 2); }},
        {"header rewritten in place",
         [&](const QString& p) {
             std::vector<uint8_t> bytes = first;
             // Flips one bit: the "J" of the marker, 0x4A, becomes 0x6A, while the file keeps its
             // length.
             bytes[6] ^= 0x20; // inside the JFIF marker segment
             rewrite(p, bytes);
         }},
        {"end rewritten in place",
         [&](const QString& p) {
             std::vector<uint8_t> bytes = first;
             // Spoils the second byte of the end-of-image marker and leaves everything before it
             // as it was.
             bytes[bytes.size() - 1] = 0x00;
             rewrite(p, bytes);
         }},
        {"replaced under its name",
         [&](const QString& p) {
             // The new content is written under another name first. QFile::rename does not
             // overwrite, so the old file has to be removed before the new one can take its name.
             rewrite(p + ".new", second);
             QFile::remove(p);
             QFile::rename(p + ".new", p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture held = JpegOnly(first, 64, 48, 3, false);
        // The name must be built before the next JpegOnly call, which moves the counter on. In the
        // first round it is source1.jpg, and `other` then becomes source2.jpg.
        const QString source = Path(QString("source%1.jpg").arg(sources));
        const Picture other = JpegOnly(second, 64, 48, 3, false);
        // The change comes after loading and before the page is added, the span in which a writer
        // that reopened the source would pick up the wrong bytes.
        c.change(source);
        // The counter grows by two per round, so each case gets a PDF of its own and all four are
        // checked at the end of the test.
        const QString pdf = Path(QString("changed%1.pdf").arg(sources));
        PdfDocument document;
        IOControl io;
        ASSERT_EQ(document.Create(pdf), WriteStatus::Ok);
        // An intact page goes in first, so the held JPEG becomes page index 1 and is also shown to
        // keep its place in a longer document.
        ASSERT_EQ(document.AddPage(other, Params(64, 48), io), WriteStatus::Ok);
        EXPECT_EQ(document.AddPage(held, Params(64, 48), io), WriteStatus::Ok);
        ASSERT_EQ(document.Close(), WriteStatus::Ok);
        const auto pages = ReadPages(pdf);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(RawStream(pdf, pages[1].images[0].object),
                  QByteArray(reinterpret_cast<const char*>(first.data()), qsizetype(first.size())));
    }
}

TEST_F(PdfWriterTest, AdobeCmykJpegRendersWithItsTrueColours) {
    // The last flag says that the inks are stored inverted, as Adobe does, with 0 for full ink.
    // The page has one point per pixel, so picture and page coordinates agree.
    const QString path =
        WriteOne(JpegOnly(MakeAdobeCmykJpeg(80, 40), 80, 40, 4, true), Params(80, 40), "cmyk.pdf");
    const auto pages = ReadPages(path);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].images[0].colorSpace, "/DeviceCMYK");
    const QImage page = RenderPage(path);
    ASSERT_EQ(page.size(), QSize(80, 40));
    // One sample is taken near each side. The bounds are wide because converting CMYK to RGB is
    // approximate, but colours drawn with the inversion ignored would fall outside them.
    const QRgb cyan = page.pixel(10, 20), red = page.pixel(70, 20);
    EXPECT_LT(qRed(cyan), 80);
    EXPECT_GT(qGreen(cyan), 150);
    EXPECT_GT(qBlue(cyan), 150);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qGreen(red), 80);
    EXPECT_LT(qBlue(red), 80);
}

TEST_F(PdfWriterTest, JpegSourceWithoutPixelsCannotBeWrittenUncompressed) {
    // Uncompressed storage needs decoded rows, and this picture holds just its JPEG bytes.
    const Picture p =
        JpegOnly(EncodeTestJpeg(SolidRgb(8, 8, {1, 2, 3, 255}), false), 8, 8, 3, false);
    IOControl io;
    EXPECT_EQ(WriteOnePagePdf(Path("none.pdf"), p, Params(595, 842, PdfCompression::None), io),
              WriteStatus::Failed);
    // A failed write must leave no file under the requested name, not even a partial one.
    EXPECT_FALSE(QFile::exists(Path("none.pdf")));
}

// Ties a PDF field name to the property that feeds it. The member pointer lets one table both fill
// the properties and check them.
struct InfoCase {
    const char* field;
    QString DocumentProperties::*member;
    QString value;
};

TEST_F(PdfWriterTest, DocumentInformationKeepsAnyTextAndOmitsEmptyEntries) {
    // The values mix scripts outside Latin-1 with parentheses and backslashes, which delimit and
    // escape PDF strings. The lone ")" in the keywords would end an unescaped string early.
    const InfoCase cases[] = {
        {"Title", &DocumentProperties::title, QString::fromUtf8("Καλημέρα κόσμε – 你好")},
        {"Author", &DocumentProperties::author, QString::fromUtf8("Jürgen (draft) \\ Ørsted")},
        {"Subject", &DocumentProperties::subject, QString::fromUtf8("Отчёт")},
        {"Keywords", &DocumentProperties::keywords, "one, two; three)"},
        {"Creator", &DocumentProperties::creator, QString::fromUtf8("Scanner “A” • €5")},
        {"Producer", &DocumentProperties::producer, "p"},
    };
    PdfPageParams params = Params(595, 842);
    // Member access binds tighter than `.*`, so the pointer is applied to `params.properties`
    // without further brackets.
    for (const InfoCase& c : cases)
        params.properties.*c.member = c.value;
    const QString path = WriteOne(SolidRgb(4, 4, {0, 0, 0, 255}), params);
    for (const InfoCase& c : cases)
        EXPECT_EQ(PdfInfoField(path, c.field), c.value) << c.field;

    PdfPageParams some = Params(595, 842);
    some.properties.title = "Only a title";
    const QString partial = WriteOne(SolidRgb(4, 4, {0, 0, 0, 255}), some, "partial.pdf");
    EXPECT_EQ(PdfInfoField(partial, "Title"), "Only a title");
    // An entry that is absent reads back as empty text, so these checks cover both a left-out
    // entry and an empty one.
    for (const char* absent : {"Author", "Subject", "Keywords", "Creator", "Producer"})
        EXPECT_TRUE(PdfInfoField(partial, absent).isEmpty()) << absent;

    // With every property empty only the dates are there.
    const QString none = WriteOne(SolidRgb(4, 4, {0, 0, 0, 255}), Params(595, 842), "none.pdf");
    for (const char* absent : {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"})
        EXPECT_TRUE(PdfInfoField(none, absent).isEmpty()) << absent;
    EXPECT_FALSE(PdfInfoField(none, "CreationDate").isEmpty());
}

// Every document says when it was made, archival or not: the local time of
// its making with that time's offset from UTC, read back by poppler and qpdf.
TEST_F(PdfWriterTest, EveryDocumentCarriesItsDatesWithTheirOffset) {
    const auto isoDates = [](const QString& path) {
        // The -isodates option prints dates in a fixed form with the offset, independent of the
        // locale.
        const ToolResult r = RunTool("pdfinfo", {"-isodates", path});
        QStringList dates;
        // The value starts after the first colon; the later ones belong to the time. CreationDate
        // and ModDate should each give one entry.
        for (const QByteArray& line : r.out.split('\n'))
            if (line.startsWith("CreationDate:") || line.startsWith("ModDate:"))
                dates << QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        return dates;
    };
    // The same moment in two spellings, one as pdfinfo prints it and one as qpdf shows the stored
    // string. The offsets cover east, west with a half hour, and UTC.
    const struct {
        QDateTime when;
        const char* iso;
        const char* pdf;
    } cases[] = {
        {QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::OffsetFromUTC, 2 * 3600),
         "2024-05-06T07:08:09+02", "u:D:20240506070809+02'00'"},
        {QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::OffsetFromUTC,
                   -(5 * 3600 + 30 * 60)),
         "2023-12-31T23:59:58-05:30", "u:D:20231231235958-05'30'"},
        {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC), "2025-01-02T03:04:05Z",
         "u:D:20250102030405+00'00'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pdf);
        PdfPageParams params = Params(100, 100, PdfCompression::Lzw);
        // A set creation time takes the clock out of the test, so the expected text can be exact.
        params.created = c.when;
        const QString path = WriteOne(SolidRgb(4, 4, {0, 0, 0, 255}), params, "dated.pdf");
        const QStringList dates = isoDates(path);
        // The dates are joined into the message so that a missing one can be identified.
        ASSERT_EQ(dates.size(), 2) << dates.join('|').toStdString();
        for (const QString& date : dates)
            EXPECT_EQ(date, QString::fromLatin1(c.iso));
        const ToolResult json = RunTool("qpdf", {"--json=2", path});
        ASSERT_EQ(json.exitCode, 0);
        // In qpdf's JSON a text string carries the prefix "u:". Exactly two matches are needed,
        // because both dates hold the same moment.
        EXPECT_EQ(json.out.count(QByteArray("\"") + c.pdf + "\""), 2) << "CreationDate and ModDate";
    }
    // A document made now, as the program makes them: the local time.
    PdfDocument doc;
    IOControl io;
    // The window is widened by a second on both sides, since a PDF date carries whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // No creation time is set in this part, so the document has to take its date from the clock.
    ASSERT_EQ(doc.Create(Path("now.pdf")), WriteStatus::Ok);
    ASSERT_EQ(doc.AddPage(SolidRgb(4, 4, {0, 0, 0, 255}), Params(100, 100), io), WriteStatus::Ok);
    ASSERT_EQ(doc.Close(), WriteStatus::Ok);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QStringList dates = isoDates(Path("now.pdf"));
    ASSERT_EQ(dates.size(), 2);
    QDateTime read = QDateTime::fromString(dates[0], Qt::ISODate);
    if (!read.isValid()) // "+02" without minutes
        read = QDateTime::fromString(dates[0] + ":00", Qt::ISODate);
    ASSERT_TRUE(read.isValid()) << dates[0].toStdString();
    // The milliseconds are taken off because the date read back has none: with 10.750 as the lower
    // bound, a stored 10 would otherwise seem too early.
    EXPECT_GE(read, before.addMSecs(-before.time().msec()));
    EXPECT_LE(read, after);
    // The instants could agree even if the time were written as UTC; comparing the offsets shows
    // that local time was used.
    EXPECT_EQ(read.offsetFromUtc(), before.offsetFromUtc());
}

TEST_F(PdfWriterTest, MultipageDocumentHoldsEveryPageInOrder) {
    PdfDocument doc;
    IOControl io;
    ASSERT_EQ(doc.Create(Path("multi.pdf")), WriteStatus::Ok);
    // Each page has its own picture size and compression, so a swapped or repeated page would be
    // noticed.
    const int sizes[][2] = {{30, 20}, {10, 40}, {25, 25}};
    const PdfCompression kinds[] = {PdfCompression::Dct, PdfCompression::Lzw, PdfCompression::None};
    for (int i = 0; i < 3; ++i) {
        PdfPageParams p = Params(612, 792, kinds[i]);
        p.properties.title = "Album";
        ASSERT_EQ(doc.AddPage(SolidRgb(sizes[i][0], sizes[i][1], {9, 9, 9, 255}), p, io),
                  WriteStatus::Ok);
    }
    // All pages are added by now, yet the final name must not exist until Close has succeeded.
    EXPECT_FALSE(QFile::exists(Path("multi.pdf"))) << "the name appears complete or not at all";
    ASSERT_EQ(doc.Close(), WriteStatus::Ok);
    const auto pages = ReadPages(Path("multi.pdf"));
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].mediaBox, (std::vector<double>{0, 0, 612, 792}));
        ASSERT_EQ(pages[i].images.size(), 1u);
        // The widths 30, 10 and 25 differ, which makes them enough to identify the order.
        EXPECT_EQ(pages[i].images[0].width, sizes[i][0]);
    }
    EXPECT_EQ(pages[1].images[0].filter, "/LZWDecode");
    EXPECT_EQ(PdfInfoField(Path("multi.pdf"), "Title"), "Album");
}

// A document to which no picture was added opens in common readers: one
// blank page of the chosen size.
TEST_F(PdfWriterTest, DocumentWithNoPicturesIsAValidBlankDocument) {
    PdfDocument doc;
    ASSERT_EQ(doc.Create(Path("empty.pdf")), WriteStatus::Ok);
    PdfPageParams info = Params(612, 1008);
    info.properties.author = "Nobody";
    // Without AddPage nothing else supplies properties or a page size, so both the author and the
    // 612 x 1008 page must come from this call, made before Close.
    doc.SetDocumentInfo(info);
    ASSERT_EQ(doc.Close(), WriteStatus::Ok);
    EXPECT_EQ(PdfInfoField(Path("empty.pdf"), "Pages"), "1");
    EXPECT_EQ(PdfInfoField(Path("empty.pdf"), "Author"), "Nobody");
    const auto pages = ReadPages(Path("empty.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // The page is blank by having no image at all, not by carrying a white one.
    EXPECT_TRUE(pages[0].images.empty());
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 612, 1008}));
    const QImage page = RenderPage(Path("empty.pdf"));
    ASSERT_EQ(page.size(), QSize(612, 1008));
    EXPECT_EQ(page.pixel(300, 500), qRgb(255, 255, 255));
}

TEST_F(PdfWriterTest, CreateFailsForAPathInAMissingFolder) {
    IOControl io;
    const QString path = Path("no/such/folder/out.pdf");
    EXPECT_EQ(WriteOnePagePdf(path, SolidRgb(2, 2, {0, 0, 0, 255}), Params(595, 842), io),
              WriteStatus::CreateFailed);
    PdfDocument doc;
    // The one-page function and the document class must report the same status, and a failed
    // Create must leave the document closed.
    EXPECT_EQ(doc.Create(path), WriteStatus::CreateFailed);
    EXPECT_FALSE(doc.IsOpen());
}

TEST_F(PdfWriterTest, ExistingFileIsReplacedByACompleteOne) {
    // The old content is not a PDF, so finding one readable page afterwards proves that nothing of
    // it was kept.
    QFile old(Path("out.pdf"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("not a pdf at all");
    old.close();
    WriteOne(SolidRgb(3, 3, {0, 0, 0, 255}), Params(595, 842));
    EXPECT_EQ(ReadPages(Path("out.pdf")).size(), 1u);
}

// Aborting during a write fails it with progress reported up to that point;
// a one-page file then leaves any old file as it was, and a multipage
// document keeps its earlier pages in a readable file.
TEST_F(PdfWriterTest, AbortStopsTheRunningWrite) {
    // Noise gives the writer plenty of data in all three forms, with no short cut through good
    // compression.
    const Picture big = NoisePicture(PixelFormat::RGB8, 400, 300, 11);
    for (PdfCompression c : {PdfCompression::None, PdfCompression::Lzw, PdfCompression::Dct}) {
        SCOPED_TRACE(int(c));
        QFile old(Path("kept.pdf"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();

        IOControl io;
        int calls = 0;
        // The abort is raised from inside the write, at its first progress report, and on the same
        // control that the writer was given.
        io.onProgress = [&](int) {
            if (++calls == 1)
                io.aborting = true;
        };
        EXPECT_EQ(WriteOnePagePdf(Path("kept.pdf"), big, Params(595, 842, c), io),
                  WriteStatus::Failed);
        // At least one report shows that the write had started and did not fail for some earlier
        // reason.
        EXPECT_GE(calls, 1);
        QFile check(Path("kept.pdf"));
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("old contents"));
        check.close();
        // This file is not a PDF and would fail the qpdf check at the end of the test, so it has
        // to go. The handle is closed first because some systems refuse to remove an open file.
        QFile::remove(Path("kept.pdf"));

        PdfDocument doc;
        // Two controls are used side by side: `ok` has no handler and runs through, while `io`
        // aborts its write.
        IOControl ok;
        ASSERT_EQ(doc.Create(Path("partial.pdf")), WriteStatus::Ok);
        ASSERT_EQ(doc.AddPage(SolidRgb(5, 5, {0, 0, 0, 255}), Params(595, 842, c), ok),
                  WriteStatus::Ok);
        // The flag is still set from the one-page write and the handler acts when the counter
        // reaches 1. Both are reset so that the next write starts normally and is again stopped at
        // its first report.
        io.aborting = false;
        calls = 0;
        EXPECT_EQ(doc.AddPage(big, Params(595, 842, c), io), WriteStatus::Failed);
        ok.aborting = false;
        // A failed page must not spoil the document: another page can still be added and Close
        // must succeed.
        ASSERT_EQ(doc.AddPage(SolidRgb(7, 7, {0, 0, 0, 255}), Params(595, 842, c), ok),
                  WriteStatus::Ok);
        ASSERT_EQ(doc.Close(), WriteStatus::Ok);
        const auto pages = ReadPages(Path("partial.pdf"));
        // Two pages remain, the 5 x 5 and the 7 x 7 picture. A width of 7 at index 1 shows that
        // the aborted page left no gap between them.
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1].images[0].width, 7);
    }
}

TEST_F(PdfWriterTest, ProgressRunsFromStartToEnd) {
    IOControl io;
    std::vector<int> seen;
    // Every report is kept in the order it came, so the start, the end and the direction can be
    // checked afterwards.
    io.onProgress = [&](int p) { seen.push_back(p); };
    ASSERT_EQ(WriteOnePagePdf(Path("p.pdf"), NoisePicture(PixelFormat::RGB8, 50, 200, 1),
                              Params(595, 842, PdfCompression::Lzw), io),
              WriteStatus::Ok);
    // Ten reports rule out a bare jump from start to end. The assertion also guards front() and
    // back() below, which must not be called on an empty vector.
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Repeated values are allowed, but progress may not go backwards.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

} // namespace
