// Embedded colour profiles go into the PDF as /ICCBased colour spaces, with
// the profile's own bytes, so poppler shows the colours the profile gives;
// profiles that are damaged or do not fit the picture are left out.

#include "imaging/WorkingPicture.h"
#include "support/decode_fixtures.h"
#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

using namespace decodetest;
using imaging::LoadStatus;
using imaging::PdfCompression;

namespace {

std::vector<uint8_t> SavedAndClosed(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// An RGB profile whose red and green primaries trade places: raw pure red
// means green.
std::vector<uint8_t> SwappedPrimariesProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return SavedAndClosed(profile);
}

std::vector<uint8_t> GrayProfile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsHPROFILE profile = cmsCreateGrayProfile(&white, gamma);
    cmsFreeToneCurve(gamma);
    return SavedAndClosed(profile);
}

// What the profile makes of raw pure red, in sRGB, by Little CMS.
QColor RedThroughProfile(const std::vector<uint8_t>& icc) {
    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    const uint8_t red[3] = {255, 0, 0};
    uint8_t shown[3] = {};
    cmsDoTransform(t, red, shown, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return QColor(shown[0], shown[1], shown[2]);
}

QImage Red() {
    QImage image(40, 30, QImage::Format_RGB888);
    image.fill(QColor(255, 0, 0));
    return image;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// A PNG with an iCCP chunk after its header chunk.
std::vector<uint8_t> PngWithProfile(const QImage& image, const std::vector<uint8_t>& icc) {
    const std::vector<uint8_t> png = EncodeWithQt(image, "png");
    std::vector<uint8_t> data = {'i', 'C', 'C', 'P', 't', 'e', 's', 't', 0, 0};
    uLongf size = compressBound(static_cast<uLong>(icc.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, icc.data(), static_cast<uLong>(icc.size()));
    data.insert(data.end(), packed.begin(), packed.begin() + static_cast<long>(size));
    std::vector<uint8_t> chunk;
    PutU32(chunk, static_cast<uint32_t>(data.size() - 4));
    chunk.insert(chunk.end(), data.begin(), data.end());
    PutU32(chunk, static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))));
    std::vector<uint8_t> out(png.begin(), png.begin() + 33); // signature and IHDR
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A JPEG with the profile in APP2 markers of at most `piece` bytes each.
std::vector<uint8_t> JpegWithProfile(const QImage& image, const std::vector<uint8_t>& icc,
                                     size_t piece = 60000) {
    const std::vector<uint8_t> jpeg = EncodeWithQt(image, "jpg");
    std::vector<uint8_t> out = {0xFF, 0xD8};
    const size_t count = (icc.size() + piece - 1) / piece;
    for (size_t i = 0; i < count; ++i) {
        const size_t length = std::min(piece, icc.size() - i * piece);
        const size_t field = 2 + 12 + 2 + length;
        out.insert(out.end(), {0xFF, 0xE2, uint8_t(field >> 8), uint8_t(field)});
        const char tag[12] = "ICC_PROFILE";
        out.insert(out.end(), tag, tag + 12);
        out.push_back(static_cast<uint8_t>(i + 1));
        out.push_back(static_cast<uint8_t>(count));
        out.insert(out.end(), icc.begin() + long(i * piece),
                   icc.begin() + long(i * piece + length));
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

QString WritePdf(const QString& source, PdfCompression compression) {
    imaging::WorkingPicture working;
    imaging::PdfPageParams params;
    params.pageW = 40;
    params.pageH = 30;
    params.compression = compression;
    working.SetPdfParams(params);
    const QString out = TempPath(QFileInfo(source).fileName() +
                                 QString("-%1.pdf").arg(static_cast<int>(compression)));
    if (working.LoadFromFile(source) != LoadStatus::Ok ||
        working.SaveToPdf(out) != imaging::WriteStatus::Ok)
        return {};
    return out;
}

struct Written {
    QJsonValue colorSpace;
    QByteArray profileObject; // the profile stream's dictionary as qpdf shows it
    QByteArray profile;       // its bytes, decoded by qpdf
    int object = 0;
};

Written ReadBack(const QString& pdf) {
    Written w;
    const auto pages = testpdf::ReadPages(pdf, false);
    if (pages.size() != 1 || pages[0].images.size() != 1)
        return w;
    w.object = pages[0].images[0].object;
    w.colorSpace = pages[0].images[0].dict.value("/ColorSpace");
    const QJsonArray array = w.colorSpace.toArray();
    if (array.size() == 2 && array[0].toString() == "/ICCBased") {
        const int object = array[1].toString().split(' ').first().toInt();
        w.profileObject =
            testpdf::RunTool("qpdf", {"--show-object=" + QString::number(object), pdf}).out;
        w.profile = testpdf::DecodedStream(pdf, object);
    }
    return w;
}

QByteArray Bytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// A PNG and a JPEG (passed through, and re-coded) with a profile that turns
// raw red into green: the image's colour space is /ICCBased with the
// profile's bytes, and poppler shows what Little CMS makes of raw red.
TEST(IccProfile, WrittenAsIccBasedAndHonouredByTheReader) {
    const auto icc = SwappedPrimariesProfile();
    const QColor expected = RedThroughProfile(icc);
    ASSERT_GT(expected.green(), 150);
    ASSERT_LT(expected.red(), 120);
    const QString png = WriteTempFile("icc.png", PngWithProfile(Red(), icc));
    // Two APP2 pieces, as large profiles are stored.
    const QString jpeg = WriteTempFile("icc.jpg", JpegWithProfile(Red(), icc, icc.size() / 2 + 1));
    const struct {
        QString source;
        PdfCompression compression;
    } cases[] = {{png, PdfCompression::Lzw},   {png, PdfCompression::Dct},
                 {png, PdfCompression::Flate}, // the PNG's own data, passed through
                 {png, PdfCompression::None},  {jpeg, PdfCompression::Dct},
                 {jpeg, PdfCompression::None}, {jpeg, PdfCompression::Flate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.source.toStdString() << " " << static_cast<int>(c.compression));
        const QString pdf = WritePdf(c.source, c.compression);
        ASSERT_FALSE(pdf.isEmpty());
        EXPECT_TRUE(testpdf::QpdfCheckClean(pdf));
        const Written w = ReadBack(pdf);
        EXPECT_EQ(w.profile, Bytes(icc));
        EXPECT_TRUE(w.profileObject.contains("/N 3")) << w.profileObject.toStdString();
        EXPECT_TRUE(w.profileObject.contains("/Alternate /DeviceRGB"));
        if (c.source == jpeg && c.compression == PdfCompression::Dct) {
            EXPECT_EQ(testpdf::RawStream(pdf, w.object), Bytes(ReadAll(jpeg)));
        }
        const QImage page = testpdf::RenderPage(pdf);
        ASSERT_FALSE(page.isNull());
        const QColor shown = page.pixelColor(20, 15);
        EXPECT_TRUE(Near(shown, expected, 12))
            << shown.name().toStdString() << " against " << expected.name().toStdString();
    }
}

// TIFF (tag 34675), WebP (ICCP), HEIF and JPEG XL files carry the profile
// as their own tools wrote it from the PNG's; it arrives in the PDF with the
// same bytes and the same effect.
TEST(IccProfile, EveryFormatThatStoresAProfileHandsItOn) {
    const auto icc = SwappedPrimariesProfile();
    const QColor expected = RedThroughProfile(icc);
    const QString png = WriteTempFile("icc-source.png", PngWithProfile(Red(), icc));
    const struct {
        const char* name;
        QString program;
        QStringList args; // the output path is appended
    } cases[] = {
        {"icc.tif", "convert-im6.q16", {png}},
        {"icc.webp", "convert-im6.q16", {png, "-define", "webp:lossless=true"}},
        {"icc.heic", "heif-enc", {"-L", png, "-o"}},
        {"icc.jxl", "cjxl", {"-d", "0", png}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = TempPath(c.name);
        const auto made = testpdf::RunTool(c.program, QStringList(c.args) << file);
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        const QString pdf = WritePdf(file, PdfCompression::Flate);
        ASSERT_FALSE(pdf.isEmpty());
        const Written w = ReadBack(pdf);
        EXPECT_EQ(w.profile, Bytes(icc));
        EXPECT_TRUE(w.profileObject.contains("/N 3")) << w.profileObject.toStdString();
        const QColor shown = testpdf::RenderPage(pdf).pixelColor(20, 15);
        EXPECT_TRUE(Near(shown, expected, 16))
            << shown.name().toStdString() << " against " << expected.name().toStdString();
    }
}

// Damaged profiles and profiles for other channels are left out; the picture
// converts with its device colour space.
TEST(IccProfile, BrokenOrMismatchedProfilesAreLeftOut) {
    auto icc = SwappedPrimariesProfile();
    auto wrongSize = icc;
    wrongSize[3] ^= 0x10; // the declared size no longer matches
    auto notAProfile = icc;
    notAProfile[36] = 'x'; // no "acsp"
    std::vector<uint8_t> cut(icc.begin(), icc.begin() + 100);
    // Readers refuse these: a major version other than 2 or 4, a tag table
    // longer than the profile.
    auto version5 = icc;
    version5[8] = 5;
    auto manyTags = icc;
    manyTags[128] = 0x0F;
    manyTags[129] = manyTags[130] = manyTags[131] = 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"size.png", PngWithProfile(Red(), wrongSize)},
        {"acsp.jpg", JpegWithProfile(Red(), notAProfile)},
        {"cut.jpg", JpegWithProfile(Red(), cut)},
        {"version5.jpg", JpegWithProfile(Red(), version5)},
        {"version5.png", PngWithProfile(Red(), version5)},
        {"tags.jpg", JpegWithProfile(Red(), manyTags)},
        {"tags.png", PngWithProfile(Red(), manyTags)},
        {"gray-on-rgb.png", PngWithProfile(Red(), GrayProfile())},
        {"gray-on-rgb.jpg", JpegWithProfile(Red(), GrayProfile())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = WritePdf(WriteTempFile(c.name, c.bytes), PdfCompression::Dct);
        ASSERT_FALSE(pdf.isEmpty());
        const Written w = ReadBack(pdf);
        EXPECT_EQ(w.colorSpace.toString(), "/DeviceRGB");
        const QColor shown = testpdf::RenderPage(pdf).pixelColor(20, 15);
        EXPECT_GT(shown.red(), 200);
        EXPECT_LT(shown.green(), 60);
    }
}

// A gray picture with a gray profile keeps it, with /N 1.
TEST(IccProfile, GrayProfileOnAGrayPicture) {
    const auto icc = GrayProfile();
    QImage gray(40, 30, QImage::Format_Grayscale8);
    gray.fill(QColor(100, 100, 100));
    const QString pdf =
        WritePdf(WriteTempFile("gray.png", PngWithProfile(gray, icc)), PdfCompression::Lzw);
    ASSERT_FALSE(pdf.isEmpty());
    const Written w = ReadBack(pdf);
    EXPECT_EQ(w.profile, Bytes(icc));
    EXPECT_TRUE(w.profileObject.contains("/N 1"));
    EXPECT_TRUE(w.profileObject.contains("/Alternate /DeviceGray"));
}
