// CCITT G4 TIFF pages through the built lumora2pdf: where 1-bit pages take
// G4, a page of one G4 strip goes in with that strip; every other such page
// is decoded and coded again; a damaged strip is refused. Read back with
// qpdf, pdfimages and pdftoppm.

#include "support/pdf_reader.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <tiffio.h>

#include <gtest/gtest.h>

#include <vector>

using namespace testpdf;

namespace {

constexpr int kW = 333, kH = 217; // not a multiple of 8 wide

// Runs of many lengths, a disc and stripes; page `page` differs from the others.
bool Black(int x, int y, int page = 0) {
    const int dx = x - 160, dy = y - 110;
    return dx * dx + dy * dy < 80 * 80 ? (x + y + page) % 5 < 2
                                       : ((x * 7 + y * 13 + (x * y) % 17) % 256) < 100 + 40 * page;
}

struct G4Tiff {
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    uint32_t rowsPerStrip = kH;
    uint32_t t6Options = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    int pages = 1;
};

void SetTags(TIFF* tif, const G4Tiff& spec) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, spec.fillOrder);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_GROUP4OPTIONS, spec.t6Options);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, spec.orientation);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

// Each page's strips as stored.
std::vector<std::vector<QByteArray>> ReadStrips(const QString& path) {
    std::vector<std::vector<QByteArray>> pages;
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    do {
        uint64_t* sizes = nullptr;
        TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
        pages.emplace_back();
        for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); ++k) {
            QByteArray strip(static_cast<qsizetype>(sizes[k]), '\0');
            TIFFReadRawStrip(tif, k, strip.data(), static_cast<tmsize_t>(sizes[k]));
            pages.back().push_back(strip);
        }
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

// Writes pages of one strip each, as given.
bool WriteRawG4(const QString& path, const G4Tiff& spec, const std::vector<QByteArray>& strips) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    for (const QByteArray& strip : strips) {
        SetTags(tif, spec);
        TIFFWriteRawStrip(tif, 0, const_cast<char*>(strip.data()), strip.size());
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

// Writes the pages at 72 dpi (one pixel per point on a page of the
// picture's size) and returns each page's first strip as stored. A page of
// one strip carries a few bytes past its end of block, which readers pass
// over and a coder would not write: a page coded again cannot give the
// strip's bytes.
std::vector<QByteArray> WriteG4Tiff(const QString& path, const G4Tiff& spec) {
    const QString coded = path + ".coded.tif";
    TIFF* tif = TIFFOpen(QFile::encodeName(coded).constData(), "w");
    if (!tif)
        return {};
    for (int page = 0; page < spec.pages; ++page) {
        SetTags(tif, spec);
        std::vector<uint8_t> row((kW + 7) / 8);
        for (int y = 0; y < kH; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < kW; ++x)
                if (Black(x, y, page) == (spec.photometric == PHOTOMETRIC_MINISWHITE))
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    std::vector<QByteArray> first;
    if (spec.rowsPerStrip < kH) {
        QFile::rename(coded, path);
        for (const auto& strips : ReadStrips(path))
            first.push_back(strips.at(0));
        return first;
    }
    for (const auto& strips : ReadStrips(coded))
        first.push_back(strips.at(0) + QByteArray(3, '\0'));
    QFile::remove(coded);
    return WriteRawG4(path, spec, first) ? first : std::vector<QByteArray>{};
}

// Where the file's first strip lies.
qint64 FirstStripOffset(const QString& path) {
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    uint64_t* offsets = nullptr;
    const qint64 offset =
        tif && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) ? qint64(offsets[0]) : -1;
    if (tif)
        TIFFClose(tif);
    return offset;
}

// The page rendered by pdftoppm at 288 dpi, each picture pixel (a point)
// taken at the middle of its 4 x 4 block, clear of smoothing at its edges.
QImage Rendered(const QString& pdf, int page = 1) {
    QTemporaryDir dir;
    const QString base = dir.filePath("page"), n = QString::number(page);
    RunTool("pdftoppm", {"-r", "288", "-f", n, "-l", n, "-singlefile", "-gray", "-png", pdf, base});
    const QImage fine = QImage(base + ".png").convertToFormat(QImage::Format_Grayscale8);
    QImage sampled(fine.width() / 4, fine.height() / 4, QImage::Format_Grayscale8);
    for (int y = 0; y < sampled.height(); ++y)
        for (int x = 0; x < sampled.width(); ++x)
            sampled.scanLine(y)[x] = fine.scanLine(4 * y + 2)[4 * x + 2];
    return sampled;
}

// Pixels of the rendered page that are not the pattern's.
int WrongPixels(const QImage& render, int page = 0) {
    if (render.size() != QSize(kW, kH))
        return kW * kH;
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int v = render.constScanLine(y)[x];
            wrong += (v < 128) != Black(x, y, page) || (v != 0 && v != 255);
        }
    return wrong;
}

class G4TiffTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // Converts on a page of the picture's own size; the exit code.
    int Convert(const QString& pdf, const QStringList& options, const QString& picture,
                QByteArray* err = nullptr) {
        QFile::remove(pdf);
        const ToolResult r = RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf",
                                     QStringList{"-q", "-o", pdf, "--page-size", "picture"} +
                                         options + QStringList{picture});
        if (err)
            *err = r.err;
        return r.exitCode;
    }

    QTemporaryDir dir;
};

} // namespace

// The strip is the image's data, as stored or with each byte's bits
// reversed for FillOrder 2, and the page shows the picture's pixels, black
// and white as TIFF means them for MinIsWhite and MinIsBlack: /BlackIs1
// follows the photometric interpretation. Turned pages and each page of a
// multi-page file take their own strip.
TEST_F(G4TiffTest, OneStripGoesInUnchanged) {
    G4Tiff minIsBlack;
    minIsBlack.photometric = PHOTOMETRIC_MINISBLACK;
    G4Tiff reversed;
    reversed.fillOrder = FILLORDER_LSB2MSB;
    G4Tiff both = minIsBlack;
    both.fillOrder = FILLORDER_LSB2MSB;
    G4Tiff turned;
    turned.orientation = ORIENTATION_RIGHTTOP;
    G4Tiff twoPages;
    twoPages.pages = 2;
    const struct {
        const char* name;
        G4Tiff spec;
        QStringList options;
    } cases[] = {
        {"min-is-white dct", {}, {"--colour", "bw"}},
        {"min-is-white flate", {}, {"--compression", "flate", "--quality", "50"}},
        {"min-is-black dct", minIsBlack, {"--colour", "bw"}},
        {"min-is-black flate", minIsBlack, {"--compression", "flate", "--colour", "gray"}},
        {"fill order 2", reversed, {"--colour", "bw"}},
        {"fill order 2 min-is-black", both, {"--compression", "flate", "--colour", "bw"}},
        {"archival", minIsBlack, {"--pdfa", "--compression", "lzw", "--colour", "bw"}},
        {"turned", turned, {"--colour", "bw"}},
        {"two pages", twoPages, {"--colour", "bw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tif = Path("g4.tif"), pdf = Path("g4.pdf");
        const std::vector<QByteArray> strips = WriteG4Tiff(tif, c.spec);
        ASSERT_EQ(strips.size(), size_t(c.spec.pages));
        QByteArray err;
        ASSERT_EQ(Convert(pdf, c.options, tif, &err), 0) << err.toStdString();
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), strips.size());
        for (size_t p = 0; p < pages.size(); ++p) {
            ASSERT_EQ(pages[p].images.size(), 1u);
            const ImageInfo& image = pages[p].images[0];
            EXPECT_EQ(image.filter, "/CCITTFaxDecode");
            EXPECT_EQ(image.bits, 1);
            QByteArray expected = strips[p];
            if (c.spec.fillOrder == FILLORDER_LSB2MSB)
                TIFFReverseBits(reinterpret_cast<uint8_t*>(expected.data()), expected.size());
            EXPECT_EQ(RawStream(pdf, image.object), expected);
        }
        if (c.spec.orientation != ORIENTATION_TOPLEFT) {
            // Shown upright, as the page of the decoded picture shows it.
            ASSERT_EQ(Convert(Path("lzw.pdf"), {"--compression", "lzw"}, tif), 0);
            EXPECT_EQ(Rendered(pdf), Rendered(Path("lzw.pdf")));
            EXPECT_EQ(Rendered(pdf).size(), QSize(kH, kW));
            continue;
        }
        for (int p = 0; p < c.spec.pages; ++p)
            EXPECT_EQ(WrongPixels(Rendered(pdf, p + 1), p), 0) << "page " << p + 1;
    }
}

// Pages the PDF cannot take as stored are decoded and coded again, and show
// the same pixels: more than one strip, uncompressed mode allowed, a strip
// cut short (libtiff reads it with warnings; the page shows what it reads),
// a resolution cap below the picture's. Without the small-page options, and
// under LZW and none, 1-bit pages stay as they always were.
TEST_F(G4TiffTest, OtherPagesAreCodedAgain) {
    G4Tiff strips;
    strips.rowsPerStrip = 50;
    G4Tiff uncompressed;
    uncompressed.t6Options = GROUP4OPT_UNCOMPRESSED;
    const struct {
        const char* name;
        G4Tiff spec;
        QStringList options;
        QString filter;
        bool samePixels; // else scaled down by the cap
    } cases[] = {
        {"strips", strips, {"--colour", "bw"}, "/CCITTFaxDecode", true},
        {"strips flate",
         strips,
         {"--compression", "flate", "--colour", "bw"},
         "/CCITTFaxDecode",
         true},
        {"uncompressed mode", uncompressed, {"--colour", "bw"}, "/CCITTFaxDecode", true},
        {"capped", {}, {"--max-dpi", "36"}, "/CCITTFaxDecode", false},
        {"no options", {}, {}, "/LZWDecode", true},
        {"lzw", {}, {"--compression", "lzw", "--colour", "bw"}, "/LZWDecode", true},
        {"none", {}, {"--compression", "none", "--colour", "bw"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tif = Path("g4.tif"), pdf = Path("g4.pdf");
        const std::vector<QByteArray> stored = WriteG4Tiff(tif, c.spec);
        ASSERT_EQ(stored.size(), 1u);
        QByteArray err;
        ASSERT_EQ(Convert(pdf, c.options, tif, &err), 0) << err.toStdString();
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        const ImageInfo& image = pages[0].images[0];
        EXPECT_EQ(image.filter, c.filter);
        EXPECT_EQ(image.bits, 1);
        EXPECT_NE(RawStream(pdf, image.object), stored[0]);
        if (c.samePixels) {
            EXPECT_EQ(image.width, kW);
            EXPECT_EQ(WrongPixels(Rendered(pdf)), 0);
        } else {
            EXPECT_LE(image.width, (kW + 1) / 2);
            EXPECT_GE(image.width, kW / 2 - 1);
        }
    }

    // Cut short: the page the decoder reads, coded again.
    const QString tif = Path("g4.tif"), cut = Path("cut.tif");
    const QByteArray strip = WriteG4Tiff(tif, {}).at(0);
    const QByteArray half = strip.left(strip.size() / 2);
    ASSERT_TRUE(WriteRawG4(cut, {}, {half}));
    const QString pdf = Path("cut.pdf"), lzw = Path("cut-lzw.pdf");
    QByteArray err;
    ASSERT_EQ(Convert(pdf, {"--colour", "bw"}, cut, &err), 0) << err.toStdString();
    ASSERT_EQ(Convert(lzw, {"--compression", "lzw"}, cut), 0);
    const auto pages = ReadPages(pdf, false);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].images[0].filter, "/CCITTFaxDecode");
    EXPECT_NE(RawStream(pdf, pages[0].images[0].object), half);
    EXPECT_EQ(Rendered(pdf), Rendered(lzw));
}

// A strip libtiff finds bad codes in is refused, with the same message,
// whatever the compression and whether 1-bit pages take G4: never copied
// into the file, never shown as made-up rows.
TEST_F(G4TiffTest, DamagedStripIsRefusedUnderEveryCompression) {
    const QString tif = Path("damaged.tif");
    ASSERT_EQ(WriteG4Tiff(tif, {}).size(), 1u);
    const qint64 offset = FirstStripOffset(tif);
    ASSERT_GT(offset, 0);
    QFile file(tif);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (int i = 0; i < 4; ++i)
        bytes[offset + 100 + i] = static_cast<char>(bytes[offset + 100 + i] ^ 0x5a);
    file.seek(0);
    file.write(bytes);
    file.close();
    QByteArray first;
    for (const QString compression : {"none", "lzw", "dct", "flate"})
        for (const QStringList& small : {QStringList{}, QStringList{"--colour", "bw"}}) {
            SCOPED_TRACE((compression + " " + small.join(' ')).toStdString());
            const QString pdf = Path("damaged.pdf");
            QByteArray err;
            EXPECT_EQ(Convert(pdf, QStringList{"--compression", compression} + small, tif, &err),
                      1);
            EXPECT_FALSE(QFile::exists(pdf));
            const QByteArray said = err.split('\n').value(0);
            EXPECT_TRUE(said.contains("damaged.tif")) << said.toStdString();
            if (first.isEmpty())
                first = said;
            EXPECT_EQ(said, first);
        }
}
