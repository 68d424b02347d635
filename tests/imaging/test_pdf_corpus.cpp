// Every picture of the conformance corpus that the decoders read becomes a
// page that qpdf accepts without a warning, in every compression.

#include "imaging/WorkingPicture.h"
#include "imaging/decoders/ImageIO.h"
#include "support/pdf_reader.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace imaging;
using namespace testpdf;

namespace {

// Loads the pictures of one corpus folder frame by frame and adds each that decodes to a single
// PDF, once for each compression. The size of every added page is noted on the way, and after
// closing, the images read back from the PDF are compared with that list by position. The test
// parameter is the folder's name.
class PdfCorpusTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PdfCorpusTest, EveryReadablePictureBecomesAValidPage) {
    const QDir set(QStringLiteral(LUMORA_TEST_DATA_DIR) + "/corpus/" + GetParam());
    // Sorted by name, so page numbers in a failure mean the same picture on every run.
    const QStringList files =
        set.entryList({"*.png", "*.jpg", "*.tif", "*.tiff"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    QTemporaryDir dir;
    for (PdfCompression c :
         {PdfCompression::None, PdfCompression::Dct, PdfCompression::Lzw, PdfCompression::Flate}) {
        SCOPED_TRACE(int(c));
        WorkingPicture wp;
        PdfPageParams params;
        params.compression = c;
        wp.SetPdfParams(params);
        const QString pdf = dir.filePath(QString("corpus%1.pdf").arg(int(c)));
        ASSERT_EQ(wp.CreatePdfFile(pdf), WriteStatus::Ok);
        std::vector<QSize> expected;
        for (const QString& name : files) {
            const QString path = set.filePath(name);
            const FileKind kind = DetectFormat(path);
            const int frames =
                kind == FileKind::Tiff || kind == FileKind::Gif ? CountFrames(path) : 1;
            for (int k = 0; k < frames; ++k) {
                // A frame the decoder refuses is skipped without failing; the check on expected
                // below makes sure that not all were.
                if (wp.LoadFrame(path, k) != LoadStatus::Ok)
                    continue;
                wp.RemoveAlphaChannel();
                ASSERT_EQ(wp.AddPdfPage(), WriteStatus::Ok) << name.toStdString() << " frame " << k;
                // Added only after the page went in, so expected[i] belongs to page i.
                expected.emplace_back(wp.Current().width, wp.Current().height);
            }
        }
        ASSERT_EQ(wp.ClosePdfFile(), WriteStatus::Ok);
        ASSERT_FALSE(expected.empty());
        QString report;
        EXPECT_TRUE(QpdfCheckClean(pdf, &report)) << report.toStdString();
        const auto pages = ReadPages(pdf, false);
        ASSERT_EQ(pages.size(), expected.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            ASSERT_EQ(pages[i].images.size(), 1u) << i;
            EXPECT_EQ(QSize(pages[i].images[0].width, pages[i].images[0].height), expected[i]) << i;
        }
        // poppler reads every image without complaint.
        const ToolResult listed = RunTool("pdfimages", {"-list", pdf});
        EXPECT_EQ(listed.exitCode, 0);
        // Complaints can be printed even when the exit code is 0, so the error output is checked
        // too.
        EXPECT_TRUE(listed.err.isEmpty()) << listed.err.toStdString();
    }
}

// Each folder becomes a test of its own, so a failure in one does not stop the others.
INSTANTIATE_TEST_SUITE_P(Sets, PdfCorpusTest,
                         ::testing::Values("pngsuite", "libtiff", "libjpeg-turbo"));

} // namespace
