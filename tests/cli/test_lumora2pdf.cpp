// lumora2pdf end to end on pictures made here; its files are read back with
// qpdf and poppler.

#include "support/pdf_reader.h"
#include "support/pdf_test_pictures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testpdf;

namespace {

class Lumora2PdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Two JPEGs, a PNG with transparency and a two-frame TIFF, each of its
        // own width so pages can be told apart.
        WriteJpeg("first.jpg", 40);
        WriteJpeg("second.jpg", 50);
        QImage png(60, 20, QImage::Format_ARGB32);
        png.fill(qRgba(0, 0, 0, 0));
        ASSERT_TRUE(png.save(Path("clear.png")));
        WriteTiff("scan.tif", {70, 80});
        QFile bad(Path("broken.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("this is not a picture");
    }

    void TearDown() override {
        QDir root(dir.path());
        for (const QString& sub : {QString("."), QString("out"), QString("out2")})
            for (const QString& name : QDir(root.filePath(sub)).entryList({"*.pdf"}, QDir::Files)) {
                QString report;
                EXPECT_TRUE(QpdfCheckClean(root.filePath(sub + "/" + name), &report))
                    << name.toStdString() << report.toStdString();
            }
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    static QByteArray ReadFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static bool RunningAsRoot() { return ::geteuid() == 0; }

    void WriteJpeg(const QString& name, int width) {
        const auto bytes = EncodeTestJpeg(MakePicture(imaging::PixelFormat::RGB8, width, 30,
                                                      [](int, int) {
                                                          return Rgba{90, 90, 90, 255};
                                                      }),
                                          false);
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    }

    void WriteTiff(const QString& name, const std::vector<int>& widths) {
        ASSERT_TRUE(WriteGrayTiffPages(Path(name), widths));
    }

    ToolResult Run(const QStringList& args) {
        return RunTool(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    }

    std::vector<int> PageImageWidths(const QString& pdf) {
        std::vector<int> widths;
        for (const PageInfo& page : ReadPages(pdf))
            widths.push_back(page.images.empty() ? 0 : page.images[0].width);
        return widths;
    }

    QTemporaryDir dir;
};

TEST_F(Lumora2PdfTest, OneDocumentHoldsEveryPictureAndFrameInOrder) {
    const ToolResult r =
        Run({"-o", Path("all.pdf"), "--page-size", "letter", "--compression", "lzw", "--title",
             QString::fromUtf8("Ἀθῆναι"), "--author", "Me", Path("second.jpg"), Path("scan.tif"),
             Path("clear.png"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("all.pdf")), (std::vector<int>{50, 70, 80, 60, 40}));
    const auto pages = ReadPages(Path("all.pdf"));
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 612, 792}));
    EXPECT_EQ(pages[0].images[0].filter, "/LZWDecode");
    EXPECT_EQ(PdfInfoField(Path("all.pdf"), "Title"), QString::fromUtf8("Ἀθῆναι"));
    EXPECT_EQ(PdfInfoField(Path("all.pdf"), "Author"), "Me");
    // The transparent PNG is a white page area.
    const QImage page = RenderPage(Path("all.pdf"), 4);
    EXPECT_EQ(page.pixel(100, 100), qRgb(255, 255, 255));
}

TEST_F(Lumora2PdfTest, SeparateDocumentsAreNamedAfterTheirPicturesAndFrames) {
    const ToolResult r =
        Run({"-d", Path("out"), Path("first.jpg"), Path("scan.tif"), Path("clear.png")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList names = QDir(Path("out")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names, (QStringList{"clear.pdf", "first.pdf", "scan(1).pdf", "scan.pdf"}));
    EXPECT_EQ(PageImageWidths(Path("out/scan.pdf")), std::vector<int>{70});
    EXPECT_EQ(PageImageWidths(Path("out/scan(1).pdf")), std::vector<int>{80});
    const auto pages = ReadPages(Path("out/first.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].mediaBox, (std::vector<double>{0, 0, 595, 842}));
    EXPECT_EQ(pages[0].images[0].filter, "/DCTDecode");
}

// A bad or missing picture is named with its reason; the others are still written.
TEST_F(Lumora2PdfTest, BadPicturesAreReportedAndTheOthersWritten) {
    ToolResult r = Run({"-o", Path("some.pdf"), Path("first.jpg"), Path("broken.jpg"),
                        Path("gone.png"), Path("second.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("gone.png")) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("some.pdf")), (std::vector<int>{40, 50}));

    r = Run({"-d", Path("out"), Path("broken.jpg"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"first.pdf"});

    // Two pictures of one name: the second does not replace the first's file;
    // by default it gets the next free name, as in the window.
    ASSERT_TRUE(QDir(dir.path()).mkdir("other"));
    ASSERT_TRUE(QFile::copy(Path("second.jpg"), Path("other/first.jpg")));
    r = Run({"-d", Path("out2"), Path("first.jpg"), Path("other/first.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(PageImageWidths(Path("out2/first.pdf")), std::vector<int>{40});
    EXPECT_EQ(PageImageWidths(Path("out2/first_001.pdf")), std::vector<int>{50});

    // Nothing readable: no document is written, and no success is claimed.
    r = Run({"-o", Path("none.pdf"), Path("broken.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("broken.jpg")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("none.pdf: no picture could be added; the document is not written"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("0/1 image(s) are converted.")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("none.pdf")));

    r = Run({"-o", Path("no/such/folder/x.pdf"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("cannot create")) << r.err.toStdString();
}

// No output ever replaces one of the run's pictures: a picture named like
// the output, a link to a picture, or one picture's PDF name that is another
// picture. Refused before anything is written, whatever --if-exists says.
TEST_F(Lumora2PdfTest, NoPictureIsOverwrittenByAnOutput) {
    ASSERT_TRUE(QFile::copy(Path("first.jpg"), Path("scan.pdf"))); // a JPEG named .pdf
    ASSERT_TRUE(QFile::link(Path("second.jpg"), Path("link.pdf")));
    ASSERT_TRUE(QFile::copy(Path("first.jpg"), Path("photo.jpg")));
    ASSERT_TRUE(QFile::copy(Path("second.jpg"), Path("photo.pdf")));
    const QByteArray scan = ReadFile(Path("scan.pdf"));
    const QByteArray second = ReadFile(Path("second.jpg"));
    const QByteArray photo = ReadFile(Path("photo.pdf"));
    const struct {
        QStringList args;
        QString refused;
    } cases[] = {
        {{"-o", Path("scan.pdf"), Path("first.jpg"), Path("scan.pdf")}, "scan.pdf"},
        {{"-o", Path("link.pdf"), Path("first.jpg"), Path("second.jpg")}, "link.pdf"},
        {{"--same-folder", Path("photo.jpg"), Path("photo.pdf")}, "photo.pdf"},
    };
    for (const auto& c : cases) {
        for (const char* policy : {"overwrite", "rename", "skip"}) {
            const ToolResult r = Run(QStringList{"--if-exists", policy} + c.args);
            EXPECT_EQ(r.exitCode, 2) << policy << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.refused.toUtf8() + ": is one of the pictures to convert"))
                << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
    }
    EXPECT_EQ(ReadFile(Path("scan.pdf")), scan);
    EXPECT_EQ(ReadFile(Path("second.jpg")), second);
    EXPECT_EQ(ReadFile(Path("photo.pdf")), photo);
    EXPECT_TRUE(QDir(dir.path())
                    .entryList({"*_001.pdf", ".lumora-*"}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    for (const char* notPdf : {"scan.pdf", "link.pdf", "photo.pdf"})
        QFile::remove(Path(notPdf)); // pictures, not PDFs
}

// A reader of the list of files that has gone (| head -1) does not end the
// run: every file is written and the exit status says so.
TEST_F(Lumora2PdfTest, AClosedStandardOutputDoesNotEndTheRun) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]); // nobody reads: every write to it fails
    QProcess p;
    p.setChildProcessModifier([fd = fds[1]] { ::dup2(fd, STDOUT_FILENO); });
    p.start(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf",
            {"-d", Path("out"), Path("first.jpg"), Path("second.jpg"), Path("scan.tif")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ::close(fds[1]);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files, QDir::Name),
              (QStringList{"first.pdf", "scan(1).pdf", "scan.pdf", "second.pdf"}));
}

namespace {

// Big pictures that take a while each, so a signal can arrive mid-run.
void WriteSlowPictures(const QString& dir, int count) {
    QImage noise(2400, 1800, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(noise.save(dir + QStringLiteral("/slow%1.png").arg(i), "PNG", 1));
}

QStringList TempFiles(const QString& dir) {
    return QDir(dir).entryList({".lumora-*"}, QDir::Files | QDir::Hidden);
}

qint64 TempSize(const QString& dir) {
    const QStringList temps = TempFiles(dir);
    return temps.isEmpty() ? -1 : QFileInfo(dir + "/" + temps[0]).size();
}

struct Stopped {
    QProcess::ExitStatus status;
    int code;
    QByteArray err;
};

// Starts the command, waits until its document is being written and holds
// more than `minBytes`, sends the signals, and waits for the end.
Stopped StopWhileWriting(const QStringList& args, const QString& outDir,
                         const std::vector<int>& sigs, qint64 minBytes = 0) {
    QProcess p;
    p.start(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", args);
    EXPECT_TRUE(p.waitForStarted());
    for (int i = 0; i < 60000 && TempSize(outDir) < minBytes && p.state() == QProcess::Running; ++i)
        QThread::msleep(2);
    EXPECT_GE(TempSize(outDir), minBytes) << "the document was never being written";
    for (int sig : sigs) {
        ::kill(static_cast<pid_t>(p.processId()), sig);
        QThread::msleep(50);
    }
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus(), p.exitCode(), p.readAllStandardError()};
}

} // namespace

// SIGTERM, SIGHUP and a second Ctrl-C end the run at once; the document being
// written leaves no temporary file, and an old document stays as it was.
TEST_F(Lumora2PdfTest, EndingSignalsLeaveNoTemporaryFile) {
    WriteSlowPictures(dir.path(), 4);
    const QStringList pictures = {Path("slow0.png"), Path("slow1.png"), Path("slow2.png"),
                                  Path("slow3.png")};
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    const std::vector<int> cases[] = {{SIGTERM}, {SIGHUP},  {SIGQUIT},       {SIGUSR1},
                                      {SIGALRM}, {SIGXCPU}, {SIGINT, SIGINT}};
    for (const std::vector<int>& sigs : cases) {
        ASSERT_TRUE(WriteFileBytes(Path("out/doc.pdf"), "old document"));
        const Stopped s = StopWhileWriting(QStringList{"-o", Path("out/doc.pdf"), "--if-exists",
                                                       "overwrite", "--compression", "lzw"} +
                                               pictures,
                                           Path("out"), sigs, sigs.size() == 1 ? 1 : 0);
        // The first Ctrl-C may already have ended the run before the second
        // arrives; then it ended as a cancelled run that wrote nothing.
        if (sigs.size() > 1 && s.status == QProcess::NormalExit)
            EXPECT_EQ(s.code, 3) << s.err.toStdString();
        else
            EXPECT_EQ(s.status, QProcess::CrashExit) << sigs[0] << s.err.toStdString();
        EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.pdf"})
            << sigs[0];
        EXPECT_EQ(ReadFile(Path("out/doc.pdf")), "old document") << sigs[0];
    }
    QFile::remove(Path("out/doc.pdf")); // not a PDF, kept from the check
}

// One Ctrl-C stops the run after the current picture: an old document that
// would have been replaced stays and the status is 3 (nothing written); with
// no old document the pages so far are kept and the status is 1. The summary
// never claims a count of nothing.
TEST_F(Lumora2PdfTest, CtrlCStopsTheRunWithAStatusThatSaysWhatWasWritten) {
    WriteSlowPictures(dir.path(), 4);
    const QStringList pictures = {Path("slow0.png"), Path("slow1.png"), Path("slow2.png"),
                                  Path("slow3.png")};
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(WriteFileBytes(Path("out/old.pdf"), "old document"));
    Stopped s = StopWhileWriting(
        QStringList{"-o", Path("out/old.pdf"), "--if-exists", "overwrite", "--compression", "lzw"} +
            pictures,
        Path("out"), {SIGINT});
    EXPECT_EQ(s.status, QProcess::NormalExit);
    EXPECT_EQ(s.code, 3) << s.err.toStdString();
    EXPECT_TRUE(s.err.contains("cancelled; nothing was written")) << s.err.toStdString();
    EXPECT_EQ(ReadFile(Path("out/old.pdf")), "old document");
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.pdf"});

    // Uncompressed, a page is its pixels: the signal comes once the first one
    // is in the file.
    s = StopWhileWriting(QStringList{"-o", Path("out/new.pdf"), "--compression", "none"} + pictures,
                         Path("out"), {SIGINT}, 2400 * 1800 * 3 + 4096);
    EXPECT_EQ(s.status, QProcess::NormalExit);
    EXPECT_EQ(s.code, 1) << s.err.toStdString();
    EXPECT_TRUE(s.err.contains("cancelled; 1 file(s) written.")) << s.err.toStdString();
    EXPECT_FALSE(s.err.contains("/0 image(s)")) << s.err.toStdString();
    const auto pages = ReadPages(Path("out/new.pdf"));
    EXPECT_GE(pages.size(), 1u);
    EXPECT_LT(pages.size(), 4u);
    EXPECT_TRUE(TempFiles(Path("out")).isEmpty());
    QFile::remove(Path("out/old.pdf")); // not a PDF, kept from the check
}

// A full disk is named as such, with the path, and leaves no partial file.
TEST_F(Lumora2PdfTest, AFullDiskSaysSo) {
    if (!RunningAsRoot())
        GTEST_SKIP() << "mounting a small file system needs root";
    const QString mnt = Path("small");
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    if (::mount("tmpfs", QFile::encodeName(mnt).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    WriteSlowPictures(dir.path(), 1);
    const ToolResult r =
        Run({"-d", mnt, "--compression", "none", Path("first.jpg"), Path("slow0.png")});
    const QStringList left = QDir(mnt).entryList(QDir::Files | QDir::Hidden);
    ::umount(QFile::encodeName(mnt).constData());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(mnt + "/slow0.pdf").toUtf8() +
                               ": no space left on the device"))
        << r.err.toStdString();
    EXPECT_EQ(left, QStringList{"first.pdf"});
}

// A file-size limit (ulimit -f) fails the document like a full disk: named,
// status 1, no temporary file, an old document kept; SIGXFSZ does not end
// the program silently.
TEST_F(Lumora2PdfTest, AFileSizeLimitIsNamedAndLeavesTheOldDocument) {
    QImage noise(400, 400, QImage::Format_RGB32); // 480 KB of pixels uncompressed
    quint32 seed = 3;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, 0xff000000u | (seed >> 8));
        }
    ASSERT_TRUE(noise.save(Path("noise.png")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(WriteFileBytes(Path("out/doc.pdf"), "old document"));
    const ToolResult r =
        RunTool("prlimit", {"--fsize=200000", QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", "-o",
                            Path("out/doc.pdf"), "--if-exists", "overwrite", "--compression",
                            "none", Path("first.jpg"), Path("noise.png")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(Path("out/doc.pdf")).toUtf8() +
                               ": larger than the file size limit allows"))
        << r.err.toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.pdf"});
    EXPECT_EQ(ReadFile(Path("out/doc.pdf")), "old document");
    QFile::remove(Path("out/doc.pdf")); // not a PDF, kept from the check
}

// Flate costs about the memory of no compression: a large picture's stream
// is coded while it is written, not held whole beside the pixels.
TEST_F(Lumora2PdfTest, FlateNeedsNoMoreMemoryThanNoCompression) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own memory hides the picture's";
#endif
    const int width = 4000, height = 3000; // 36 MB of pixels
    TIFF* tif = TIFFOpen(Path("big.tif").toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i * 7 + size_t(y) * 3 + (i * y) % 13) & 0xFF);
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
    }
    TIFFClose(tif);
    const auto peakKb = [&](const QString& compression) {
        const ToolResult r =
            RunTool("/usr/bin/time",
                    {"-f", "peak %M", QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", "-d",
                     Path("out-" + compression), "--compression", compression, Path("big.tif")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const qsizetype at = r.err.lastIndexOf("peak ");
        return at < 0 ? 0LL : r.err.mid(at + 5).trimmed().toLongLong();
    };
    const long long none = peakKb("none");
    const long long flate = peakKb("flate");
    ASSERT_GT(none, 36000);
    EXPECT_LT(flate, none * 13 / 10) << flate << " KB under Flate, " << none << " KB uncompressed";
    const auto pages = ReadPages(Path("out-flate/big.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].images[0].width, width);
}

// A picture refused for lack of memory says so, instead of "damaged".
TEST_F(Lumora2PdfTest, APictureThatNeedsMoreMemoryThanThereIsSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own reservations do not fit an address-space limit";
#endif
    // 12000 x 12000 RGB: 432 MB of pixels from a small file.
    const int side = 12000;
    TIFF* tif = TIFFOpen(Path("huge.tif").toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(side) * 3, 128);
    for (int y = 0; y < side; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
    TIFFClose(tif);
    // The program's own mappings fit in 300 MB; the picture does not.
    const ToolResult r = RunTool("prlimit", {"--as=" + QString::number(300LL << 20),
                                             QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf", "-d",
                                             Path("out"), Path("huge.tif"), Path("first.jpg")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("huge.tif: frame 1 of 1: not enough memory to load the picture"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("damaged")) << r.err.toStdString();
    EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files), QStringList{"first.pdf"});
}

// A longest-possible picture name whose PDF name is taken: the numbered name
// would be too long, which is said; nothing is written under a cut name.
TEST_F(Lumora2PdfTest, ANumberedNameTooLongForTheFileSystemIsSaid) {
    const QString stem(251, QLatin1Char('n')); // stem + ".jpg": 255 bytes
    ASSERT_TRUE(QFile::copy(Path("first.jpg"), Path(stem + ".jpg")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    ASSERT_TRUE(QFile::copy(Path("first.jpg"), Path("out/" + stem + ".pdf")));
    const QStringList cases[] = {
        {"-d", Path("out"), "--if-exists", "rename", Path(stem + ".jpg")},
        {"-o", Path("out/" + stem + ".pdf"), "--if-exists", "rename", Path("first.jpg")}};
    for (const QStringList& args : cases) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << args[0].toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is too long: a file name may have at most 255 bytes"))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("could not be written")) << r.err.toStdString();
        EXPECT_EQ(QDir(Path("out")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{stem + ".pdf"});
    }
    QFile::remove(Path("out/" + stem + ".pdf")); // not a PDF, kept from the check
}

// A device, a pipe or "-" is no document: refused before anything is read,
// rather than writing "<name>.pdf" beside it.
TEST_F(Lumora2PdfTest, SpecialFilesAreRefusedAsTheDocument) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0600), 0);
    const struct {
        QString output;
        QString said;
    } cases[] = {{Path("pipe"), ": is not a regular file"},
                 {"-", "-: a PDF is not written to the standard output"}};
    for (const auto& c : cases) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral(LUMORA_BIN_DIR) + "/lumora2pdf",
                {"-o", c.output, Path("first.jpg")});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray err = p.readAllStandardError();
        EXPECT_EQ(p.exitCode(), 2) << err.toStdString();
        EXPECT_TRUE(err.contains(c.said.toUtf8())) << err.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList({"*.pdf"}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(Lumora2PdfTest, UsageErrorsAndHelp) {
    for (const QStringList& args :
         {QStringList{}, QStringList{Path("first.jpg")},
          QStringList{"-o", Path("x.pdf"), "--page-size", "a9", Path("first.jpg")},
          QStringList{"-o", Path("x.pdf"), "--bogus", Path("first.jpg")}}) {
        const ToolResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(Path("x.pdf")));
    const ToolResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("tabloid-large"));
}

} // namespace
