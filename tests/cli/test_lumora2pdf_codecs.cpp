// The codec families kept in plug-in libraries: a run of JPEG, PNG and TIFF
// pictures maps none of them, and a family whose plug-in is missing fails for
// its own pictures only, each named, while the others are written; the text
// reader is a plug-in of the same kind.

#include "support/decode_test_support.h"
#include "support/pdf_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testpdf;

namespace {

const QString kBinDir = QStringLiteral(LUMORA_BIN_DIR);

const QStringList kCodecPlugins = {"liblumora-heif.so", "liblumora-jxl.so", "liblumora-jpeg2000.so",
                                   "liblumora-webp.so"};

QString Corpus(const QString& set, const QString& name) {
    return decodetest::CorpusFile(set, name);
}

// One picture of each plug-in family, made with the formats' own tools from a
// corpus photo.
QStringList PluginPictures(const QTemporaryDir& dir) {
    const QString png = Corpus("libjpeg-turbo", "testorig.png");
    const QString heic = dir.filePath("photo.heic");
    const QString jxl = dir.filePath("photo.jxl");
    const QString jp2 = dir.filePath("photo.jp2");
    const QString webp = dir.filePath("photo.webp");
    RunTool("heif-enc", {"-q", "60", png, "-o", heic});
    RunTool("cjxl", {png, jxl});
    RunTool("convert-im6.q16", {png, jp2});
    RunTool("convert-im6.q16", {png, webp});
    return {heic, jxl, jp2, webp};
}

} // namespace

TEST(CodecPlugins, AJpegPngTiffRunMapsNoHeavyCodec) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ToolResult r = RunTool(
        "env", {"LD_DEBUG=files", kBinDir + "/lumora2pdf", "-q", "-o", dir.filePath("out.pdf"),
                Corpus("libjpeg-turbo", "testorig.jpg"), Corpus("libjpeg-turbo", "monkey16.png"),
                Corpus("libtiff", "minisblack-1c-8b.tiff")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PdfInfoField(dir.filePath("out.pdf"), "Pages"), "3");
    // The loader names every library it opens; the list is not empty.
    ASSERT_TRUE(r.err.contains("libturbojpeg")) << r.err.toStdString();
    for (const char* heavy : {"libheif", "libde265", "libx265", "libaom", "libdav1d", "libjxl",
                              "libhwy", "libopenjp2", "liblumora-", "libtesseract", "libleptonica",
                              "libdcrawlib", "libraw", "libGraphicsMagick", "libQt6Gui"})
        EXPECT_FALSE(r.err.contains(heavy)) << heavy;
}

TEST(CodecPlugins, AMissingPluginFailsOnlyItsOwnPictures) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList pictures = PluginPictures(dir);
    for (const QString& p : pictures)
        ASSERT_TRUE(QFile::exists(p)) << p.toStdString();
    const QString jpeg = Corpus("libjpeg-turbo", "testorig.jpg");

    // Each family in turn: the program in a folder of its own with every
    // plug-in but that family's.
    for (int missing = 0; missing < kCodecPlugins.size(); ++missing) {
        SCOPED_TRACE(kCodecPlugins[missing].toStdString());
        const QString folder = dir.filePath(QString("prog%1").arg(missing));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(kBinDir + "/lumora2pdf", folder + "/lumora2pdf"));
        for (int i = 0; i < kCodecPlugins.size(); ++i) {
            if (i == missing)
                continue;
            ASSERT_TRUE(
                QFile::copy(kBinDir + "/" + kCodecPlugins[i], folder + "/" + kCodecPlugins[i]));
        }
        const QString pdf = dir.filePath(QString("out%1.pdf").arg(missing));
        const ToolResult r =
            RunTool(folder + "/lumora2pdf", QStringList{"-q", "-o", pdf, jpeg} + pictures);
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        for (int i = 0; i < pictures.size(); ++i) {
            const QString name = QFileInfo(pictures[i]).fileName();
            EXPECT_EQ(r.err.contains(name.toUtf8()), i == missing)
                << name.toStdString() << ": " << r.err.toStdString();
        }
        EXPECT_FALSE(r.err.contains("testorig.jpg")) << r.err.toStdString();
        EXPECT_EQ(PdfInfoField(pdf, "Pages"), QString::number(pictures.size()));
    }
}

TEST(CodecPlugins, WithoutTheTextReaderPagesAreWrittenWithoutTextAndSaySo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::copy(kBinDir + "/lumora2pdf", dir.filePath("lumora2pdf")));
    const QString pdf = dir.filePath("out.pdf");
    const ToolResult r =
        RunTool(dir.filePath("lumora2pdf"),
                {"-q", "--ocr", "eng", "-o", pdf, Corpus("libjpeg-turbo", "testorig.jpg")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("testorig.jpg") && r.err.contains("written without text"))
        << r.err.toStdString();
    EXPECT_EQ(PdfInfoField(pdf, "Pages"), "1");
}
