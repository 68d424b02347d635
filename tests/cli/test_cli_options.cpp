// Options of lumora2pdf.

#include "cli/CliOptions.h"
#include "cli/OutputNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using cli::CliOptions;
using imaging::PdfCompression;

namespace {

CliOptions Parse(const QStringList& args) {
    CliOptions o;
    QString error;
    EXPECT_TRUE(cli::ParseCliOptions(args, &o, &error)) << error.toStdString();
    return o;
}

TEST(CliOptions, ValuesAndDefaults) {
    CliOptions o = Parse({"-o", "x.pdf", "a.png"});
    EXPECT_EQ(o.outputFile, "x.pdf");
    EXPECT_EQ(o.pageSizeIndex, 4);
    EXPECT_EQ(o.compression, PdfCompression::Dct);
    EXPECT_EQ(o.pictures, QStringList{"a.png"});

    o = Parse({"-d", "out", "--page-size", "Letter", "--compression", "lzw", "--title=T (1)",
               "--author", "A", "a.jpg", "--", "-dash.png"});
    EXPECT_EQ(o.outputFolder, "out");
    EXPECT_EQ(o.pageSizeIndex, 8);
    EXPECT_EQ(o.compression, PdfCompression::Lzw);
    EXPECT_EQ(o.title, "T (1)");
    EXPECT_EQ(o.author, "A");
    EXPECT_EQ(o.pictures, (QStringList{"a.jpg", "-dash.png"}));
    const imaging::PdfPageParams p = cli::PageParamsFor(o);
    EXPECT_EQ(p.pageW, 612);
    EXPECT_EQ(p.pageH, 792);
    EXPECT_EQ(p.title, "T (1)");

    EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(CliOptions, PageSizesByIndexOrName) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0},       {"12", 12},      {"a0", 0},
        {"A6", 6},      {"b5", 7},       {"legal", 9},
        {"ledger", 10}, {"tabloid", 11}, {"tabloid-large", 12},
        {"13", -1},     {"-1", -1},      {"a9", -1},
        {"", -1},
    };
    for (const auto& [text, index] : cases)
        EXPECT_EQ(cli::PageSizeIndexFromText(text), index) << text;
}

TEST(CliOptions, UsageErrors) {
    const QStringList cases[] = {
        {},
        {"a.png"},                                 // no output
        {"-o", "x.pdf", "-d", "dir", "a.png"},     // both outputs
        {"-o", "x.pdf"},                           // no pictures
        {"-o", "x.pdf", "--page-size", "13", "a"}, // size out of range
        {"-o", "x.pdf", "--compression", "zip", "a"},
        {"-o", "x.pdf", "--colour", "a"}, // unknown option
        {"-o", "x.pdf", "--help=1", "a"},
        {"a.png", "-o"}, // value missing
    };
    for (const QStringList& args : cases) {
        CliOptions o;
        QString error;
        EXPECT_FALSE(cli::ParseCliOptions(args, &o, &error)) << args.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(CliOutputNames, BaseNameAndFrameNames) {
    EXPECT_EQ(cli::OutputBaseName("/p/holiday.v2/scan.final.tif"), "scan.final");
    EXPECT_EQ(cli::OutputBaseName("/p/noext"), "noext");

    QTemporaryDir dir;
    const QString dest = dir.filePath("scan.pdf");
    EXPECT_EQ(cli::FrameOutputPath(dest, 0), dest);
    QFile f(dest);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(cli::FrameOutputPath(dest, 0), dir.path() + "/scan(0).pdf");
    EXPECT_EQ(cli::FrameOutputPath(dest, 2), dir.path() + "/scan(2).pdf");
}

} // namespace
