// Flate: PNGs that PDF takes as they are go in unchanged, every other picture
// is coded losslessly; read back with qpdf and rendered with poppler.

#include "imaging/PixelRows.h"
#include "imaging/WorkingPicture.h"
#include "imaging/pdf/PdfFlate.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

using namespace imaging;
using namespace testpdf;

namespace {

QString SuitePath(const QString& name) {
    return QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/pngsuite/" + name;
}

uint32_t Be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3];
}

// The data of every IDAT chunk of a PNG file, joined.
QByteArray JoinedIdat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QByteArray joined;
    for (qsizetype pos = 8; pos + 12 <= bytes.size();) {
        const uint32_t length = Be32(bytes.constData() + pos);
        if (bytes.mid(pos + 4, 4) == "IDAT")
            joined += bytes.mid(pos + 8, length);
        pos += 12 + qsizetype(length);
    }
    return joined;
}

// One page the size of the picture, so that it renders one pixel per point.
QString ConvertOne(const QString& source, const QString& pdf, PdfCompression compression) {
    WorkingPicture wp;
    PdfPageParams params;
    params.compression = compression;
    wp.SetPdfParams(params);
    if (wp.LoadFromFile(source) != LoadStatus::Ok)
        return {};
    params.pageW = wp.Current().width;
    params.pageH = wp.Current().height;
    wp.SetPdfParams(params);
    wp.RemoveAlphaChannel();
    return wp.SaveToPdf(pdf) == WriteStatus::Ok ? pdf : QString();
}

// The file as an independent reader sees it, merged onto white.
QImage ReferenceOnWhite(const QString& path) {
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGBA8888);
    QImage out(image.size(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const uchar* p = image.constScanLine(y) + x * 4;
            uchar* q = out.scanLine(y) + x * 3;
            for (int c = 0; c < 3; ++c)
                q[c] = uchar((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
        }
    return out;
}

// The page rendered at four times its size, one sample from the middle of
// each picture pixel, so that the renderer's smoothing of edges plays no part.
QImage RenderPixels(const QString& pdf) {
    QTemporaryDir dir;
    RunTool("pdftoppm", {"-r", "288", "-singlefile", "-png", pdf, dir.filePath("page")});
    const QImage big = QImage(dir.filePath("page.png")).convertToFormat(QImage::Format_RGB888);
    QImage out(big.width() / 4, big.height() / 4, QImage::Format_RGB888);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            out.setPixel(x, y, big.pixel(x * 4 + 2, y * 4 + 2));
    return out;
}

int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 3; ++x)
            worst = std::max(worst, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
    return worst;
}

struct Kind {
    const char* file;
    bool passthrough;
    const char* colorSpace; // as pdfimages -list names it
    int bits;
};

// Every colour type and depth of the suite, interlaced and not, with alpha
// and with a colour key.
const Kind kKinds[] = {
    {"basn0g01.png", true, "gray", 1},  {"basn0g02.png", true, "gray", 2},
    {"basn0g04.png", true, "gray", 4},  {"basn0g08.png", true, "gray", 8},
    {"basn0g16.png", true, "gray", 16}, {"basn2c08.png", true, "rgb", 8},
    {"basn2c16.png", true, "rgb", 16},  {"basn3p01.png", true, "index", 1},
    {"basn3p02.png", true, "index", 2}, {"basn3p04.png", true, "index", 4},
    {"basn3p08.png", true, "index", 8}, {"basn4a08.png", false, "gray", 8},
    {"basn4a16.png", false, "gray", 8}, {"basn6a08.png", false, "rgb", 8},
    {"basn6a16.png", false, "rgb", 8},  {"basi0g01.png", false, "gray", 1},
    {"basi0g08.png", false, "gray", 8}, {"basi0g16.png", false, "gray", 8},
    {"basi2c08.png", false, "rgb", 8},  {"basi3p04.png", false, "rgb", 8},
    {"basi6a16.png", false, "rgb", 8},  {"tbbn0g04.png", false, "gray", 8},
    {"tbrn2c08.png", false, "rgb", 8},  {"tbbn3p08.png", false, "rgb", 8},
    {"f04n2c08.png", true, "rgb", 8},   {"z09n2c08.png", true, "rgb", 8},
    {"s01n3p01.png", true, "index", 1}, {"cs3n2c16.png", true, "rgb", 16},
};

// The predictor chosen for each row, and the row under it, are the same
// with the vector kernels as with the plain ones, and give the row back.
TEST(PdfFlateTest, RowPredictorsAreTheSameOnEveryProcessor) {
    using Fill = std::function<uint8_t(size_t x, int y)>;
    struct Kind {
        const char* name;
        Fill fill;
    };
    const Kind kinds[] = {
        {"flat", [](size_t, int) { return uint8_t(200); }},
        {"ramp across", [](size_t x, int) { return uint8_t(x * 7); }},
        {"ramp down", [](size_t x, int y) { return uint8_t(y * 9 + (x % 5 == 0 ? 128 : 0)); }},
        {"noise", [](size_t x, int y) { return uint8_t((x * 2654435761u + y * 40503u) >> 13); }},
        // Differences of exactly -128 and ties between Paeth's neighbours.
        {"extremes",
         [](size_t x, int y) {
             return uint8_t((x + y) % 3 == 0 ? 0 : (x & 1) ? 128 : 255);
         }},
        {"texture", [](size_t x, int y) { return uint8_t(x * y + (x ^ y) * 3); }},
    };
    std::set<uint8_t> chosen;
    for (const size_t bpp : {size_t(1), size_t(3)})
        for (const size_t size :
             {size_t(1), size_t(3), size_t(16), size_t(19), size_t(20), size_t(50), size_t(1027)})
            for (const Kind& kind : kinds) {
                if (size % bpp != 0)
                    continue;
                SCOPED_TRACE(std::string(kind.name) + ", bpp " + std::to_string(bpp) + ", size " +
                             std::to_string(size));
                std::vector<uint8_t> above(size, 0), row(size), unfiltered(size);
                for (int y = 0; y < 4; ++y) {
                    for (size_t x = 0; x < size; ++x)
                        row[x] = kind.fill(x, y);
                    std::vector<uint8_t> out[2] = {std::vector<uint8_t>(size + 1),
                                                   std::vector<uint8_t>(size + 1)};
                    detail::UseRowKernelsUpTo(detail::RowKernels::Plain);
                    FilterPngRow(row.data(), above.data(), size, bpp, out[0].data());
                    detail::UseRowKernelsUpTo(detail::RowKernels::Sse41);
                    FilterPngRow(row.data(), above.data(), size, bpp, out[1].data());
                    ASSERT_EQ(out[0], out[1]) << "row " << y;
                    chosen.insert(out[0][0]);
                    ASSERT_TRUE(detail::UnfilterPngRow(out[0][0], out[0].data() + 1,
                                                       unfiltered.data(), above.data(), size, bpp));
                    ASSERT_EQ(unfiltered, row) << "row " << y;
                    above = row;
                }
            }
    EXPECT_EQ(chosen, (std::set<uint8_t>{0, 1, 2, 4}));
}

TEST(PdfFlateTest, EveryPngKindConvertsAndRendersLikeTheFile) {
    QTemporaryDir dir;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.file);
        const QString source = SuitePath(kind.file);
        const QString pdf =
            ConvertOne(source, dir.filePath(QString(kind.file) + ".pdf"), PdfCompression::Flate);
        ASSERT_FALSE(pdf.isEmpty());
        QString report;
        EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << report.toStdString();
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        const ImageInfo& image = pages[0].images[0];
        EXPECT_EQ(image.filter, "/FlateDecode");
        const auto listed = PdfImagesList(pdf);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].value(5), kind.colorSpace);
        EXPECT_EQ(listed[0].value(7).toInt(), kind.bits);
        // In unchanged, the stream is the file's image data; decoded, it is not.
        const QByteArray idat = JoinedIdat(source);
        ASSERT_FALSE(idat.isEmpty());
        EXPECT_EQ(RawStream(pdf, image.object) == idat, kind.passthrough);
        EXPECT_LE(LargestDifference(RenderPixels(pdf), ReferenceOnWhite(source)), 1);
    }
}

// Pictures that are not PNGs: lossless, predicted where it pays, 1-bit kept.
TEST(PdfFlateTest, DecodedPicturesAreCodedLosslessly) {
    QTemporaryDir dir;
    const struct {
        PixelFormat format;
        const char* colorSpace;
        int bits;
    } cases[] = {{PixelFormat::RGB8, "rgb", 8},
                 {PixelFormat::Gray8, "gray", 8},
                 {PixelFormat::Bilevel, "gray", 1},
                 {PixelFormat::RGBA8, "rgb", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // A smooth ramp with noise, which the predictors make smaller.
        const Picture picture = MakePicture(c.format, 61, 37, [](int x, int y) {
            const int v = (x * 4 + y * 3 + (x * y) % 7) & 0xFF;
            return Rgba{uint8_t(v), uint8_t(255 - v), uint8_t((v * 3) & 0xFF),
                        uint8_t(x % 5 == 0 ? 128 : 255)};
        });
        const QString pdf = dir.filePath(QString("decoded%1.pdf").arg(int(c.format)));
        PdfPageParams params;
        params.compression = PdfCompression::Flate;
        params.pageW = picture.width;
        params.pageH = picture.height;
        IOControl io;
        ASSERT_EQ(WriteOnePagePdf(pdf, picture, params, io), WriteStatus::Ok);
        QString report;
        EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << report.toStdString();
        const auto listed = PdfImagesList(pdf);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].value(5), c.colorSpace);
        EXPECT_EQ(listed[0].value(7).toInt(), c.bits);
        // Lossless: the same page as with no compression at all.
        const QString plain = dir.filePath(QString("plain%1.pdf").arg(int(c.format)));
        params.compression = PdfCompression::None;
        ASSERT_EQ(WriteOnePagePdf(plain, picture, params, io), WriteStatus::Ok);
        EXPECT_EQ(LargestDifference(RenderPage(pdf), RenderPage(plain)), 0);
        const int object = ReadPages(pdf, false)[0].images[0].object;
        const QJsonObject parms =
            ReadPages(pdf, false)[0].images[0].dict["/DecodeParms"].toObject();
        if (c.format == PixelFormat::Bilevel)
            EXPECT_TRUE(parms.isEmpty());
        else
            EXPECT_EQ(parms["/Predictor"].toInt(), 15);
        EXPECT_LT(RawStream(pdf, object).size(), DecodedStream(pdf, object).size());
    }
}

// Pictures above 32 MB of rows are coded while the page is written, a few
// rows at a time: the stream is still one lossless zlib stream with the same
// predictors, the same rows as uncompressed.
TEST(PdfFlateTest, LargePicturesAreCodedInPiecesLosslessly) {
    QTemporaryDir dir;
    // 3400 x 3400 with alpha: 35 MB of rows once merged onto white.
    const int side = 3400;
    const Picture picture = MakePicture(PixelFormat::RGBA8, side, side, [](int x, int y) {
        const int v = (x * 3 + y * 5 + (x * y) % 11) & 0xFF;
        return Rgba{uint8_t(v), uint8_t(255 - v), uint8_t((v * 7) & 0xFF),
                    uint8_t(x % 3 == 0 ? 100 : 255)};
    });
    PdfPageParams params;
    params.compression = PdfCompression::Flate;
    IOControl io;
    const QString pdf = dir.filePath("large-flate.pdf");
    ASSERT_EQ(WriteOnePagePdf(pdf, picture, params, io), WriteStatus::Ok);
    QString report;
    EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << report.toStdString();
    const QString plain = dir.filePath("large-plain.pdf");
    params.compression = PdfCompression::None;
    ASSERT_EQ(WriteOnePagePdf(plain, picture, params, io), WriteStatus::Ok);
    const auto image = ReadPages(pdf, false)[0].images[0];
    EXPECT_EQ(image.dict["/DecodeParms"].toObject()["/Predictor"].toInt(), 15);
    const QByteArray rows = DecodedStream(plain, ReadPages(plain, false)[0].images[0].object);
    EXPECT_EQ(rows.size(), qsizetype(side) * side * 3);
    EXPECT_TRUE(DecodedStream(pdf, image.object) == rows);
    EXPECT_LT(RawStream(pdf, image.object).size(), rows.size());
}

// A file whose checksum or length does not hold is not trusted to go in
// unchanged: it is decoded like any other, or refused.
TEST(PdfFlateTest, DamagedPngIsNotPassedThrough) {
    QTemporaryDir dir;
    QFile original(SuitePath("basn2c08.png"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const qsizetype idat = bytes.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    QByteArray badCrc = bytes;
    badCrc[idat + 4 + Be32(bytes.constData() + idat - 4) + 1] ^= 0x40; // in the checksum
    QByteArray badAncillary = bytes;
    const qsizetype gama = bytes.indexOf("gAMA");
    ASSERT_GT(gama, 0);
    badAncillary[gama + 4] ^= 0x01; // the gamma value, under the chunk's checksum
    for (const QByteArray& damaged : {badCrc, badAncillary}) {
        const QString source = dir.filePath("damaged.png");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        const QString pdf = ConvertOne(source, dir.filePath("damaged.pdf"), PdfCompression::Flate);
        if (pdf.isEmpty())
            continue; // refused by the decoder: fine too
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NE(RawStream(pdf, pages[0].images[0].object), JoinedIdat(source));
    }
}

} // namespace
