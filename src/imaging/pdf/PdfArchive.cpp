/*
 * Makes the byte strings an archival PDF needs besides its pages: ICC profiles, dates, an XMP
 * packet and a file identifier. The three profile functions build a Little CMS profile in memory
 * and hand it to Saved, which labels it, serializes it and patches the header so that equal input
 * gives equal bytes. The metadata half passes text through XmlText, both for the document
 * properties and for the packet, so the two agree. The functions share no state, and the profile
 * ones report failure as an empty array.
 */
#include "imaging/pdf/PdfArchive.h"

#include <QCryptographicHash>

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace imaging {
namespace {

// Little CMS handles are plain void pointers, so the deleter lets unique_ptr close them on every
// return path.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Version 4.2, the one ISO 32000-1 names, with a description and the ID
// that a reader may check.
QByteArray Saved(cmsHPROFILE profile, const char* description) {
    // Callers pass the result of a create call unchecked; a null profile ends here as an empty
    // array.
    if (!profile)
        return {};
    cmsSetProfileVersion(profile, 4.2);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUsetASCII(text, "en", "US", "No copyright, use freely");
    cmsWriteTag(profile, cmsSigCopyrightTag, text);
    cmsMLUfree(text);
    // The first save call, with no buffer, just reports the size needed; the second fills the
    // buffer. An ICC header takes 128 bytes, and the patches below write at fixed places inside
    // it, so a shorter result is refused.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size < 128)
        return {};
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    // Little CMS stamps the time of making into the header; a fixed date
    // keeps the same conversion giving the same file.
    const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
    // The header date is six big-endian 16-bit numbers in bytes 24 to 35, high byte first. This
    // has to come before the hash below, which covers these bytes.
    for (int i = 0; i < 6; ++i) {
        bytes[24 + 2 * i] = static_cast<char>(date[i] >> 8);
        bytes[25 + 2 * i] = static_cast<char>(date[i] & 0xFF);
    }
    // The profile ID: MD5 of the profile with its flags, intent and ID zeroed.
    QByteArray zeroed = bytes;
    // Pairs of offset and length within the header. They are blanked in a copy, so the flags and
    // intent in the returned bytes stay as they were.
    for (const auto& [at, count] : {std::pair{44, 4}, {64, 4}, {84, 16}})
        zeroed.replace(at, count, QByteArray(count, '\0'));
    bytes.replace(84, 16, QCryptographicHash::hash(zeroed, QCryptographicHash::Md5));
    return bytes;
}

cmsToneCurve* SrgbCurve() {
    // In Little CMS's order for curve type 4: exponent, scale, offset, slope of the straight part,
    // and the input where the power part takes over. An input of 0.04045 or more gives ((x +
    // 0.055) / 1.055) ^ 2.4, a smaller one x / 12.92.
    const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

// CMYK ink to the XYZ of the sRGB colour that a plain conversion gives
// (every ink takes away its share of light; black from all three).
struct CmykCargo {
    cmsHTRANSFORM toXyz;
};

// Called by Little CMS for each grid node, with inks from 0 to 65535. Full cyan alone gives RGB
// (0, 1, 1); full black gives (0, 0, 0) whatever the other inks are. Returning 1 lets the sampling
// go on, as 0 would stop it.
int SampleCmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const double k = in[3] / 65535.0;
    const double rgb[3] = {(1 - in[0] / 65535.0) * (1 - k), (1 - in[1] / 65535.0) * (1 - k),
                           (1 - in[2] / 65535.0) * (1 - k)};
    cmsCIEXYZ xyz;
    cmsDoTransform(static_cast<CmykCargo*>(cargo)->toXyz, rgb, &xyz, 1);
    // The table holds 16-bit values, so the floating XYZ is put into the ICC's fixed-point
    // encoding first.
    cmsFloat2XYZEncoded(out, &xyz);
    return 1;
}

} // namespace

QByteArray SrgbProfile() {
    const Profile profile(cmsCreate_sRGBProfile());
    return Saved(profile.get(), "sRGB IEC61966-2.1");
}

QByteArray GrayProfile() {
    cmsToneCurve* curve = SrgbCurve();
    if (!curve)
        return {};
    const Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    // Writing a tag copies the curve into the profile, so it can be freed before the profile is
    // saved.
    cmsFreeToneCurve(curve);
    return Saved(profile.get(), "Gray with the sRGB tone curve");
}

QByteArray CmykProfile() {
    const Profile srgb(cmsCreate_sRGBProfile());
    const Profile xyz(cmsCreateXYZProfile());
    if (!srgb || !xyz)
        return {};
    // The transform has to live until the grid has been sampled, since SampleCmyk reaches it
    // through the cargo pointer.
    CmykCargo cargo{cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, xyz.get(), TYPE_XYZ_DBL,
                                       INTENT_RELATIVE_COLORIMETRIC, 0)};
    if (!cargo.toXyz)
        return {};
    QByteArray bytes;
    const Profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Seven nodes along each of 4 inks make 7^4 = 2401 nodes with 3 outputs apiece; readers
    // interpolate between them.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 7, 4, 3, nullptr);
    // lutAtoBType takes a grid only between A and B curves (identity here).
    if (profile && lut && grid && cmsStageSampleCLut16bit(grid, SampleCmyk, &cargo, 0) &&
        cmsPipelineInsertStage(lut, cmsAT_BEGIN, grid)) {
        grid = nullptr; // the pipeline owns it now
        // A null curve list makes identity curves. Inserting one stage at the beginning and one at
        // the end puts the grid between them.
        cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
        cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsSetDeviceClass(profile.get(), cmsSigInputClass);
        cmsSetColorSpace(profile.get(), cmsSigCmykData);
        cmsSetPCS(profile.get(), cmsSigXYZData);
        cmsSetHeaderRenderingIntent(profile.get(), INTENT_PERCEPTUAL);
        cmsWriteTag(profile.get(), cmsSigMediaWhitePointTag, cmsD50_XYZ());
        if (cmsWriteTag(profile.get(), cmsSigAToB0Tag, lut))
            bytes = Saved(profile.get(), "CMYK as plain ink on white");
    }
    // Still set when a step before or at the insertion failed, so the grid belongs to no pipeline.
    // After a successful insertion it is null, and freeing the pipeline frees the grid with it.
    if (grid)
        cmsStageFree(grid);
    if (lut)
        cmsPipelineFree(lut);
    cmsDeleteTransform(cargo.toXyz);
    return bytes;
}

namespace {

// The offset from UTC of `when` as "+HH<separator>mm" (PDF puts a "'" after
// the minutes too).
QString OffsetText(const QDateTime& when, const QString& separator) {
    // The sign is taken apart from the digits, so that division works on a positive number: -12600
    // seconds is 210 minutes and gives "-03:30". Seconds beyond a whole minute are dropped.
    const int seconds = when.offsetFromUtc();
    const int minutes = std::abs(seconds) / 60;
    return (seconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1").arg(minutes / 60, 2, 10, QLatin1Char('0')) + separator +
           QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray PdfDate(const QDateTime& when) {
    return "D:" + when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() +
           OffsetText(when, QStringLiteral("'")).toLatin1() + "'";
}

QString XmpDate(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           OffsetText(when, QStringLiteral(":"));
}

namespace {

// The ranges leave out the surrogates, U+D800 to U+DFFF, as well as the control characters other
// than tab, line feed and carriage return.
bool XmlAllows(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Filters whole code points instead of UTF-16 units: a character above U+FFFF is stored as two
// surrogates, and XmlAllows would reject both of them.
QString XmlText(const QString& text) {
    QList<uint> kept = text.toUcs4();
    kept.removeIf([](uint c) { return !XmlAllows(c); });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
}

// Escaping cannot make a forbidden control character legal in XML 1.0, so such characters are
// removed and just the markup characters are escaped.
QByteArray Escaped(const QString& text) {
    return XmlText(text).toHtmlEscaped().toUtf8();
}

} // namespace

PdfPageParams ArchivalProperties(const PdfPageParams& params) {
    PdfPageParams p = params;
    DocumentProperties& d = p.properties;
    for (QString* text : {&d.title, &d.author, &d.subject, &d.keywords, &d.creator, &d.producer})
        *text = XmlText(*text);
    return p;
}

// Empty properties get no element at all. The elements are gathered by namespace and then joined
// inside one description, next to the part and conformance marks that declare PDF/A-2b.
QByteArray XmpPacket(const PdfPageParams& p, const QDateTime& created) {
    const DocumentProperties& d = p.properties;
    QByteArray dc, pdf, xmp;
    const QByteArray date = XmpDate(created).toUtf8();
    if (!d.title.isEmpty())
        dc += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Escaped(d.title) +
              "</rdf:li></rdf:Alt></dc:title>\n";
    if (!d.author.isEmpty())
        dc += "<dc:creator><rdf:Seq><rdf:li>" + Escaped(d.author) +
              "</rdf:li></rdf:Seq></dc:creator>\n";
    if (!d.subject.isEmpty())
        dc += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Escaped(d.subject) +
              "</rdf:li></rdf:Alt></dc:description>\n";
    if (!d.keywords.isEmpty())
        pdf += "<pdf:Keywords>" + Escaped(d.keywords) + "</pdf:Keywords>\n";
    if (!d.producer.isEmpty())
        pdf += "<pdf:Producer>" + Escaped(d.producer) + "</pdf:Producer>\n";
    if (!d.creator.isEmpty())
        xmp += "<xmp:CreatorTool>" + Escaped(d.creator) + "</xmp:CreatorTool>\n";
    // Creation, modification and metadata dates are the same instant, as the document is written
    // in one go.
    xmp += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n<xmp:ModifyDate>" + date +
           "</xmp:ModifyDate>\n<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\"\n"
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
           " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n" +
           dc + pdf + xmp + "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The MD5 is written as 32 hex digits in a PDF hex string. The same seed gives the same
// identifier, so repeatable output needs a repeatable seed.
QByteArray FileId(const QByteArray& seed) {
    const QByteArray hex = QCryptographicHash::hash(seed, QCryptographicHash::Md5).toHex();
    return "[<" + hex + "> <" + hex + ">]";
}

} // namespace imaging
