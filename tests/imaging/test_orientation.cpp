// Pictures come out as a viewer shows them: turned and mirrored by their
// Exif or TIFF Orientation tag, on the page and in thumbnails, with JPEG data
// passed through unchanged. ImageMagick's auto-orient is the reference.

#include "imaging/Orientation.h"
#include "imaging/WorkingPicture.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PdfCompression;

namespace {

const char* kMagick = "convert-im6.q16";

QString Landscape(int value) {
    return CorpusFile("exif-orientation", QString("Landscape_%1.jpg").arg(value));
}

// ImageMagick's own reading of the file, upright or as stored, scaled to w x h.
QImage Reference(const QString& path, bool upright, int w, int h) {
    QTemporaryDir dir;
    const QString out = dir.filePath("ref.png");
    QStringList args{path};
    if (upright)
        args << "-auto-orient";
    args << "-resize" << QString("%1x%2!").arg(w).arg(h) << out;
    testpdf::RunTool(kMagick, args);
    return QImage(out).convertToFormat(QImage::Format_RGB888);
}

QImage Rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Restores the program's default for the tests that follow.
struct AutoOrientOff {
    AutoOrientOff() { imaging::SetAutoOrient(false); }
    ~AutoOrientOff() { imaging::SetAutoOrient(true); }
};

QString WritePdf(const QString& source, PdfCompression compression, int pageW, int pageH,
                 const QString& name) {
    imaging::WorkingPicture working;
    imaging::PdfPageParams params;
    params.pageW = pageW;
    params.pageH = pageH;
    params.compression = compression;
    working.SetPdfParams(params);
    const QString out = TempPath(name);
    if (working.LoadFromFile(source) != LoadStatus::Ok ||
        working.SaveToPdf(out) != imaging::WriteStatus::Ok)
        return {};
    return out;
}

// Every value 0 to 8, each compression: the page (300 x 200 points, which the
// 1800 x 1200 upright photo fills exactly) shows the photo upright. The two
// readers resample differently (a mean difference of about 7 of 255 when
// right); a wrong turn or mirror moves the painted number and the scene (70
// to 90).
constexpr double kTolerance = 20.0;

void EveryValueUpright(PdfCompression compression, int first, int last) {
    for (int value = first; value <= last; ++value) {
        SCOPED_TRACE(testing::Message() << "orientation " << value);
        const QImage reference = Reference(Landscape(value), true, 300, 200);
        ASSERT_EQ(reference.size(), QSize(300, 200));
        const QString pdf =
            WritePdf(Landscape(value), compression, 300, 200,
                     QString("orient%1-%2.pdf").arg(value).arg(static_cast<int>(compression)));
        ASSERT_FALSE(pdf.isEmpty());
        const QImage page = testpdf::RenderPage(pdf);
        ASSERT_EQ(page.size(), QSize(300, 200));
        EXPECT_LT(MeanChannelDifference(Rgb(page), Rgb(reference)), kTolerance);
        if (compression == PdfCompression::Dct) {
            // Passed through: the stream is the file, the turn is in the matrix.
            const auto pages = testpdf::ReadPages(pdf, false);
            ASSERT_EQ(pages.size(), 1u);
            ASSERT_EQ(pages[0].images.size(), 1u);
            const auto file = ReadAll(Landscape(value));
            const QByteArray stream = testpdf::RawStream(pdf, pages[0].images[0].object);
            EXPECT_EQ(stream, QByteArray(reinterpret_cast<const char*>(file.data()),
                                         static_cast<qsizetype>(file.size())));
        }
    }
}

} // namespace

// Nine photos of 1800 x 1200 per compression: split in two, so that each
// half stays well inside the time a test may take on a busy machine.
TEST(Orientation, EveryValueUprightPassedThrough) {
    EveryValueUpright(PdfCompression::Dct, 0, 8);
}

TEST(Orientation, ValuesZeroToFourUprightUncompressed) {
    EveryValueUpright(PdfCompression::None, 0, 4);
}

TEST(Orientation, ValuesFiveToEightUprightUncompressed) {
    EveryValueUpright(PdfCompression::None, 5, 8);
}

TEST(Orientation, ValuesZeroToFourUprightLzw) {
    EveryValueUpright(PdfCompression::Lzw, 0, 4);
}

TEST(Orientation, ValuesFiveToEightUprightLzw) {
    EveryValueUpright(PdfCompression::Lzw, 5, 8);
}

// Switched off, the stored pixels are placed as they are: 5 to 8 are 1200 x
// 1800 and are fitted as such.
TEST(Orientation, SwitchedOffGivesTheStoredPixels) {
    AutoOrientOff off;
    for (int value : {3, 5, 6, 8}) {
        SCOPED_TRACE(value);
        const bool tall = value >= 5;
        const int w = tall ? 200 : 300, h = tall ? 300 : 200;
        const QImage reference = Reference(Landscape(value), false, w, h);
        for (auto compression : {PdfCompression::Dct, PdfCompression::Lzw}) {
            const QString pdf =
                WritePdf(Landscape(value), compression, w, h, QString("stored%1.pdf").arg(value));
            ASSERT_FALSE(pdf.isEmpty());
            const QImage page = testpdf::RenderPage(pdf);
            ASSERT_EQ(page.size(), QSize(w, h));
            EXPECT_LT(MeanChannelDifference(Rgb(page), Rgb(reference)), kTolerance);
        }
    }
}

// Damaged, zero and out-of-range tags mean "as stored", never a failure.
TEST(Orientation, UnusableTagsReadAsStored) {
    auto bytes = ReadAll(Landscape(6));
    // The Orientation entry (tag 0x0112) of the Exif block, found by its bytes
    // in either byte order.
    size_t entry = 0;
    for (size_t i = 0; i + 12 < bytes.size() && i < 4096; ++i)
        if ((bytes[i] == 0x01 && bytes[i + 1] == 0x12 && bytes[i + 2] == 0 && bytes[i + 3] == 3) ||
            (bytes[i] == 0x12 && bytes[i + 1] == 0x01 && bytes[i + 2] == 3 && bytes[i + 3] == 0)) {
            entry = i;
            break;
        }
    ASSERT_NE(entry, 0u);
    size_t exif = 0;
    while (exif + 6 < entry && std::memcmp(bytes.data() + exif, "Exif\0\0", 6) != 0)
        ++exif;
    ASSERT_LT(exif + 6, entry);
    const bool little = bytes[entry] == 0x12;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const auto setValue = [&](std::vector<uint8_t>& b, int v) {
        b[entry + (little ? 8 : 9)] = static_cast<uint8_t>(v);
        b[entry + (little ? 9 : 8)] = 0;
    };
    const Case cases[] = {
        {"zero", [&](auto& b) { setValue(b, 0); }},
        {"nine", [&](auto& b) { setValue(b, 9); }},
        {"255", [&](auto& b) { setValue(b, 255); }},
        {"wrong type", [&](auto& b) { b[entry + (little ? 2 : 3)] = 2; }},
        {"count 7", [&](auto& b) { b[entry + (little ? 4 : 7)] = 7; }},
        {"damaged block", [&](auto& b) { b[exif + 8] ^= 0xFF; }}, // the TIFF header's 42
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = bytes;
        c.damage(damaged);
        const QString path = WriteTempFile(QString("tag-%1.jpg").arg(c.name), damaged);
        imaging::Picture picture;
        ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
        EXPECT_EQ(picture.orientation, 1);
        EXPECT_EQ(picture.width, 1200); // stored sideways: as stored, not turned
        EXPECT_EQ(picture.height, 1800);
    }
}

// TIFF's own tag, through libtiff's RGBA reader and the 1-bit reader: pixels
// exactly as ImageMagick turns them.
TEST(Orientation, TiffTagTurnsThePixels) {
    const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    QImage card = TestCard(12, 8);
    card.setPixelColor(0, 0, Qt::white); // marks the first stored pixel
    const QString base = WriteTempFile("orient-card.png", EncodeWithQt(card, "png"));
    for (bool bilevel : {false, true}) {
        for (int value = 1; value <= 8; ++value) {
            SCOPED_TRACE(testing::Message() << "value " << value << " bilevel " << bilevel);
            const QString tiff = TempPath(QString("orient%1-%2.tif").arg(value).arg(bilevel));
            QStringList args{base};
            if (bilevel)
                args << "-monochrome"
                     << "-depth"
                     << "1";
            args << "-orient" << names[value - 1] << tiff;
            testpdf::RunTool(kMagick, args);
            const QString ref = TempPath("orient-ref.png");
            testpdf::RunTool(kMagick, {tiff, "-auto-orient", ref});
            const QImage expected = MergedOntoWhite(QImage(ref));
            imaging::Picture picture;
            ASSERT_EQ(Load(tiff, picture), LoadStatus::Ok);
            EXPECT_EQ(picture.orientation, 1);
            EXPECT_EQ(picture.format == imaging::PixelFormat::Bilevel, bilevel);
            EXPECT_EQ(MaxChannelDifference(ToRgba(picture), expected), 0);
        }
    }
}

TEST(Orientation, ThumbnailOfATurnedPhotoIsUpright) {
    for (int value : {1, 3, 6, 7, 8}) {
        SCOPED_TRACE(value);
        const QImage thumb = imaging::LoadThumbnail(Landscape(value), 120, 120);
        ASSERT_EQ(thumb.size(), QSize(120, 80));
        EXPECT_LT(
            MeanChannelDifference(Rgb(thumb), Rgb(Reference(Landscape(value), true, 120, 80))),
            kTolerance);
    }
}

namespace {

// A JPEG whose Exif block holds the orientation and a small copy of the
// picture (IFD1), coded as the camera would: the copy has the stored shape.
std::vector<uint8_t> WithExifThumbnail(const QImage& stored, const QImage& small, int orientation) {
    const std::vector<uint8_t> main = EncodeWithQt(stored, "jpg");
    const std::vector<uint8_t> copy = EncodeWithQt(small, "jpg");
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&tiff](unsigned v) {
        tiff.push_back(v & 0xFF);
        tiff.push_back(v >> 8 & 0xFF);
    };
    auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    // IFD0 at 8: one entry; IFD1 at 26: three entries; the copy at 68.
    u16(1);
    entry(0x0112, 3, static_cast<unsigned>(orientation));
    u32(26);
    u16(3);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, 68);
    entry(0x0202, 4, static_cast<unsigned>(copy.size()));
    u32(0);
    tiff.insert(tiff.end(), copy.begin(), copy.end());
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
    const size_t length = 2 + 6 + tiff.size();
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'})
        out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), main.begin() + 2, main.end());
    return out;
}

QColor Average(const QImage& image, QRect area) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++n) {
            const QColor c = image.pixelColor(x, y);
            r += c.red(), g += c.green(), b += c.blue();
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

} // namespace

// The camera's small copy shares the tag's meaning, so the fast path turns it
// too. The copy is painted yellow where the picture is red, which shows the
// thumbnail came from it.
TEST(Orientation, ExifThumbnailIsTurnedToo) {
    QImage stored(160, 120, QImage::Format_RGB888), small(80, 60, QImage::Format_RGB888);
    stored.fill(Qt::blue);
    small.fill(Qt::blue);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 80; ++x)
            stored.setPixelColor(x, y, Qt::red);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
            small.setPixelColor(x, y, Qt::yellow);
    // Stored left half, turned a quarter clockwise: the top half.
    const QString path = WriteTempFile("exif-thumb6.jpg", WithExifThumbnail(stored, small, 6));
    const QImage thumb = imaging::LoadThumbnail(path, 80, 80);
    ASSERT_EQ(thumb.size(), QSize(60, 80));
    const QColor top = Average(thumb, QRect(5, 5, 50, 30));
    const QColor bottom = Average(thumb, QRect(5, 45, 50, 30));
    EXPECT_GT(top.red(), 200);
    EXPECT_GT(top.green(), 200); // yellow: the Exif copy
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
    // The full picture agrees: turned the same way on the page.
    imaging::Picture picture;
    ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
    EXPECT_EQ(picture.orientation, 6);
    imaging::IOControl io;
    ASSERT_EQ(imaging::DecodeJpegSource(picture, io), LoadStatus::Ok);
    EXPECT_EQ(picture.width, 120);
    EXPECT_EQ(picture.height, 160);
    const QImage decoded = ToRgba(picture);
    EXPECT_GT(decoded.pixelColor(60, 20).red(), 200);
    EXPECT_GT(decoded.pixelColor(60, 140).blue(), 200);
}

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v, bool little = false) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(little ? v >> (8 * i) : v >> (24 - 8 * i)));
}

// An Exif block (its TIFF structure, big-endian) whose IFD0 holds the
// Orientation tag, and a resolution in dots per inch when one is given.
std::vector<uint8_t> ExifTiff(int orientation, uint32_t dpi = 0) {
    const uint8_t entries = dpi ? 4 : 1;
    std::vector<uint8_t> t = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, entries};
    const auto entry = [&t](uint16_t tag, uint16_t type, uint32_t value) {
        t.insert(t.end(), {uint8_t(tag >> 8), uint8_t(tag), 0, uint8_t(type), 0, 0, 0, 1});
        Put32(t, type == 3 ? value << 16 : value);
    };
    entry(0x0112, 3, static_cast<uint32_t>(orientation));
    const uint32_t rationals = 8 + 2 + 12 * entries + 4;
    if (dpi) {
        entry(0x011A, 5, rationals);
        entry(0x011B, 5, rationals + 8);
        entry(0x0128, 3, 2); // inches
    }
    Put32(t, 0); // no next IFD
    for (int i = 0; dpi && i < 2; ++i) {
        Put32(t, dpi);
        Put32(t, 1);
    }
    return t;
}

std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> chunk;
    Put32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    const uint32_t crc =
        static_cast<uint32_t>(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(),
                                    static_cast<uInt>(data.size())));
    Put32(chunk, crc);
    return chunk;
}

// A PNG with an eXIf chunk before IEND, as Pillow writes it.
std::vector<uint8_t> PngWithExif(const QImage& image, int orientation) {
    std::vector<uint8_t> png = EncodeWithQt(image, "png");
    const auto exif = PngChunk("eXIf", ExifTiff(orientation));
    png.insert(png.end() - 12, exif.begin(), exif.end());
    return png;
}

// A lossless WebP in the extended layout with an EXIF chunk ("Exif\0\0" and
// the block, as Pillow writes it).
std::vector<uint8_t> WebpWithExif(const QImage& image, int orientation, uint32_t dpi = 0) {
    const std::vector<uint8_t> simple = EncodeWebp(image, false);
    std::vector<uint8_t> body = {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
    Put32(body, 10, true);
    const uint32_t w = static_cast<uint32_t>(image.width() - 1),
                   h = static_cast<uint32_t>(image.height() - 1);
    body.insert(body.end(), {0x08, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16),
                             uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)});
    body.insert(body.end(), simple.begin() + 12, simple.end()); // the VP8L chunk
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    const auto tiff = ExifTiff(orientation, dpi);
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    body.insert(body.end(), {'E', 'X', 'I', 'F'});
    Put32(body, static_cast<uint32_t>(exif.size()), true);
    body.insert(body.end(), exif.begin(), exif.end());
    if (exif.size() % 2)
        body.push_back(0);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    Put32(out, static_cast<uint32_t>(body.size()), true);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A JPEG with an APP1 Exif block holding the orientation.
std::vector<uint8_t> JpegWithExif(const QImage& image, int orientation, uint32_t dpi = 0) {
    const std::vector<uint8_t> jpeg = EncodeWithQt(image, "JPG");
    std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
    const auto tiff = ExifTiff(orientation, dpi);
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    const size_t field = exif.size() + 2;
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(field >> 8), uint8_t(field)};
    out.insert(out.end(), exif.begin(), exif.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

} // namespace

// The Exif orientation is honoured in every container that carries it: PNG
// eXIf, the WebP EXIF chunk, the HEIF Exif item of heif-enc (offset 0, no
// turn of its own) and avifenc's AVIF (the turn in its boxes, not applied
// twice). Each comes out as ImageMagick turns the JPEG it was made from.
TEST(Orientation, EveryContainerOfExifIsHonoured) {
    QImage card = TestCard(48, 32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            card.setPixelColor(x, y, Qt::white); // marks the first stored corner
    const QString jpeg = WriteTempFile("exif6.jpg", JpegWithExif(card, 6));
    const QImage expected = Rgb(Reference(jpeg, true, 32, 48));
    ASSERT_EQ(expected.size(), QSize(32, 48));
    std::vector<std::pair<QString, QString>> files = {
        {"png", WriteTempFile("exif6.png", PngWithExif(card, 6))},
        {"webp", WriteTempFile("exif6.webp", WebpWithExif(card, 6))}};
    const struct {
        const char* name;
        QString program;
        QStringList args;
    } made[] = {{"exif6.heic", "heif-enc", {"-q", "100", jpeg, "-o"}},
                {"exif6-heif.avif", "heif-enc", {"-A", "-q", "100", jpeg, "-o"}},
                {"exif6.avif", "avifenc", {"--min", "0", "--max", "0", jpeg}}};
    for (const auto& m : made) {
        const QString out = TempPath(m.name);
        const auto r = testpdf::RunTool(m.program, QStringList(m.args) << out);
        ASSERT_EQ(r.exitCode, 0) << m.name << r.err.toStdString();
        files.emplace_back(m.name, out);
    }
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name.toStdString());
        imaging::Picture picture;
        ASSERT_EQ(Load(path, picture), LoadStatus::Ok);
        ASSERT_EQ(QSize(picture.width, picture.height), QSize(32, 48));
        EXPECT_LT(MeanChannelDifference(Rgb(ToRgba(picture)), expected), 12.0);
    }
    // A PNG that goes into the PDF unchanged is turned on the page.
    const QString pdf = WritePdf(files[0].second, PdfCompression::Flate, 32, 48, "exif6-png.pdf");
    ASSERT_FALSE(pdf.isEmpty());
    const QImage page = testpdf::RenderPage(pdf);
    ASSERT_EQ(page.size(), QSize(32, 48));
    EXPECT_LT(MeanChannelDifference(Rgb(page), expected), kTolerance);
}

// WebP and HEIF record a resolution only in their Exif: it is the picture's,
// as a JPEG's is, also when the decode runs in a child process.
TEST(RecordedResolution, ExifOfWebpAndHeifIsThePicturesResolution) {
    const QImage card = TestCard(48, 32);
    const QString jpeg = WriteTempFile("dpi150.jpg", JpegWithExif(card, 1, 150));
    const QString heic = TempPath("dpi150.heic");
    const auto r = testpdf::RunTool("heif-enc", {"-q", "90", jpeg, "-o", heic});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString files[] = {WriteTempFile("dpi150.webp", WebpWithExif(card, 1, 150)), heic,
                             WriteTempFile("plain.webp", EncodeWebp(card, false))};
    const double expected[] = {150, 150, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        imaging::Picture picture;
        ASSERT_EQ(Load(files[i], picture), LoadStatus::Ok);
        EXPECT_DOUBLE_EQ(picture.dpiX, expected[i]);
        EXPECT_DOUBLE_EQ(picture.dpiY, expected[i]);
    }
}
