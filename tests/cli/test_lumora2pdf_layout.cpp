// Page layouts through the built lumora2pdf: where each picture is drawn is
// read back from the content streams as qpdf decodes them, and compared with
// values worked out by hand (and with img2pdf where both have the option).

#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace testpdf;

namespace {

// Runs the built lumora2pdf on small generated pictures and checks where each one lands on its
// page, in PDF points with the origin at the bottom left. LayoutTest writes the pictures into a
// fresh folder, Run starts the tool there, ReadPages loads the result, and ReadDrawn turns a
// page's content stream into boxes that Near compares with the expected ones. Other tests check
// that JPEG bytes stay unchanged, that bad options leave no output, and that img2pdf places
// pictures alike. Expected sizes given in millimetres pass through this factor: 25.4 mm are 72
// points.
constexpr double kMm = 72 / 25.4;

// An upright rectangle in points. x and y are its lower left corner, so a picture 150 high at the
// top of an 842 page has y = 692.
struct Box {
    double x, y, w, h;
};

// The images a content stream draws: each "a b c d e f cm" before a "Do"
// turned into the box it fills, and each "x y w h re W n" clip.
struct Drawn {
    // Kept in the order of the stream, which the tests rely on to match an index to a picture's
    // place in the list. Nothing ties a clip to its picture, so tests that check clips draw a
    // single one.
    std::vector<Box> images;
    std::vector<Box> clips;
};

// Works on plain tokens and keeps no graphics state: every "cm" counts as one picture and is read
// on its own, without multiplying it into an earlier matrix. The boxes are right only for streams
// that give each picture a single matrix.
Drawn ReadDrawn(const QByteArray& content) {
    Drawn drawn;
    const QList<QByteArray> tokens = content.simplified().split(' ');
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        // PDF operands come before their operator, so values are counted backwards from it: 1 is
        // the last operand. The caller must first check that enough tokens precede, or the index
        // would go below zero.
        auto num = [&](qsizetype back) { return tokens[i - back].toDouble(); };
        if (tokens[i] == "cm" && i >= 6) {
            // For "595 0 0 297 0 545 cm" this gives a = 595, d = 297, e = 0 and f = 545, hence the
            // box 0, 545, 595, 297.
            const double a = num(6), b = num(5), c = num(4), d = num(3), e = num(2), f = num(1);
            // The unit square's corners; the box is their bounds.
            const double xs[4] = {e, e + a, e + c, e + a + c};
            const double ys[4] = {f, f + b, f + d, f + b + d};
            // Taking the smallest and largest corner keeps width and height from being negative,
            // even where the matrix turns or mirrors the picture.
            const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
            const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
            drawn.images.push_back({x0, y0, x1 - x0, y1 - y0});
        } else if (tokens[i] == "re" && i >= 4) {
            drawn.clips.push_back({num(4), num(3), num(2), num(1)});
        }
    }
    return drawn;
}

::testing::AssertionResult Near(const Box& got, const Box& want, double tolerance) {
    // The tolerance is absolute, in points, and holds for each of the four values separately. A
    // NaN fails too, since its comparison is false.
    if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
        std::fabs(got.w - want.w) <= tolerance && std::fabs(got.h - want.h) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << got.x << " " << got.y << " " << got.w << " " << got.h << ", want " << want.x
           << " " << want.y << " " << want.w << " " << want.h;
}

// Each test gets its own instance, and with it its own folder and pictures, so output names may
// repeat between tests without clashing.
class LayoutTest : public ::testing::Test {
protected:
    // The ASSERT macros in the helpers return only from the helper itself, but a fatal failure
    // recorded anywhere in here still keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Landscape and portrait pictures, without a resolution and at 200 dpi.
        WriteJpeg("wide.jpg", 400, 200, 0);
        WriteJpeg("tall.jpg", 200, 400, 0);
        WriteJpeg("wide200.jpg", 400, 200, 200);
        WriteJpeg("tall200.jpg", 200, 400, 200);
        WriteExifJpeg("exif300.jpg", 400, 200, 300);
        // A PNG's pHYs chunk, in dots per metre.
        QImage png(400, 200, QImage::Format_RGB32);
        png.fill(qRgb(40, 90, 160));
        // 11811 dots per metre x 0.0254 is 299.9994 dpi, so 400 pixels come to 96.0002 points,
        // within the 0.01 the table allows.
        png.setDotsPerMeterX(11811); // 300 dpi
        png.setDotsPerMeterY(11811);
        ASSERT_TRUE(png.save(Path("phys300.png")));
    }

    // A JPEG whose EXIF block records the resolution, its JFIF block none.
    void WriteExifJpeg(const QString& name, int w, int h, int dpi) {
        // With dpi 0 the JFIF block gives no resolution, which leaves EXIF as the only source. At
        // 300 dpi the picture is 96 points wide; were EXIF ignored, the 96 dpi fallback would make
        // it 300.
        WriteJpeg(name, w, h, 0);
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // "MM" means big-endian, so the helpers below write the high byte first. The last four
        // bytes place the directory at offset 8, right after this header. The length is passed
        // because the text holds zero bytes.
        QByteArray tiff("MM\0*\0\0\0\x08", 8);
        const auto u16 = [&](int v) { tiff += char(v >> 8), tiff += char(v & 0xFF); };
        const auto u32 = [&](uint32_t v) { u16(int(v >> 16)), u16(int(v & 0xFFFF)); };
        // Three entries of 12 bytes follow this count. The directory ends at 8 + 2 + 36 + 4 = 50,
        // where the first 8-byte fraction starts; the second is at 58. Adding an entry moves both
        // offsets by 12.
        u16(3);
        u16(0x011A), u16(5), u32(1), u32(50);        // XResolution at 50
        u16(0x011B), u16(5), u32(1), u32(58);        // YResolution at 58
        u16(0x0128), u16(3), u32(1), u16(2), u16(0); // inches
        // No further directory follows. These four bytes are part of the layout, and the offsets
        // 50 and 58 count them.
        u32(0);
        // Each resolution is a fraction, numerator then denominator, so 300 dpi is stored as
        // 300/1.
        u32(uint32_t(dpi)), u32(1), u32(uint32_t(dpi)), u32(1);
        const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
        QByteArray app1("\xFF\xE1", 2);
        // A JPEG segment's length counts its own two bytes but not the marker: 6 + 66 bytes of
        // body give 74.
        app1 += char((body.size() + 2) >> 8);
        app1 += char((body.size() + 2) & 0xFF);
        // Offset 20 is 2 bytes of start marker, 2 of APP0 marker and the 16 bytes of a JFIF block
        // without a thumbnail. Inserting earlier would split that block.
        bytes.insert(20, app1 + body); // after the JFIF block
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // Writes a picture with a given size in pixels. A dpi of 0 leaves the header without a
    // resolution, and the tool then counts 96 dpi: 400 pixels are 300 points, against 144 at 200
    // dpi.
    void WriteJpeg(const QString& name, int w, int h, int dpi) {
        auto bytes =
            EncodeTestJpeg(MakePicture(imaging::PixelFormat::RGB8, w, h,
                                       [](int x, int y) {
                                           return Rgba{uint8_t(x * 3), uint8_t(y * 5), 120, 255};
                                       }),
                           false);
        // libjpeg writes JFIF with an aspect ratio only; set dots per inch.
        ASSERT_TRUE(bytes.size() > 20 && bytes[6] == 'J' && bytes[9] == 'F');
        if (dpi > 0) {
            // Unit 1 means dots per inch. The two densities follow as big-endian 16-bit numbers,
            // so 200 becomes the bytes 0 and 200, for x and y alike.
            bytes[13] = 1;
            bytes[14] = bytes[16] = uint8_t(dpi >> 8);
            bytes[15] = bytes[17] = uint8_t(dpi & 0xFF);
        }
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    // LUMORA_BIN_DIR has to be a string literal set by the build, as QStringLiteral takes nothing
    // else.
    ToolResult Run(const QStringList& args) {
        return RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    }

    QTemporaryDir dir;
};

// orientation x fit x align x margins, on pictures wide and tall, with and
// without a resolution (96 dpi then).
TEST_F(LayoutTest, PlacementTable) {
    // A margin without a unit is in millimetres, so "10" in the rows below is about 28.35 points.
    const double m10 = 10 * kMm;
    // Heights run up from the page's bottom, while pictures sit at the top left unless aligned
    // otherwise: 150 points high gives y = 842 - 150 = 692. Four margins are top, right, bottom,
    // left. With 10, 20, 30 and 40 the area is 595 - 60 = 535 by 842 - 40 = 802, starting at x =
    // 40, y = 30.
    const struct Row {
        const char* picture;
        QStringList options;
        double pageW, pageH;
        Box draw;
        bool clipped;
        Box clip;
    } rows[] = {
        // Shrink keeps a small picture's own size: 400 px at 96 dpi = 300 pt.
        {"wide.jpg", {"--fit", "shrink"}, 595, 842, {0, 692, 300, 150}, false, {}},
        {"wide200.jpg", {"--fit", "shrink"}, 595, 842, {0, 770, 144, 72}, false, {}},
        {"tall200.jpg",
         {"--fit", "shrink", "--align", "center", "--margin", "10pt,20pt,30pt,40pt"},
         595,
         842,
         {40 + (535 - 72) / 2.0, 30 + (802 - 144) / 2.0, 72, 144},
         false,
         {}},
        {"tall.jpg",
         {"--orientation", "auto", "--fit", "shrink"},
         595,
         842,
         {0, 542, 150, 300},
         false,
         {}},
        // Fit enlarges, exactly (no whole points).
        {"wide.jpg",
         {"--orientation", "landscape", "--align", "center", "--margin", "10"},
         842,
         595,
         {m10, m10 + (595 - 2 * m10 - (842 - 2 * m10) / 2) / 2, 842 - 2 * m10, (842 - 2 * m10) / 2},
         false,
         {}},
        {"wide.jpg", {"--orientation", "landscape"}, 842, 595, {0, 595 - 421, 842, 421}, false, {}},
        {"tall200.jpg",
         {"--orientation", "landscape", "--align", "center"},
         842,
         595,
         {(842 - 297.5) / 2, 0, 297.5, 595},
         false,
         {}},
        {"wide.jpg",
         {"--orientation", "auto", "--align", "center", "--margin", "0.5in"},
         842,
         595,
         {36, 36 + (523 - 385) / 2.0, 770, 385},
         false,
         {}},
        // Fill covers the area and is clipped to it.
        {"tall.jpg",
         {"--orientation", "auto", "--fit", "fill", "--align", "center"},
         595,
         842,
         {0, (842 - 1190) / 2.0, 595, 1190},
         true,
         {0, 0, 595, 842}},
        {"wide200.jpg",
         {"--orientation", "auto", "--fit", "fill", "--margin", "0.5in"},
         842,
         595,
         {36, 36, 1046, 523},
         true,
         {36, 36, 770, 523}},
        {"wide.jpg",
         {"--fit", "fill", "--align", "center", "--margin", "10"},
         595,
         842,
         {(595 - (842 - 2 * m10) * 2) / 2, m10, (842 - 2 * m10) * 2, 842 - 2 * m10},
         true,
         {m10, m10, 595 - 2 * m10, 842 - 2 * m10}},
        // The picture's own page size, margins added.
        {"wide200.jpg",
         {"--page-size", "picture", "--margin", "10pt"},
         164,
         92,
         {10, 10, 144, 72},
         false,
         {}},
        {"tall.jpg", {"--page-size", "13"}, 150, 300, {0, 0, 150, 300}, false, {}},
        {"exif300.jpg", {"--page-size", "picture"}, 96, 48, {0, 0, 96, 48}, false, {}},
        {"phys300.png", {"--page-size", "picture"}, 96, 48, {0, 0, 96, 48}, false, {}},
        // Its data going in unchanged, the PNG keeps its resolution.
        {"phys300.png",
         {"--page-size", "picture", "--compression", "flate"},
         96,
         48,
         {0, 0, 96, 48},
         false,
         {}},
    };
    int n = 0;
    for (const Row& row : rows) {
        // A name per row, so that no run meets the output of an earlier one.
        const QString out = Path(QString("row%1.pdf").arg(n++));
        const ToolResult r =
            Run(QStringList{"-o", out} + row.options + QStringList{Path(row.picture)});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const auto pages = ReadPages(out);
        ASSERT_EQ(pages.size(), 1u);
        SCOPED_TRACE(row.picture + (" " + row.options.join(' ')).toStdString());
        ASSERT_EQ(pages[0].mediaBox.size(), 4u);
        EXPECT_NEAR(pages[0].mediaBox[2], row.pageW, 0.01);
        EXPECT_NEAR(pages[0].mediaBox[3], row.pageH, 0.01);
        const Drawn drawn = ReadDrawn(pages[0].content);
        ASSERT_EQ(drawn.images.size(), 1u);
        EXPECT_TRUE(Near(drawn.images[0], row.draw, 0.01));
        // Checked both ways: a clip that is missing under fill fails, and so does one that appears
        // where the picture already fits.
        ASSERT_EQ(drawn.clips.size(), row.clipped ? 1u : 0u);
        if (row.clipped) {
            EXPECT_TRUE(Near(drawn.clips[0], row.clip, 0.01));
        }
    }
}

// The default layout stays the classic page: drawn size cut to whole points.
TEST_F(LayoutTest, DefaultLayoutCutsToWholePointsAtTheTopLeft) {
    ASSERT_EQ(Run({"-o", Path("d.pdf"), Path("wide.jpg")}).exitCode, 0);
    const auto pages = ReadPages(Path("d.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // At the full width of 595 the 2:1 picture would be 297.5 high. That is cut to 297, and y is
    // 842 - 297 = 545. The text is compared exactly, so a change in number format or spacing fails
    // as well.
    EXPECT_EQ(pages[0].content, "q 595 0 0 297 0 545 cm /Im0 Do Q\n");
}

TEST_F(LayoutTest, SeveralPicturesOnAPage) {
    // The run below passes no --gap, so this is the tool's default of 5 mm, about 14.17 points.
    // Cells are then about 290.41 x 413.91.
    const double gap = 5 * kMm;
    const double cellW = (595 - gap) / 2, cellH = (842 - gap) / 2;
    // 2 x 2 in list order, left to right then top to bottom; the last page
    // holds what is left.
    ToolResult r =
        Run({"-o", Path("four.pdf"), "--per-page", "4", Path("wide.jpg"), Path("tall.jpg"),
             Path("wide200.jpg"), Path("tall200.jpg"), Path("wide.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto pages = ReadPages(Path("four.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].images.size(), 4u);
    EXPECT_EQ(pages[1].images.size(), 1u);
    Drawn drawn = ReadDrawn(pages[0].content);
    ASSERT_EQ(drawn.images.size(), 4u);
    const double wideH = cellW / 2; // 300 x 150 pt scaled to the cell's width
    EXPECT_TRUE(Near(drawn.images[0], {0, 842 - wideH, cellW, wideH}, 0.01));
    // A tall picture is limited by the cell's height: 413.91 high and 206.96 wide, which leaves
    // the rest of the cell's width empty on its right.
    const double tallW = cellH / 2;
    EXPECT_TRUE(Near(drawn.images[1], {cellW + gap, cellH + gap, tallW, cellH}, 0.01));
    // wide200.jpg fills the cell just like wide.jpg, since fitting goes by shape and not by
    // resolution. Its top touches the lower row's upper edge, at cellH.
    EXPECT_TRUE(Near(drawn.images[2], {0, cellH - wideH, cellW, wideH}, 0.01));
    EXPECT_TRUE(Near(drawn.images[3], {cellW + gap, 0, tallW, cellH}, 0.01));

    // Auto orientation takes the page that shows the pictures largest: two
    // tall pictures side by side on a landscape page.
    r = Run({"-o", Path("two.pdf"), "--per-page", "2", "--orientation", "auto", "--gap", "0",
             Path("tall.jpg"), Path("tall.jpg"), Path("wide.jpg"), Path("wide.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    pages = ReadPages(Path("two.pdf"));
    ASSERT_EQ(pages.size(), 2u);
    // Orientation is chosen page by page: within one document the tall pair gets a landscape page
    // and the wide pair a portrait one.
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 842, 595}));
    EXPECT_EQ(pages[1].mediaBox, (std::vector<double>{0, 0, 595, 842}));
    drawn = ReadDrawn(pages[0].content);
    ASSERT_EQ(drawn.images.size(), 2u);
    // The second cell starts at 842 / 2 = 421. The page height of 595 limits the picture, so its
    // width is 297.5.
    EXPECT_TRUE(Near(drawn.images[1], {421, 0, 297.5, 595}, 0.01));

    // A TIFF's frames fill cells like pictures.
    ASSERT_TRUE(WriteGrayTiffPages(Path("scan.tif"), {30, 40, 50}));
    r = Run({"-o", Path("frames.pdf"), "--per-page", "4", Path("scan.tif"), Path("wide.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    pages = ReadPages(Path("frames.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    // Three frames and one picture fill the four cells exactly, so a frame that was dropped or
    // given its own page would show here.
    EXPECT_EQ(pages[0].images.size(), 4u);

    // An explicit grid, columns by rows.
    r = Run({"-o", Path("grid.pdf"), "--grid", "3x1", "--gap", "10pt", Path("tall.jpg"),
             Path("tall.jpg"), Path("tall.jpg")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    drawn = ReadDrawn(ReadPages(Path("grid.pdf"))[0].content);
    ASSERT_EQ(drawn.images.size(), 3u);
    // Two gaps of 10 leave 575 points for three columns, 191.67 each. A 1:2 picture is then 383.33
    // high, and the third starts at 2 x 201.67 = 403.33.
    EXPECT_TRUE(
        Near(drawn.images[2], {2 * (575 / 3.0 + 10), 842 - 575 / 1.5, 575 / 3.0, 575 / 1.5}, 0.01));
}

// Layout is the placement only: a JPEG still goes in byte for byte.
TEST_F(LayoutTest, PassthroughBytesKeptUnderALayout) {
    QFile jpeg(Path("wide200.jpg"));
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    // Read back from disk so that the comparison covers the whole file, including the density
    // bytes WriteJpeg set after encoding.
    const QByteArray bytes = jpeg.readAll();
    for (const QStringList& layout :
         {QStringList{"--per-page", "2", "--orientation", "auto", "--margin", "10", "--align",
                      "center", "--fit", "fill"},
          QStringList{"--page-size", "picture", "--margin", "5", "--pdfa"}}) {
        const QString out = Path("pass.pdf");
        const ToolResult r = Run(QStringList{"--if-exists", "overwrite", "-o", out} + layout +
                                 QStringList{Path("wide200.jpg"), Path("wide200.jpg")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QString report;
        EXPECT_TRUE(QpdfCheckClean(out, &report)) << report.toStdString();
        const auto pages = ReadPages(out, false);
        // Without this, a document with no pages would pass, because the loops below would check
        // nothing.
        ASSERT_FALSE(pages.empty());
        for (const PageInfo& page : pages)
            for (const ImageInfo& image : page.images) {
                // JPEG data must be the stream's only filter. Only then can the undecoded stream
                // equal the file byte for byte.
                EXPECT_EQ(image.filter, "/DCTDecode");
                EXPECT_EQ(RawStream(out, image.object), bytes);
            }
    }
}

TEST_F(LayoutTest, BadLayoutOptionsAreUsageErrors) {
    // `named` is the option the error message must mention. A top and bottom margin of 5in each
    // take 720 points, which fits a height of 842 but not the 595 of a landscape page that "auto"
    // could pick. Sixteen cells need at least four in one direction, and three gaps of 100 mm
    // exceed A4's longer side of 297.
    const struct {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"-o", Path("x.pdf"), "--margin", "-5"}, "--margin"},
        {{"-o", Path("x.pdf"), "--margin", "1,2,3"}, "--margin"},
        {{"-o", Path("x.pdf"), "--margin", "ten"}, "--margin"},
        {{"-o", Path("x.pdf"), "--margin", "105"}, "--margin"}, // A4 is 210 mm wide
        {{"-o", Path("x.pdf"), "--margin", "5in,0,5in,0", "--orientation", "auto"}, "--margin"},
        {{"-o", Path("x.pdf"), "--orientation", "sideways"}, "--orientation"},
        {{"-o", Path("x.pdf"), "--fit", "stretch"}, "--fit"},
        {{"-o", Path("x.pdf"), "--align", "right"}, "--align"},
        {{"-o", Path("x.pdf"), "--per-page", "5"}, "--per-page"},
        {{"-o", Path("x.pdf"), "--grid", "2by2"}, "--grid"},
        {{"-o", Path("x.pdf"), "--gap", "-1"}, "--gap"},
        {{"-o", Path("x.pdf"), "--per-page", "16", "--gap", "100"}, "--gap"},
        {{"-o", Path("x.pdf"), "--per-page", "2", "--grid", "2x1"}, "--per-page"},
        // One PDF per picture holds one picture.
        {{"-d", Path("out"), "--per-page", "2"}, "--per-page"},
        {{"--same-folder", "--grid", "2x2"}, "--grid"},
    };
    for (const auto& c : cases) {
        const ToolResult r = Run(c.args + QStringList{Path("wide.jpg")});
        // Status 2 marks a command line that was refused, as opposed to 1 for a run in which some
        // picture failed.
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path("x.pdf")));
    // Has to come before the last run of this test, which creates this folder.
    EXPECT_FALSE(QFile::exists(Path("out")));
    EXPECT_FALSE(QFile::exists(Path("wide.pdf")));
    // One per page is one picture per document, and allowed.
    EXPECT_EQ(Run({"-d", Path("out"), "--per-page", "1", Path("wide.jpg")}).exitCode, 0);
}

// The same placement as img2pdf for the options both have, to half a point.
TEST_F(LayoutTest, SamePlacementAsImg2pdf) {
    const QString img2pdf = QStandardPaths::findExecutable("img2pdf");
    // img2pdf is optional: without it on the search path the test counts as skipped, not failed.
    if (img2pdf.isEmpty())
        GTEST_SKIP() << "img2pdf is not installed";
    // img2pdf is given no alignment and centres by itself, so each of our rows asks for center.
    // The page is spelled out in points to give both tools the same 595 x 842.
    const struct {
        QStringList ours, theirs;
    } cases[] = {
        {{"--align", "center", "--fit", "fit", "--orientation", "portrait"},
         {"--pagesize", "595ptx842pt", "--fit", "into"}},
        {{"--align", "center", "--fit", "shrink", "--margin", "20"},
         {"--pagesize", "595ptx842pt", "--fit", "shrink", "--border", "20mm"}},
        {{"--align", "center", "--fit", "fill", "--margin", "10"},
         {"--pagesize", "595ptx842pt", "--fit", "fill", "--border", "10mm"}},
        {{"--align", "center", "--orientation", "auto", "--margin", "1in"},
         {"--pagesize", "595ptx842pt", "--auto-orient", "--border", "1in"}},
        {{"--align", "center", "--orientation", "auto", "--fit", "shrink"},
         {"--pagesize", "595ptx842pt", "--auto-orient", "--fit", "shrink"}},
    };
    for (const char* picture : {"wide.jpg", "tall.jpg", "wide200.jpg", "tall200.jpg"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(picture + (" " + c.ours.join(' ')).toStdString());
            const ToolResult ours =
                Run(QStringList{"--if-exists", "overwrite", "-o", Path("ours.pdf")} + c.ours +
                    QStringList{Path(picture)});
            ASSERT_EQ(ours.exitCode, 0) << ours.err.toStdString();
            const ToolResult theirs = RunTool(img2pdf, QStringList{"-o", Path("theirs.pdf")} +
                                                           c.theirs + QStringList{Path(picture)});
            ASSERT_EQ(theirs.exitCode, 0) << theirs.err.toStdString();
            const auto a = ReadPages(Path("ours.pdf"));
            const auto b = ReadPages(Path("theirs.pdf"));
            ASSERT_EQ(a.size(), 1u);
            ASSERT_EQ(b.size(), 1u);
            for (int i = 0; i < 4; ++i)
                EXPECT_NEAR(a[0].mediaBox[i], b[0].mediaBox[i], 0.5);
            // Only the pictures' boxes are compared. The clips are left out, so the fill row says
            // nothing about how either tool cuts off what overhangs.
            const Drawn da = ReadDrawn(a[0].content), db = ReadDrawn(b[0].content);
            ASSERT_EQ(da.images.size(), 1u);
            ASSERT_EQ(db.images.size(), 1u);
            EXPECT_TRUE(Near(da.images[0], db.images[0], 0.5));
        }
    }
}

} // namespace
