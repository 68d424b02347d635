// Archival files (PDF/A-2b). No validator for the standard is packaged for
// this system, so the rules the writer follows are listed here and each is
// checked on real output with qpdf, pdfinfo and an XML reader.

#include "imaging/WorkingPicture.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace imaging;
using namespace testpdf;

namespace {

// A produced file as qpdf sees it.
struct Pdf {
    // Kept beside the bytes because Stream() and several rules run the tools on the file again.
    QString path;
    QByteArray bytes;
    QJsonObject objects; // "obj:N 0 R" -> object, "trailer" -> trailer
    // Follows an indirect reference: "12 0 R" is looked up as "obj:12 0 R". A stream object gives
    // its dictionary, any other object its value. A missing object or a value that is no reference
    // gives an empty object, so a rule fails on its comparison instead of crashing.
    QJsonObject Value(const QJsonValue& ref) const {
        const QJsonObject entry = objects.value("obj:" + ref.toString()).toObject();
        return entry.contains("stream") ? entry["stream"].toObject()["dict"].toObject()
                                        : entry["value"].toObject();
    }
    QJsonObject Trailer() const { return objects["trailer"].toObject()["value"].toObject(); }
    QJsonObject Catalog() const { return Value(Trailer()["/Root"]); }
    QJsonObject Info() const { return Value(Trailer()["/Info"]); }
    // The object number is the part before the first space, so "12 0 R" gives 12. A value that is
    // not a string gives 0.
    QByteArray Stream(const QJsonValue& ref) const {
        return DecodedStream(path, ref.toString().section(' ', 0, 0).toInt());
    }
};

Pdf ReadPdf(const QString& path) {
    Pdf pdf;
    pdf.path = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        pdf.bytes = file.readAll();
    // In version 2 of qpdf's JSON the "qpdf" array holds a header first and the object map second,
    // hence at(1). If qpdf prints no JSON, each step gives an empty value and objects stays empty,
    // which CheckEveryRule() stops on.
    const QJsonObject root =
        QJsonDocument::fromJson(RunTool("qpdf", {"--json=2", path}).out).object();
    pdf.objects = root["qpdf"].toArray().at(1).toObject();
    return pdf;
}

// The XMP packet's simple properties, by qualified name, with the first item
// of any list as the value.
std::map<QString, QString> XmpProperties(const QByteArray& xml, QString* error) {
    std::map<QString, QString> props;
    QXmlStreamReader reader(xml);
    // Stays set while the reader goes down into list containers, so in dc:title > rdf:Alt > rdf:li
    // the text is filed under dc:title. Only element text is read, not properties written as
    // attributes.
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.qualifiedName().toString();
            if (!name.startsWith("rdf:") && !name.startsWith("x:"))
                current = name;
        } else if (reader.isCharacters() && !reader.isWhitespace() && !current.isEmpty() &&
                   !props.count(current)) {
            // Reached only while the property has no value yet, so later items of a list do not
            // replace the first.
            props[current] = reader.text().toString();
        }
    }
    // A syntax error also ends the loop, and what was read before it is still returned. The error
    // string is written only on failure, so callers pass in an empty one.
    if (reader.hasError())
        *error = reader.errorString();
    return props;
}

// An Info entry as pdfinfo decodes it (PDFDocEncoding or UTF-16).
QString InfoText(const QString& path, const char* field) {
    return PdfInfoField(path, field);
}

using Rule = std::function<void(const Pdf&)>;

// The rules, one row each: what the standard asks and how it is checked.
const std::vector<std::pair<const char*, Rule>>& Rules() {
    // Built on the first call and shared by the tests. An ASSERT inside a row returns from that
    // row's lambda only, so the rules after it still run.
    static const std::vector<std::pair<const char*, Rule>> rules = {
        {"header then a comment of four bytes above 127",
         [](const Pdf& pdf) {
             EXPECT_TRUE(pdf.bytes.startsWith("%PDF-1."));
             const qsizetype eol = pdf.bytes.indexOf('\n');
             // Without a line end indexOf() gives -1, and the five bytes below would be taken from
             // the header itself.
             ASSERT_GT(eol, 0);
             const QByteArray comment = pdf.bytes.mid(eol + 1, 5);
             ASSERT_EQ(comment[0], '%');
             // The cast matters where char is signed: a byte 0xE2 would be -30 there and fail
             // against 128.
             for (int i = 1; i < 5; ++i)
                 EXPECT_GE(uint8_t(comment[i]), 128);
         }},
        {"qpdf --check clean",
         [](const Pdf& pdf) {
             QString report;
             EXPECT_TRUE(QpdfCheckClean(pdf.path, &report)) << report.toStdString();
         }},
        {"trailer /ID of two 16-byte strings",
         [](const Pdf& pdf) {
             const QJsonArray id = pdf.Trailer()["/ID"].toArray();
             ASSERT_EQ(id.size(), 2);
             // qpdf writes two hex digits for each byte, so 16 bytes and the "b:" prefix make 34
             // characters.
             for (const QJsonValue& part : id)
                 EXPECT_EQ(part.toString().size(), 2 + 32)
                     << part.toString().toStdString(); // b:hex
         }},
        {"nothing after %%EOF but one end of line",
         [](const Pdf& pdf) { EXPECT_TRUE(pdf.bytes.endsWith("%%EOF\n")); }},
        {"XMP metadata stream, unfiltered, UTF-8 XML, pdfaid part 2 conformance B",
         [](const Pdf& pdf) {
             const QJsonValue ref = pdf.Catalog()["/Metadata"];
             // References are strings in qpdf's JSON. A catalog without the key gives an undefined
             // value and stops here.
             ASSERT_TRUE(ref.isString());
             const QJsonObject dict = pdf.Value(ref);
             EXPECT_EQ(dict["/Type"].toString(), "/Metadata");
             EXPECT_EQ(dict["/Subtype"].toString(), "/XML");
             // The packet has to be legible to programs that scan the raw file without decoding
             // PDF streams.
             EXPECT_FALSE(dict.contains("/Filter"));
             const QByteArray xml = pdf.Stream(ref);
             // EF BB BF is U+FEFF in UTF-8, by which the packet header tells its encoding.
             EXPECT_TRUE(xml.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\""));
             QString error;
             // Not const, because operator[] is used below: a missing property reads as an empty
             // string and fails the comparison.
             auto props = XmpProperties(xml, &error);
             EXPECT_TRUE(error.isEmpty()) << error.toStdString();
             EXPECT_EQ(props["pdfaid:part"], "2");
             EXPECT_EQ(props["pdfaid:conformance"], "B");
         }},
        {"XMP repeats every Info entry, dates included",
         [](const Pdf& pdf) {
             QString error;
             auto props = XmpProperties(pdf.Stream(pdf.Catalog()["/Metadata"]), &error);
             const std::pair<const char*, const char*> pairs[] = {
                 {"Title", "dc:title"},          {"Author", "dc:creator"},
                 {"Subject", "dc:description"},  {"Keywords", "pdf:Keywords"},
                 {"Creator", "xmp:CreatorTool"}, {"Producer", "pdf:Producer"}};
             const QJsonObject info = pdf.Info();
             for (const auto& [key, xmp] : pairs) {
                 // An entry that Info lacks must be missing from the XMP too. count() is used
                 // because operator[] would add the key.
                 if (!info.contains(QString("/") + key)) {
                     EXPECT_EQ(props.count(xmp), 0u) << xmp;
                     continue;
                 }
                 // The two sides are decoded by different programs, pdfinfo and the XML reader, so
                 // an encoding mistake on one side shows up as a difference.
                 EXPECT_EQ(props[xmp], InfoText(pdf.path, key)) << key;
             }
             // D:YYYYMMDDHHmmSS+HH'mm' in Info, the same instant in XMP.
             const QRegularExpression pdfDate(
                 R"(^u:D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-]\d\d)'(\d\d)'$)");
             // Info's u:D:20240506070809+00'00' must appear as 2024-05-06T07:08:09+00:00. The
             // comparison is of text, so the XMP has to use the same offset as Info; the same
             // instant written in another time zone would fail.
             for (const auto& [key, xmp] :
                  {std::pair{"/CreationDate", "xmp:CreateDate"}, {"/ModDate", "xmp:ModifyDate"}}) {
                 const auto m = pdfDate.match(info[key].toString());
                 // Unlike the entries above, both dates are required: a missing one is an empty
                 // string, which does not match.
                 ASSERT_TRUE(m.hasMatch()) << info[key].toString().toStdString();
                 EXPECT_EQ(props[xmp],
                           QString("%1-%2-%3T%4:%5:%6%7:%8")
                               .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4),
                                    m.captured(5), m.captured(6), m.captured(7), m.captured(8)));
             }
         }},
        {"Info strings in PDFDocEncoding or UTF-16BE with its mark",
         [](const Pdf& pdf) {
             // Dates are covered as well, being strings. An empty Info would pass here without a
             // check, but the date rule before this one fails on it.
             for (const QJsonValue& v : pdf.Info()) {
                 const QString s = v.toString();
                 EXPECT_TRUE(s.startsWith("u:")) << s.toStdString(); // qpdf: "b:" if not text
             }
         }},
        {"an sRGB output intent with a valid ICC profile",
         [](const Pdf& pdf) {
             const QJsonArray intents = pdf.Catalog()["/OutputIntents"].toArray();
             ASSERT_EQ(intents.size(), 1);
             const QJsonObject intent = intents[0].toObject();
             // The name ends in 1 for every part of PDF/A, so it is right for part 2 as well.
             EXPECT_EQ(intent["/S"].toString(), "/GTS_PDFA1");
             EXPECT_TRUE(intent.contains("/OutputConditionIdentifier"));
             EXPECT_EQ(pdf.Value(intent["/DestOutputProfile"])["/N"].toInt(), 3);
             const QByteArray icc = pdf.Stream(intent["/DestOutputProfile"]);
             // An ICC header is 128 bytes long, so this keeps the fixed offsets read below inside
             // the data.
             ASSERT_GE(icc.size(), 128);
             EXPECT_EQ(icc.mid(36, 4), "acsp");
             EXPECT_EQ(icc.mid(12, 4), "mntr"); // a display profile, as an output intent may be
             EXPECT_EQ(icc.mid(16, 4), "RGB ");
             EXPECT_LE(uint8_t(icc[8]), 4); // major version
         }},
        {"every object: no LZW, no /Interpolate true, no transparency",
         [](const Pdf& pdf) {
             for (auto it = pdf.objects.begin(); it != pdf.objects.end(); ++it) {
                 // The search runs over the object's JSON text, so nested dictionaries are covered
                 // too. toJson() indents by default and puts one space after the colon, which the
                 // /Interpolate pattern depends on.
                 const QByteArray text = QJsonDocument(it.value().toObject()).toJson();
                 EXPECT_FALSE(text.contains("LZWDecode")) << it.key().toStdString();
                 EXPECT_FALSE(text.contains("\"/Interpolate\": true"));
                 // The quotes are part of each pattern, so a longer name that merely begins with
                 // /CA does not match. Case matters: /CA is the opacity of strokes, /ca that of
                 // fills.
                 for (const char* key : {"\"/SMask\"", "\"/Group\"", "\"/CA\"", "\"/ca\""})
                     EXPECT_FALSE(text.contains(key)) << key;
             }
         }},
        {"gray and CMYK images get an ICC-based default colour space",
         [](const Pdf& pdf) {
             for (auto it = pdf.objects.begin(); it != pdf.objects.end(); ++it) {
                 // Stream objects have "stream" in place of "value", so they come out empty here
                 // and are skipped along with everything else that is not a page.
                 const QJsonObject page = it.value().toObject()["value"].toObject();
                 if (page["/Type"].toString() != "/Page")
                     continue;
                 const QJsonObject resources = page["/Resources"].toObject();
                 const QJsonObject xobjects = resources["/XObject"].toObject();
                 for (const QJsonValue& ref : xobjects) {
                     // Only a plain name gives text here. An array, as for a palette or an
                     // ICC-based space, gives an empty string and needs no default; /DeviceRGB
                     // needs none either, since the output intent is RGB.
                     const QString space = pdf.Value(ref)["/ColorSpace"].toString();
                     const char* needed = space == "/DeviceGray"   ? "/DefaultGray"
                                          : space == "/DeviceCMYK" ? "/DefaultCMYK"
                                                                   : nullptr;
                     if (!needed)
                         continue;
                     // A default space has the form [/ICCBased ref], where ref is the profile
                     // stream. Its /N must match the image: 1 for gray, 4 for CMYK.
                     const QJsonArray def = resources["/ColorSpace"].toObject()[needed].toArray();
                     ASSERT_EQ(def.size(), 2) << needed;
                     EXPECT_EQ(def[0].toString(), "/ICCBased");
                     const int n = space == "/DeviceGray" ? 1 : 4;
                     EXPECT_EQ(pdf.Value(def[1])["/N"].toInt(), n);
                     const QByteArray icc = pdf.Stream(def[1]);
                     ASSERT_GE(icc.size(), 128);
                     EXPECT_EQ(icc.mid(36, 4), "acsp");
                     EXPECT_EQ(icc.mid(16, 4), n == 1 ? "GRAY" : "CMYK");
                 }
             }
         }},
    };
    return rules;
}

// The file is read once for all rules. The ASSERT leaves this function only, so a calling test
// goes on to its next file.
void CheckEveryRule(const QString& path) {
    const Pdf pdf = ReadPdf(path);
    ASSERT_FALSE(pdf.objects.isEmpty()) << path.toStdString();
    for (const auto& [rule, check] : Rules()) {
        // Puts the rule's text on each failure, which would otherwise show only a line inside a
        // lambda.
        SCOPED_TRACE(rule);
        check(pdf);
    }
}

// Each test gets a fresh fixture and so its own directory, removed with its files at the end;
// equal file names in different tests cannot clash.
class PdfArchivalTest : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed as the function returns, so the path can be read at once.
    QString Write(const QString& name, const std::vector<uint8_t>& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // Sources of every colour kind: RGB, gray, CMYK JPEG, 1-bit, palette,
    // alpha; as files, so that each goes the way a conversion takes it.
    QStringList Sources() {
        const Picture rgb = NoisePicture(PixelFormat::RGB8, 40, 30, 7);
        // The order matters: the first test picks out gray, CMYK, 1-bit and palette by the indexes
        // 1, 2, 3 and 4.
        return {Write("rgb.jpg", EncodeTestJpeg(rgb, false)),
                Write("gray.jpg", EncodeTestJpeg(rgb, true)),
                Write("cmyk.jpg", MakeAdobeCmykJpeg(80, 40)),
                QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/pngsuite/basn0g01.png",
                QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/pngsuite/basn3p08.png",
                QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/pngsuite/basn0g16.png",
                QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/pngsuite/basn6a08.png",
                QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/libtiff/rgb-3c-16b.tiff"};
    }

    PdfPageParams Params(PdfCompression compression) {
        PdfPageParams p;
        p.compression = compression;
        p.archival = true;
        // The values are chosen to strain the encoders: an en dash and an umlaut here, characters
        // XML must escape in the subject, and Cyrillic in the producer, which PDFDocEncoding lacks
        // and so needs UTF-16.
        p.properties.title = QString::fromUtf8("Akten 2024 – Übersicht");
        p.properties.author = "A. Writer";
        p.properties.subject = "Scans <of> records & \"things\"";
        p.properties.keywords = "invoices, scans";
        p.properties.creator = "scanner";
        p.properties.producer = QString::fromUtf8("Лумора");
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(PdfArchivalTest, EveryCompressionAndColourKindPassesEveryRule) {
    const QStringList sources = Sources();
    for (PdfCompression c :
         {PdfCompression::None, PdfCompression::Dct, PdfCompression::Lzw, PdfCompression::Flate}) {
        SCOPED_TRACE(int(c));
        WorkingPicture wp;
        wp.SetPdfParams(Params(c));
        const QString pdf = dir.filePath(QString("archive%1.pdf").arg(int(c)));
        ASSERT_EQ(wp.CreatePdfFile(pdf), WriteStatus::Ok);
        for (const QString& source : sources) {
            ASSERT_EQ(wp.LoadFromFile(source), LoadStatus::Ok) << source.toStdString();
            // Transparency is one of the things the rules forbid, so alpha is merged away before
            // the page is added.
            wp.RemoveAlphaChannel();
            ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok) << source.toStdString();
        }
        ASSERT_EQ(wp.ClosePdfFile(), WriteStatus::Ok);
        // Checked only after closing, because the rules read the trailer and the very last bytes
        // of the file.
        CheckEveryRule(pdf);
        // The kinds really are there: CMYK (where it goes in unchanged; decoded
        // it is RGB), gray, 1-bit, palette. pdfimages names a device space by
        // the ICC default that stands for it, so components are compared.
        const auto listed = PdfImagesList(pdf);
        // One image for each source, in the same order, so the indexes below are those of
        // Sources(). In the pdfimages listing column 5 is the colour space, 6 the components and 7
        // the bits per component.
        ASSERT_EQ(listed.size(), size_t(sources.size()));
        EXPECT_EQ(listed[2].value(6), c == PdfCompression::Dct ? "4" : "3");
        EXPECT_EQ(listed[1].value(6), "1");
        EXPECT_EQ(listed[3].value(7), "1");
        if (c == PdfCompression::Flate) {
            EXPECT_EQ(listed[4].value(5), "index");
        }
    }
}

TEST_F(PdfArchivalTest, OnePdfPerPicturePassesEveryRule) {
    const QStringList sources = Sources();
    WorkingPicture wp;
    PdfPageParams params = Params(PdfCompression::Dct);
    params.properties.title.clear(); // an Info entry left out is left out of the metadata too
    // Set once and used for every save below. With no title, the files take the branch of the XMP
    // rule that wants the property to be missing.
    wp.SetPdfParams(params);
    for (int i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].toStdString());
        ASSERT_EQ(wp.LoadFromFile(sources[i]), LoadStatus::Ok);
        wp.RemoveAlphaChannel();
        const QString pdf = dir.filePath(QString("single%1.pdf").arg(i));
        ASSERT_EQ(wp.SaveToPdf(pdf), WriteStatus::Ok);
        CheckEveryRule(pdf);
    }
}

// Characters XML cannot carry (a terminal escape, other controls, U+FFFE)
// leave the metadata packet well-formed; Info and XMP still say the same.
TEST_F(PdfArchivalTest, ControlCharactersInPropertiesKeepTheMetadataValid) {
    PdfPageParams params = Params(PdfCompression::Flate);
    params.properties.title = QString::fromUtf8("esc\x1b[31m");
    // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would
    // be the single character 0x1B, not 0x01 and then b.
    params.properties.author = QString::fromUtf8("a\x01"
                                                 "b\tc");
    params.properties.subject = QString("x") + QChar(0xFFFE) + "y";
    IOControl io;
    const QString path = dir.filePath("controls.pdf");
    ASSERT_EQ(WriteOnePagePdf(path, NoisePicture(PixelFormat::RGB8, 20, 10, 3), params, io),
              WriteStatus::Ok);
    // Includes the comparison of the XMP with pdfinfo's text, so a character dropped from the
    // metadata must be absent from Info as well.
    CheckEveryRule(path);
    QString error;
    auto props = XmpProperties(ReadPdf(path).Stream(ReadPdf(path).Catalog()["/Metadata"]), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Only the escape character goes; the printable rest of the sequence stays. The tab in the
    // author is kept, since XML allows it.
    EXPECT_EQ(props["dc:title"], "esc[31m");
    EXPECT_EQ(props["dc:creator"], "ab\tc");
    EXPECT_EQ(props["dc:description"], "xy");
}

// The same conversion at the same time gives the same file, identifier
// included; a different one a different identifier.
TEST_F(PdfArchivalTest, IdentifierFollowsContent) {
    const Picture picture = NoisePicture(PixelFormat::RGB8, 20, 10, 3);
    PdfPageParams params = Params(PdfCompression::Flate);
    // A fixed time keeps the clock out of the comparison; the dates are part of the file and could
    // otherwise differ between two writes.
    params.created = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    IOControl io;
    // Captures params by reference, so the title changed further down reaches the third write.
    const auto write = [&](const QString& name) {
        EXPECT_EQ(WriteOnePagePdf(dir.filePath(name), picture, params, io), WriteStatus::Ok);
        return ReadPdf(dir.filePath(name));
    };
    const Pdf a = write("a.pdf");
    const Pdf b = write("b.pdf");
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.Info()["/CreationDate"].toString(), "u:D:20240506070809+00'00'");
    params.properties.title = "Other";
    const Pdf c = write("c.pdf");
    // Picture and time are the same, so only the title can account for the difference. It is
    // enough that one of the two strings differs.
    EXPECT_NE(a.Trailer()["/ID"], c.Trailer()["/ID"]);
}

} // namespace
