// Searchable PDFs end to end: a text picture drawn here goes through the
// built lumora2pdf with --ocr, and poppler must find its words where they
// were drawn while the page renders as it does without the text layer.

#include "support/pdf_reader.h"

#include "imaging/WorkingPicture.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace testpdf;

namespace {

// Fonts need a GUI application; the tests run on the offscreen platform.
QGuiApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

struct DrawnWord {
    QString text;
    QRect box; // from the font's ascent to its descent, over the word's advance
};

// Lines of large clean text, each word drawn on its own so its box is known.
QImage TextPicture(const QStringList& lines, int width, int height, std::vector<DrawnWord>* words) {
    GuiApp();
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font);
    int baseline = 120;
    for (const QString& line : lines) {
        int x = 80;
        for (const QString& word : line.split(' ')) {
            painter.drawText(x, baseline, word);
            const int advance = metrics.horizontalAdvance(word);
            words->push_back({word, QRect(x, baseline - metrics.ascent(), advance,
                                          metrics.ascent() + metrics.descent())});
            x += advance + metrics.horizontalAdvance(QLatin1Char(' ')) * 2;
        }
        baseline += metrics.height() * 2;
    }
    return image;
}

struct BoxWord {
    QString text;
    double xMin, yMin, xMax, yMax;
};

std::vector<BoxWord> PopplerWords(const QString& pdf) {
    const ToolResult r = RunTool(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"});
    std::vector<BoxWord> words;
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = word.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

QString PlainText(const QString& pdf) {
    const ToolResult r = RunTool(QStringLiteral("pdftotext"), {"-layout", pdf, "-"});
    QStringList lines;
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines.join('\n');
}

// The JPEG with an Exif block whose Orientation tag says how to show it.
QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18) +
                            char(orientation) + QByteArray(5, '\0');
    const int length = 2 + 6 + static_cast<int>(tiff.size());
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) +
           QByteArray("Exif\0\0", 6) + tiff + jpeg.mid(2);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PDF's bytes with its dates (to the second, so two runs may differ) made
// alike; the dates keep their length, so offsets still agree.
QByteArray WithoutDates(QByteArray pdf) {
    qsizetype at = 0;
    while ((at = pdf.indexOf("(D:", at)) >= 0) {
        for (qsizetype i = at + 3; i < at + 17 && i < pdf.size(); ++i)
            pdf[i] = '0';
        at += 3;
    }
    return pdf;
}

class OcrTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }

    struct Run {
        int exitCode = -1;
        QString err;
    };
    // lumora2pdf with the environment's language data, or with the folder given.
    Run Lumora(const QStringList& args, const QString& tessdata = QString()) {
        QProcess p;
        if (!tessdata.isNull()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TESSDATA_PREFIX"), tessdata);
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardError())};
    }

    QTemporaryDir dir;
};

const QStringList kLines = {QStringLiteral("Searchable pictures become documents"),
                            QStringLiteral("Quick brown foxes jump over lazy dogs")};

// The words are found on their lines, each inside the box it was drawn in
// (scaled to the page), and the page looks and stores the picture exactly as
// without the text layer: the JPEG goes in byte for byte.
TEST_F(OcrTest, WordsSitOnTheirBoxesAndThePageIsUnchanged) {
    std::vector<DrawnWord> drawn;
    const QImage picture = TextPicture(kLines, 1700, 500, &drawn);
    ASSERT_TRUE(picture.save(Path("text.jpg"), "JPEG", 92));
    // Stored turned a quarter anticlockwise, shown upright by its tag: the
    // words are read on the picture as shown.
    QFile turned(Path("turned.jpg"));
    ASSERT_TRUE(picture.transformed(QTransform().rotate(-90)).save(Path("stored.jpg"), "JPEG", 92));
    ASSERT_TRUE(turned.open(QIODevice::WriteOnly));
    turned.write(WithOrientation(ReadAll(Path("stored.jpg")), 6));
    turned.close();
    for (const QString& name : {QStringLiteral("text.jpg"), QStringLiteral("turned.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        const QString plain = Path(name + "-plain.pdf");
        const QString ocr = Path(name + "-ocr.pdf");
        ASSERT_EQ(Lumora({"-q", "-o", plain, Path(name)}).exitCode, 0);
        const Run run = Lumora({"-q", "-o", ocr, "--ocr", "eng", Path(name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(QpdfCheckClean(ocr));

        EXPECT_EQ(PlainText(ocr), kLines.join('\n'));
        EXPECT_EQ(PlainText(plain), "");

        // A4 is 595 points wide: the picture fills it, 175 points high, at the top.
        const double scale = 595.0 / 1700.0;
        const std::vector<BoxWord> found = PopplerWords(ocr);
        ASSERT_EQ(found.size(), drawn.size());
        const double slack = 0.5; // points: the box's coordinates are rounded
        for (size_t i = 0; i < drawn.size(); ++i) {
            const BoxWord& w = found[i];
            const QRect& b = drawn[i].box;
            EXPECT_EQ(w.text, drawn[i].text);
            EXPECT_GE(w.xMin, b.left() * scale - slack) << w.text.toStdString();
            EXPECT_LE(w.xMax, (b.right() + 1) * scale + slack) << w.text.toStdString();
            EXPECT_GE(w.yMin, b.top() * scale - slack) << w.text.toStdString();
            EXPECT_LE(w.yMax, (b.bottom() + 1) * scale + slack) << w.text.toStdString();
            // Not a sliver: the word's box covers most of the drawn word.
            EXPECT_GT(w.xMax - w.xMin, 0.6 * b.width() * scale) << w.text.toStdString();
        }

        const QImage plainPage = RenderPage(plain);
        ASSERT_FALSE(plainPage.isNull());
        EXPECT_EQ(RenderPage(ocr), plainPage);

        const std::vector<PageInfo> pages = ReadPages(ocr, false);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].images.size(), 1u);
        EXPECT_EQ(RawStream(ocr, pages[0].images[0].object), ReadAll(Path(name)));

        // The glyph-less font is embedded and maps back to Unicode.
        const ToolResult fonts = RunTool(QStringLiteral("pdffonts"), {ocr});
        EXPECT_TRUE(QString::fromUtf8(fonts.out).contains(QRegularExpression(
            QStringLiteral(R"(GlyphLessFont\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)"))))
            << fonts.out.toStdString();
    }
}

// With several pictures on a page, each one's words sit on it where the
// layout draws it (centred in cells inside margins here), in list order.
TEST_F(OcrTest, WordsFollowEachPictureWhereTheLayoutPutsIt) {
    std::vector<DrawnWord> drawn;
    const QImage picture = TextPicture(kLines, 1700, 500, &drawn);
    ASSERT_TRUE(picture.save(Path("one.jpg"), "JPEG", 92));
    ASSERT_TRUE(picture.save(Path("two.jpg"), "JPEG", 92));
    const Run run =
        Lumora({"-q", "-o", Path("cells.pdf"), "--ocr", "eng", "--per-page", "2", "--align",
                "center", "--margin", "20mm", Path("one.jpg"), Path("two.jpg")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(PlainText(Path("cells.pdf")), (kLines + kLines).join('\n'));

    // Where each image is drawn, from the page's own content stream.
    const std::vector<PageInfo> pages = ReadPages(Path("cells.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    const double pageH = pages[0].mediaBox.at(3);
    static const QRegularExpression draw(QStringLiteral(
        R"re(([\d.-]+) 0 0 ([\d.-]+) ([\d.-]+) ([\d.-]+) cm\s*(?:\S+ \S+ \S+ \S+ re W n\s*)?/Im(\d) Do)re"));
    std::vector<QRectF> boxes(2);
    for (auto it = draw.globalMatch(QString::fromLatin1(pages[0].content)); it.hasNext();) {
        const auto m = it.next();
        const int k = m.captured(5).toInt();
        ASSERT_LT(k, 2);
        const double w = m.captured(1).toDouble(), h = m.captured(2).toDouble();
        // Top-down, as pdftotext measures.
        boxes[k] = QRectF(m.captured(3).toDouble(), pageH - m.captured(4).toDouble() - h, w, h);
    }
    ASSERT_FALSE(boxes[0].isEmpty());
    ASSERT_FALSE(boxes[1].isEmpty());
    // Inside the 20 mm margins, centred in its cell: lower than the cell's top.
    EXPECT_NEAR(boxes[0].left(), 20 / 25.4 * 72, 0.01);
    EXPECT_GT(boxes[0].top(), 100.0);

    const std::vector<BoxWord> found = PopplerWords(Path("cells.pdf"));
    ASSERT_EQ(found.size(), 2 * drawn.size());
    const double slack = 0.5;
    for (size_t i = 0; i < found.size(); ++i) {
        const QRectF& cell = boxes[i / drawn.size()];
        const DrawnWord& d = drawn[i % drawn.size()];
        const double sx = cell.width() / 1700.0, sy = cell.height() / 500.0;
        const BoxWord& w = found[i];
        EXPECT_EQ(w.text, d.text);
        EXPECT_GE(w.xMin, cell.left() + d.box.left() * sx - slack) << w.text.toStdString();
        EXPECT_LE(w.xMax, cell.left() + (d.box.right() + 1) * sx + slack) << w.text.toStdString();
        EXPECT_GE(w.yMin, cell.top() + d.box.top() * sy - slack) << w.text.toStdString();
        EXPECT_LE(w.yMax, cell.top() + (d.box.bottom() + 1) * sy + slack) << w.text.toStdString();
    }
}

// Words are read on the whole picture before it is scaled down and made
// 1-bit: at 36 dpi the page's letters are ten pixels high and Tesseract
// misreads some there, yet every word is found, on a page that holds the
// small 1-bit image.
TEST_F(OcrTest, WordsAreReadBeforeTheCapAndBlackAndWhite) {
    std::vector<DrawnWord> drawn;
    ASSERT_TRUE(TextPicture(kLines, 1700, 500, &drawn).save(Path("text.jpg"), "JPEG", 92));
    const Run run = Lumora({"-q", "-o", Path("small.pdf"), "--ocr", "eng", "--max-dpi", "36",
                            "--colour", "bw", Path("text.jpg")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(PlainText(Path("small.pdf")), kLines.join('\n'));
    const auto images = PdfImagesList(Path("small.pdf"));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_GE(images[0].size(), 9);
    EXPECT_LE(images[0][3].toInt(), 297); // 595 points at 36 dpi
    EXPECT_EQ(images[0][7], "1");
    EXPECT_EQ(images[0][8], "ccitt");
}

// An archival file with a text layer keeps the archival rules: the font is
// embedded with its Unicode map, and LZW asked for still gives Flate.
TEST_F(OcrTest, ArchivalFileWithTextLayer) {
    std::vector<DrawnWord> drawn;
    ASSERT_TRUE(TextPicture(kLines, 1700, 500, &drawn).save(Path("text.png")));
    const Run run = Lumora({"-q", "-o", Path("a.pdf"), "--pdfa", "--compression", "lzw", "--ocr",
                            "eng", Path("text.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QpdfCheckClean(Path("a.pdf")));
    EXPECT_EQ(PlainText(Path("a.pdf")), kLines.join('\n'));
    const ToolResult fonts = RunTool(QStringLiteral("pdffonts"), {Path("a.pdf")});
    EXPECT_TRUE(QString::fromUtf8(fonts.out).contains(QRegularExpression(
        QStringLiteral(R"(GlyphLessFont\s+CID TrueType\s+Identity-H\s+yes\s+no\s+yes)"))));
    const ToolResult qdf =
        RunTool(QStringLiteral("qpdf"), {"--qdf", "--object-streams=disable", Path("a.pdf"), "-"});
    EXPECT_FALSE(qdf.out.contains("/LZWDecode"));
    EXPECT_TRUE(qdf.out.contains("/FontFile2"));
    EXPECT_TRUE(qdf.out.contains("/ToUnicode"));
    EXPECT_TRUE(qdf.out.contains("pdfaid:part"));
    const std::vector<PageInfo> pages = ReadPages(Path("a.pdf"), false);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].images.size(), 1u);
    EXPECT_EQ(pages[0].images[0].filter, "/FlateDecode");
}

// A page on which nothing is read gets no text layer: the file is the one
// written without --ocr, byte for byte.
TEST_F(OcrTest, PageWithoutTextIsAsWithoutOcr) {
    QImage blank(800, 600, QImage::Format_RGB888);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(Path("blank.png")));
    ASSERT_EQ(Lumora({"-q", "-o", Path("plain.pdf"), Path("blank.png")}).exitCode, 0);
    const Run run = Lumora({"-q", "-o", Path("ocr.pdf"), "--ocr", "eng", Path("blank.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(WithoutDates(ReadAll(Path("ocr.pdf"))), WithoutDates(ReadAll(Path("plain.pdf"))));
}

// A language whose data is not installed is a usage error naming the package
// that brings it, and nothing is written.
TEST_F(OcrTest, MissingLanguageNamesItsPackage) {
    const QString data = Path("tessdata");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/tesseract-ocr/5/tessdata/eng.traineddata"),
                            data + "/eng.traineddata"));
    QImage blank(80, 60, QImage::Format_RGB888);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(Path("p.png")));
    struct Case {
        QString languages, tessdata, named;
    } cases[] = {
        {"eng+deu", data,
         "OCR language deu is not installed (install the Debian package "
         "tesseract-ocr-deu)"},
        {"chi_sim+fra", data,
         "OCR languages chi_sim, fra are not installed (install the Debian "
         "packages tesseract-ocr-chi-sim tesseract-ocr-fra)"},
        {"eng", Path("none"), "tesseract-ocr-eng"},
        {"eng+", data, "unknown OCR languages eng+"},
    };
    for (const Case& c : cases) {
        const Run run =
            Lumora({"-o", Path("out.pdf"), "--ocr", c.languages, Path("p.png")}, c.tessdata);
        EXPECT_EQ(run.exitCode, 2) << c.languages.toStdString();
        EXPECT_TRUE(run.err.contains(c.named)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(Path("out.pdf")));
    }
    // With its data there, the same language is taken.
    EXPECT_EQ(Lumora({"-q", "-o", Path("out.pdf"), "--ocr", "eng", Path("p.png")}, data).exitCode,
              0);
}

// A picture wider than Tesseract takes is still written, without text, and
// named as such.
TEST_F(OcrTest, PictureTooLargeForOcrIsWrittenWithoutText) {
    QImage wide(33000, 4, QImage::Format_Grayscale8);
    wide.fill(255);
    ASSERT_TRUE(wide.save(Path("wide.png")));
    const Run run = Lumora({"-q", "-o", Path("out.pdf"), "--ocr", "eng", Path("wide.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("wide.png: written without text: the picture is too large for "
                                 "text recognition"))
        << run.err.toStdString();
    EXPECT_EQ(PdfInfoField(Path("out.pdf"), "Pages"), "1");
}

// Cancel stops a page being read, whether it is read on the calling thread or
// ahead on a worker, and no page is written from it. Stopping takes a small
// part of a whole reading: the ceiling is half of one, room for a loaded
// machine (unloaded, a stop takes well under a second).
TEST_F(OcrTest, CancelStopsTheReading) {
    QStringList lines;
    for (int i = 0; i < 24; ++i)
        lines << kLines[i % 2];
    std::vector<DrawnWord> drawn;
    ASSERT_TRUE(TextPicture(lines, 1700, 3300, &drawn).save(Path("page.png")));
    using Clock = std::chrono::steady_clock;
    imaging::PdfPageParams params;
    params.compression = imaging::PdfCompression::Flate;
    params.ocrLanguages = QStringLiteral("eng");
    Clock::duration whole{};
    {
        imaging::WorkingPicture working;
        working.SetLoadAheadDepth(0);
        working.SetPdfParams(params);
        ASSERT_EQ(working.CreatePdfFile(Path("whole.pdf")), imaging::WriteStatus::Ok);
        ASSERT_EQ(working.LoadFromFile(Path("page.png")), imaging::LoadStatus::Ok);
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(working.AddPdfPage(), imaging::WriteStatus::Ok);
        whole = Clock::now() - start;
        ASSERT_EQ(working.ClosePdfFile(), imaging::WriteStatus::Ok);
        EXPECT_TRUE(PlainText(Path("whole.pdf")).startsWith(kLines.join('\n')));
    }
    for (const int depth : {0, 2}) {
        imaging::WorkingPicture working;
        working.SetLoadAheadDepth(depth);
        working.SetPdfParams(params);
        ASSERT_EQ(working.CreatePdfFile(Path("c.pdf")), imaging::WriteStatus::Ok);
        // Stopped once the reading is well under way, as a user would.
        Clock::time_point first{}, asked{};
        const auto stopLater = [&](int) {
            const Clock::time_point now = Clock::now();
            if (first == Clock::time_point{})
                first = now;
            if (asked == Clock::time_point{} && now - first > std::chrono::milliseconds(400)) {
                asked = now;
                working.SetAborting(true);
            }
        };
        imaging::WriteStatus added = imaging::WriteStatus::Failed;
        if (depth > 0) {
            // Read ahead on a worker while this thread waits for it.
            working.Io().onProgress = stopLater;
            working.LoadAheadFrom(Path("page.png"), 1);
            if (working.LoadFromFile(Path("page.png")) == imaging::LoadStatus::Ok)
                added = working.AddPdfPage();
        } else {
            // Read on this thread, when the page is added.
            ASSERT_EQ(working.LoadFromFile(Path("page.png")), imaging::LoadStatus::Ok);
            working.Io().onProgress = stopLater;
            added = working.AddPdfPage();
        }
        const auto stopped = Clock::now();
        EXPECT_NE(asked, Clock::time_point{}) << depth;
        EXPECT_EQ(added, imaging::WriteStatus::Failed) << depth;
        EXPECT_EQ(working.PdfPageCount(), 0) << depth;
        EXPECT_LT(stopped - asked, whole / 2) << depth;
        working.DiscardPdfFile();
    }
}

} // namespace
