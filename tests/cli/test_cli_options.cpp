// Options of lumora2pdf.

#include "cli/CliOptions.h"

#include <QDir>

#include <gtest/gtest.h>

using cli::CliOptions;

namespace {

// Checks how lumora2pdf's argument list becomes a CliOptions and how FormatInfoFor turns that into
// the TPdfFormatInfo for the engine. Parse is the way in for argument lists that should be
// accepted: it expects success, prints the parser's error otherwise, and hands the filled options
// back by value. Since it uses EXPECT, a refused list fails the test but the lines after it still
// run. Tests of refused lists call ParseCliOptions themselves and look at both its result and its
// error text.
CliOptions Parse(const QStringList& args) {
    CliOptions o;
    QString error;
    EXPECT_TRUE(cli::ParseCliOptions(args, &o, &error)) << error.toStdString();
    return o;
}

TEST(CliOptions, ValuesAndDefaults) {
    CliOptions o = Parse({"-o", "x.pdf", "a.png"});
    EXPECT_EQ(o.outputFile, "x.pdf");
    // No --page-size was given, so this is the default. Names run from a0 = 0 to A6 = 6, which
    // makes 4 the A4 page that FormatInfoFor gives as 595 x 842.
    EXPECT_EQ(o.pageSizeIndex, 4);
    EXPECT_EQ(o.compression, PdfCompression::Dct);
    EXPECT_EQ(o.pictures, QStringList{"a.png"});
    EXPECT_TRUE(o.autoOrient);
    EXPECT_FALSE(Parse({"-o", "x.pdf", "--no-auto-orient", "a.png"}).autoOrient);

    // Mixes the accepted spellings: a value as the next argument, a value joined with "=" (spaces
    // and brackets stay part of it), and "--", after which "-dash.png" is a picture although it
    // starts like an option.
    o = Parse({"-d", "out", "--page-size", "Letter", "--compression", "lzw", "--title=T (1)",
               "--author", "A", "a.jpg", "--", "-dash.png"});
    EXPECT_EQ(o.outputFolder, "out");
    EXPECT_EQ(o.pageSizeIndex, 8);
    EXPECT_EQ(o.compression, PdfCompression::Lzw);
    EXPECT_EQ(o.properties.title, "T (1)");
    EXPECT_EQ(o.properties.author, "A");
    EXPECT_EQ(o.pictures, (QStringList{"a.jpg", "-dash.png"}));
    EXPECT_EQ(Parse({"-o", "x.pdf", "--compression", "NONE", "a"}).compression,
              PdfCompression::None);
    EXPECT_EQ(Parse({"-o", "x.pdf", "--compression", "flate", "a"}).compression,
              PdfCompression::Flate);
    EXPECT_FALSE(Parse({"-o", "x.pdf", "a"}).pdfa);
    const CliOptions archival = Parse({"-o", "x.pdf", "--pdfa", "a"});
    EXPECT_TRUE(archival.pdfa);
    // Found without "cli::" through argument-dependent lookup, because archival is a type of that
    // namespace.
    EXPECT_TRUE(FormatInfoFor(archival).PdfA);

    // Help is accepted with no output and no pictures, while an empty list without it is a usage
    // error.
    EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(CliOptions, FormatInfoCarriesPageCompressionAndProperties) {
    QStringList args = {"-o", "x.pdf", "--page-size", "letter", "--compression", "lzw"};
    // Each property gets its own letter, so two fields swapped on the way to the engine show up in
    // the list comparison.
    const std::pair<const char*, const char*> properties[] = {
        {"--title", "T"},   {"--subject", "S"},  {"--author", "A"},
        {"--creator", "C"}, {"--producer", "P"}, {"--keywords", "K"}};
    for (const auto& [option, value] : properties)
        args << option << value;
    args << "a.png";
    const TPdfFormatInfo f = cli::FormatInfoFor(Parse(args));
    // Sizes are in points, 72 to the inch: Letter is 8.5 x 11 inches, so 612 x 792.
    EXPECT_EQ(f.PageW, 612);
    EXPECT_EQ(f.pageH, 792);
    EXPECT_EQ(f.Compression, PdfCompression::Lzw);
    EXPECT_EQ(QStringList({f.Properties.title, f.Properties.subject, f.Properties.author,
                           f.Properties.creator, f.Properties.producer, f.Properties.keywords}),
              QStringList({"T", "S", "A", "C", "P", "K"}));

    const TPdfFormatInfo defaults = cli::FormatInfoFor(Parse({"-o", "x.pdf", "a.png"}));
    // 210 mm is 595.28 points and 297 mm is 841.89, rounded to whole points.
    EXPECT_EQ(defaults.PageW, 595); // A4
    EXPECT_EQ(defaults.pageH, 842);
    EXPECT_EQ(defaults.Compression, PdfCompression::Dct);
}

TEST(CliOptions, PageSizesByIndexOrName) {
    // Numbers and names lead to the same index, and case does not matter. 13 is the last valid
    // index; -1 means "no such size", so the text "-1" is refused like "14" and "a9".
    const std::pair<const char*, int> cases[] = {
        {"0", 0},       {"12", 12},      {"a0", 0},
        {"A6", 6},      {"b5", 7},       {"legal", 9},
        {"ledger", 10}, {"tabloid", 11}, {"tabloid-large", 12},
        {"13", 13},     {"picture", 13}, {"Picture", 13},
        {"14", -1},     {"-1", -1},      {"a9", -1},
        {"", -1},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(cli::PageSizeIndexFromText(text), index) << text;
}

// Lengths are millimetres unless they say in or pt; the layout reaches the
// settings handed to the engine.
TEST(CliOptions, LayoutOptions) {
    // Points in one millimetre, about 2.835, so a margin of 10 comes out as about 28.35 points.
    const double mm = 72 / 25.4;
    // One length sets all four margins; four lengths keep their order and each has its own unit.
    // "1,2pt,3in,4mm" gives about 2.83, 2, 216 and 11.34 points. Blanks around a length are
    // ignored.
    const struct {
        QStringList args;
        std::array<double, 4> margins;
    } cases[] = {
        {{"--margin", "10"}, {10 * mm, 10 * mm, 10 * mm, 10 * mm}},
        {{"--margin", "0.5in"}, {36, 36, 36, 36}},
        {{"--margin=1,2pt,3in,4mm"}, {1 * mm, 2, 216, 4 * mm}},
        {{"--margin", " 12pt "}, {12, 12, 12, 12}},
        {{"--margin", "0"}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TPdfFormatInfo f =
            cli::FormatInfoFor(Parse(QStringList{"-o", "x.pdf"} + c.args + QStringList{"a.png"}));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(f.Layout.margins[i], c.margins[i], 1e-9) << c.args.join(' ').toStdString();
    }
    const TPdfFormatInfo f = cli::FormatInfoFor(
        Parse({"-o", "x.pdf", "--orientation", "auto", "--align", "center", "--fit", "fill",
               "--per-page", "6", "--gap", "2mm", "--page-size", "picture", "a.png"}));
    EXPECT_EQ(f.Layout.orientation, TPageOrientation::Auto);
    EXPECT_EQ(f.Layout.align, TPageAlign::Center);
    EXPECT_EQ(f.Layout.fit, TPageFit::Fill);
    EXPECT_EQ(f.Layout.Cells(), 6);
    EXPECT_NEAR(f.Layout.gap, 2 * mm, 1e-9);
    // "picture" is a page size on the command line but arrives in the layout as a flag.
    EXPECT_TRUE(f.Layout.pictureSize);
    const TPdfFormatInfo grid =
        cli::FormatInfoFor(Parse({"-o", "x.pdf", "--grid", "3X2", "a.png"}));
    EXPECT_EQ(grid.Layout.Cells(), 6);
    // Columns come first in --grid. The cell count alone could not tell 3 x 2 from 2 x 3, as both
    // give 6.
    EXPECT_EQ(grid.Layout.cols, 3);
    EXPECT_TRUE(cli::FormatInfoFor(Parse({"-o", "x.pdf", "a.png"})).Layout.IsDefault());
}

TEST(CliOptions, ANameWithASlashIsRefusedWithTheRule) {
    CliOptions o;
    QString error;
    EXPECT_FALSE(cli::ParseCliOptions({"-d", "out", "--name", "../x", "a"}, &o, &error));
    EXPECT_TRUE(error.endsWith("File name can't contain /")) << error.toStdString();
    // Dots elsewhere are plain characters of a name.
    EXPECT_EQ(Parse({"-d", "out", "--name", "..x", "a"}).name, "..x");
    // Only a slash or the bare name ".." is refused in these tests; two dots inside a longer name
    // pass.
    EXPECT_EQ(Parse({"-d", "out", "--name", "a..b", "a"}).name, "a..b");
}

TEST(CliOptions, UsageErrors) {
    const QStringList cases[] = {
        {},
        {"a.png"},                                 // no output
        {"-o", "x.pdf", "-d", "dir", "a.png"},     // both outputs
        {"-o", "x.pdf"},                           // no pictures
        {"-o", "x.pdf", "--page-size", "14", "a"}, // size out of range
        {"-o", "x.pdf", "--compression", "zip", "a"},
        {"-o", "x.pdf", "--colour", "a"}, // unknown option
        {"-o", "x.pdf", "--help=1", "a"},
        {"a.png", "-o"},                      // value missing
        {"-d", "out", "--name", "../x", "a"}, // a name is no path
        {"-d", "out", "--name", "sub/x", "a"},
        {"-d", "out", "--name", "..", "a"},
    };
    for (const QStringList& args : cases) {
        // Made anew for each case, so an error left by an earlier list cannot satisfy the check
        // that this one was explained.
        CliOptions o;
        QString error;
        EXPECT_FALSE(cli::ParseCliOptions(args, &o, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
