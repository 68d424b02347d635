// lumora2pdf on the inputs that are easiest to lose: camera RAW, a picture
// without an extension, things that are no regular file, a folder that cannot
// be read, names up to the file system's limits and names holding a newline.
// Every picture ends in a PDF or is named with its reason.

#include "support/decode_dng.h"
#include "support/decode_fixtures.h"
#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace testpdf;

namespace {

class BatchInputs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    QString Jpeg(const QString& name, int width = 40) {
        const QString path = Path(name);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        const auto bytes = EncodeTestJpeg(MakePicture(imaging::PixelFormat::RGB8, width, 30,
                                                      [](int, int) {
                                                          return Rgba{90, 120, 90, 255};
                                                      }),
                                          false);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // `asOtherUser`: when the tests run as root, the command runs as "nobody",
    // for whom permissions count.
    ToolResult Run(const QStringList& args, bool asOtherUser = false) {
        const QString tool = QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf";
        if (asOtherUser && ::geteuid() == 0)
            return RunTool(
                "setpriv",
                QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--", tool} + args);
        return RunTool(tool, args);
    }

    std::vector<int> Widths(const QString& pdf) {
        std::vector<int> widths;
        for (const PageInfo& page : ReadPages(pdf, false))
            widths.push_back(page.images.empty() ? 0 : page.images[0].width);
        return widths;
    }

    // The bytes of a gray TIFF of one page per width (WriteGrayTiffPages).
    QByteArray Tiff(const std::vector<int>& widths) {
        const QString path = Path("pages.tmp");
        EXPECT_TRUE(WriteGrayTiffPages(path, widths));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.remove();
        return bytes;
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return Path(name);
    }

    static QStringList Files(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
};

TEST_F(BatchInputs, ACameraRawFileIsConvertedAndFoundByFolderScans) {
    const QString dng = decodetest::WriteDng("camera.dng", 64, 48);
    ASSERT_FALSE(dng.isEmpty());
    ToolResult r = Run({"-o", Path("raw.pdf"), dng});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Widths(Path("raw.pdf")).size(), 1u);
    EXPECT_TRUE(QpdfCheckClean(Path("raw.pdf")));

    ASSERT_TRUE(QDir().mkpath(Path("pics")));
    ASSERT_TRUE(QFile::copy(dng, Path("pics/camera.dng")));
    r = Run({"-d", Path("out"), Path("pics")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Files(Path("out")), QStringList{"camera.pdf"});
}

// A file's own name is its whole name when it has no extension, and a dot in
// a folder name does not count.
TEST_F(BatchInputs, AJpegWithoutAnExtensionIsConvertedUnderItsWholeName) {
    Jpeg("scan", 40);
    Jpeg("my.dir/photo", 50);
    ToolResult r = Run({"-d", Path("out"), Path("scan"), Path("my.dir/photo")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Files(Path("out")), (QStringList{"photo.pdf", "scan.pdf"}));
    EXPECT_EQ(Widths(Path("out/scan.pdf")), std::vector<int>{40});
    EXPECT_EQ(Widths(Path("out/photo.pdf")), std::vector<int>{50});

    r = Run({"-o", Path("one.pdf"), Path("scan")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Widths(Path("one.pdf")), std::vector<int>{40});
}

TEST_F(BatchInputs, WhatIsNoRegularFileIsNamedAsSuch) {
    const QString a = Jpeg("a.jpg");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(Path("nowhere.jpg"), Path("dangling.jpg")));
    const ToolResult r = Run({"-o", Path("o.pdf"), Path("pipe.jpg"), "/dev/null", a,
                              Path("dangling.jpg"), Path("gone.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    const QString err = QString::fromLocal8Bit(r.err);
    EXPECT_TRUE(err.contains(Path("pipe.jpg") + ": not a regular file; skipped"))
        << r.err.toStdString();
    EXPECT_TRUE(err.contains("/dev/null: not a regular file; skipped")) << r.err.toStdString();
    EXPECT_TRUE(err.contains(Path("dangling.jpg") + ": a link to nothing; skipped"))
        << r.err.toStdString();
    EXPECT_TRUE(err.contains(Path("gone.jpg") + ": no such file; skipped")) << r.err.toStdString();
    EXPECT_EQ(Widths(Path("o.pdf")), std::vector<int>{40});
}

TEST_F(BatchInputs, AFolderThatCannotBeReadIsNamed) {
    Jpeg("pics/a.jpg", 40);
    Jpeg("pics/locked/b.jpg", 50);
    for (const QString& folder : {dir.path(), Path("pics")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("pics/locked")).constData(), 0300), 0);
    const ToolResult r = Run({"-o", Path("o.pdf"), "-r", Path("pics")}, true);
    ::chmod(QFile::encodeName(Path("pics/locked")).constData(), 0700);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(
        Path("pics/locked") + ": the folder cannot be read (Permission denied)"))
        << r.err.toStdString();
    EXPECT_EQ(Widths(Path("o.pdf")), std::vector<int>{40});
}

// 255 bytes a name and 4095 a path, the limits of the file system: what fits
// is written whole, what does not is refused with a message saying so.
TEST_F(BatchInputs, NamesUpToTheFileSystemLimitsAreWrittenWhole) {
    // 242 bytes with ".pdf": longer than the old cut, and room for the
    // temporary name used while the file is written.
    const QString longName(238, QLatin1Char('n'));
    const QString src = Jpeg(longName + ".jpg");
    ToolResult r = Run({"-d", Path("out"), src});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(Files(Path("out")), QStringList{longName + ".pdf"});

    // With a counter and a text prefix the name would need 259 bytes.
    r = Run({"-d", Path("out2"), "--name", QString(251, QLatin1Char('t')), src});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(
        "is too long: a file name may have at most 255 bytes, this one has 259."))
        << r.err.toStdString();
    EXPECT_TRUE(Files(Path("out2")).isEmpty());

    // A folder path of about 4000 bytes.
    QString deep = dir.path();
    while (deep.size() < 3800)
        deep += QLatin1Char('/') + QString(250, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString a = Jpeg("a.jpg");
    r = Run({"-o", deep + "/doc.pdf", a});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(deep + "/doc.pdf"));

    const QString tooDeep = deep + "/" + QString(300, QLatin1Char('x')) + ".pdf";
    r = Run({"-o", tooDeep, a});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains("a file name may have at most 255 bytes"))
        << r.err.left(300).toStdString();
}

// A picture whose size passes the limit is named as too large, with its
// size, not as damaged.
TEST_F(BatchInputs, APictureOverTheSizeLimitIsReportedAsTooLarge) {
    // A TIFF of 30000 x 20000 gray pixels, 600 million, in a file of a few
    // bytes: its header alone.
    const auto le = [](uint32_t v, int bytes) {
        QByteArray b(bytes, 0);
        for (int i = 0; i < bytes; ++i)
            b[i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        return le(tag, 2) + le(type, 2) + le(1, 4) + le(value, 4);
    };
    const uint32_t dataAt = 8 + 2 + 8 * 12 + 4;
    const QByteArray tiff = QByteArray("II*\0", 4) + le(8, 4) + le(8, 2) + entry(256, 4, 30000) +
                            entry(257, 4, 20000) + entry(258, 3, 8) + entry(259, 3, 1) +
                            entry(262, 3, 1) + entry(273, 4, dataAt) + entry(278, 4, 20000) +
                            entry(279, 4, 1) + le(0, 4) + QByteArray(1, 0);
    QFile file(Path("huge.tif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tiff);
    file.close();
    const QString a = Jpeg("a.jpg");
    const ToolResult r = Run({"-o", Path("o.pdf"), Path("huge.tif"), a});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(
        Path("huge.tif") + ": frame 1 of 1: too large: 30000 x 20000 pixels, more than the 400 "
                           "million a picture may have"))
        << r.err.toStdString();
    EXPECT_EQ(Widths(Path("o.pdf")), std::vector<int>{40});

    // JPEG 2000 is decoded in a child process: its refusal is named the same.
    const std::vector<uint8_t> j2k = decodetest::Jpeg2000ClaimingSize(30000, 20000);
    Write("huge.j2k", QByteArray(reinterpret_cast<const char*>(j2k.data()), qsizetype(j2k.size())));
    const ToolResult child = Run({"-o", Path("o2.pdf"), Path("huge.j2k"), a});
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(QString::fromLocal8Bit(child.err).contains(
        Path("huge.j2k") + ": too large: 30000 x 20000 pixels, more than the 400 million a "
                           "picture may have"))
        << child.err.toStdString();
    EXPECT_EQ(Widths(Path("o2.pdf")), std::vector<int>{40});
}

TEST_F(BatchInputs, AWrittenNameHoldingANewlineIsOneQuotedLine) {
    const QString odd = Jpeg("two\nlines.jpg");
    const QString a = Jpeg("a.jpg");
    const ToolResult r = Run({"-d", Path("out"), odd, a});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("out/two\nlines.pdf")));
    const QStringList lines =
        QString::fromLocal8Bit(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{"$'" + Path("out") + "/two\\nlines.pdf'", Path("out/a.pdf")}));
}

} // namespace

// A file cut short inside its 7th frame: the 6 frames before the cut are
// converted and the loss of the rest is named, with exit status 1.
TEST_F(BatchInputs, AnAnimationOrMultipageFileCutShortNamesTheFramesItLost) {
    const auto gif = [](int frames) {
        const std::vector<uint8_t> bytes = decodetest::MakeGif(
            std::vector<decodetest::GifFrame>(size_t(frames), {0, 0, 4, 4, 1, 2}));
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    std::vector<int> widths;
    for (int k = 0; k < 12; ++k)
        widths.push_back(40 + k);
    // The first six frames of the whole file are the six-frame file, less its
    // end (the GIF trailer; the TIFF's last link is rewritten in the whole one).
    const QByteArray wholeGif = gif(12), wholeTiff = Tiff(widths);
    const qsizetype gifCut = gif(6).size() - 1 + 12;
    const qsizetype tiffCut = Tiff({40, 41, 42, 43, 44, 45}).size() + 12;
    const QString cutGif = Write("cutgif.gif", wholeGif.left(gifCut));
    const QString cutTiff = Write("cuttif.tif", wholeTiff.left(tiffCut));
    const QString lost = ": the file is damaged or cut short after frame 6; the frames after it "
                         "could not be read";

    for (const QString& cut : {cutGif, cutTiff}) {
        SCOPED_TRACE(cut.toStdString());
        ToolResult r = Run({"-o", Path("one.pdf"), "--if-exists", "overwrite", cut});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(cut + lost)) << r.err.toStdString();
        EXPECT_EQ(Widths(Path("one.pdf")).size(), 6u);

        r = Run({"-d", Path("separate"), "--if-exists", "overwrite", cut});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains(cut + lost)) << r.err.toStdString();
    }
    EXPECT_EQ(Files(Path("separate")).size(), 12u); // six from each
    EXPECT_EQ(Widths(Path("separate/cuttif(5).pdf")), std::vector<int>{45});

    // The whole files convert without a word.
    for (const QString& whole : {Write("whole.gif", wholeGif), Write("whole.tif", wholeTiff)}) {
        const ToolResult r = Run({"-o", Path("whole.pdf"), "--if-exists", "overwrite", whole});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("could not be read")) << r.err.toStdString();
        EXPECT_EQ(Widths(Path("whole.pdf")).size(), 12u);
    }
}

// Names are bytes here: a picture whose name (or folder's name) is not valid
// UTF-8 is found, converted, and its PDF written under the same bytes; the
// line naming the written file reads back in a shell as those bytes. The
// names go through bash, which passes bytes as they are and reads $'...'.
TEST_F(BatchInputs, NamesThatAreNotUtf8KeepTheirBytes) {
    Jpeg("pics/ok.jpg");
    const QString tool = QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf";
    auto sh = [&](const QString& script) {
        return RunTool("bash", {"-c",
                                "cd \"$1\" && e=$(printf '\\351') && f=$(printf '\\376') && "
                                "g=$(printf '\\377') && " +
                                    script,
                                tool, dir.path()});
    };
    ToolResult r = sh("mkdir \"pics/sub$g\" && cp pics/ok.jpg \"pics/caf$e.jpg\" && "
                      "cp pics/ok.jpg \"pics/sub$g/x$f.jpg\"");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Found by a folder scan, in a sub-folder of such a name too.
    r = Run({"-r", "-d", Path("out"), Path("pics")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("3/3 image(s) are converted. ") && r.err.endsWith(" written\n") &&
                r.err.count('\n') == 1)
        << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("$'" + Path("out").toUtf8() + "/caf\\xe9.pdf'\n"))
        << r.out.toStdString();
    r = sh("test -f \"out/caf$e.pdf\" && test -f \"out/x$f.pdf\" && test -f out/ok.pdf && "
           "pdfinfo \"out/caf$e.pdf\" >/dev/null && test \"$(ls out | wc -l)\" = 3");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    // Given by name, into a document of such a name, and beside it; the
    // printed line, read by the shell, is the file.
    r = sh("\"$0\" -o \"one$g.pdf\" --title \"T$e\" \"pics/caf$e.jpg\" >/dev/null && "
           "test -f \"one$g.pdf\" && qpdf --json=2 --json-key=qpdf \"one$g.pdf\" | grep -q "
           "'\"/Title\": \"u:T\xef\xbf\xbd\"' && "
           "line=$(\"$0\" --same-folder \"pics/caf$e.jpg\") && eval \"set -- $line\" && "
           "test \"$1\" = \"$PWD/pics/caf$e.pdf\" && test -f \"$1\"");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();

    // A missing one is named with its bytes shown.
    r = sh("exec \"$0\" -d out \"gone$e.jpg\"");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("/gone\\xe9.jpg: no such file; skipped")) << r.err.toStdString();
}
