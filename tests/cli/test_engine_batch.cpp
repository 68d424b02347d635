// lumora2pdf on the conversion engine: naming options, folder arguments,
// name clashes settled by --if-exists (or asked), and the exit status.

#include "cli/CliOptions.h"
#include "cli/EngineBatch.h"
#include "cli/TerminalUi.h"
#include "engine/MessageText.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using fixtures::FilesIn;
using fixtures::PdfImageWidths;

namespace {

// Runs the command inside the test process: the arguments go through ParseCliOptions, the options
// go to RunEngineBatch with streams over strings, and the exit code and both texts come back in an
// Outcome. Pictures are made with different widths, so the widths read back from a PDF tell which
// pictures it holds and in what order. Runs within one test share its folder, so a later run meets
// the files of an earlier one. The last test leaves the engine out and puts messages straight to
// TerminalUi.
struct Outcome {
    int exitCode;
    QString out;
    QString err;
};

class EngineBatch : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so every test starts with an empty folder,
    // which is removed when the test ends.
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    // The width is the picture's identity in the checks; the height is always 20. Missing folders
    // are made first, so "pics/sub/c.jpg" needs no preparation. A failed ASSERT here leaves only
    // this helper, not the test that called it.
    void Picture(const QString& name, int width) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(name)).path()));
        ASSERT_TRUE(fixtures::MakeJpeg(Path(name), width, 20));
    }

    // Runs the command in this process; `answers` is what the user types.
    Outcome Run(const QStringList& args, QString answers = {}) {
        cli::CliOptions options;
        QString error;
        // A parse error ends the run here with the usage status and the parser's text as standard
        // error; the engine is not started.
        if (!cli::ParseCliOptions(args, &options, &error))
            return {cli::kBatchUsage, QString(), error};
        QString out, err;
        // The streams work on these strings through pointers, which is why `answers` is taken by
        // value: the reader needs a string of its own that is not const.
        QTextStream in(&answers), outStream(&out), errStream(&err);
        const int code = cli::RunEngineBatch(options, {in, outStream, errStream}, false);
        outStream.flush();
        errStream.flush();
        return {code, out, err};
    }
};

} // namespace

TEST_F(EngineBatch, NamesLikeTheWindow) {
    Picture("pics/a.jpg", 40);
    Picture("pics/b.jpg", 50);
    Outcome r = Run({"-d", Path("out"), "--name", "Trip", Path("pics/a.jpg"), Path("pics/b.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(FilesIn(Path("out")), QStringList({"Trip_001.pdf", "Trip_002.pdf"}));
    // Width 50 is b.jpg, so numbers follow the order of the arguments.
    EXPECT_EQ(PdfImageWidths(Path("out/Trip_002.pdf")), std::vector<int>{50});
    EXPECT_TRUE(r.out.contains(Path("out/Trip_001.pdf"))) << "written files are listed";
    EXPECT_TRUE(r.err.contains("2/2 image(s) are converted."));

    // The counter runs through the whole batch rather than starting again for each name: a gets
    // 001 and b gets 002.
    r = Run({"-d", Path("out"), "--suffix", "counter", Path("pics/a.jpg"), Path("pics/b.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(Path("out/a_001.pdf")));
    EXPECT_TRUE(QFile::exists(Path("out/b_002.pdf")));

    r = Run({"--same-folder", "-q", Path("pics/a.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(QFile::exists(Path("pics/a.pdf")));
    EXPECT_TRUE(r.out.isEmpty() && r.err.isEmpty()) << "quiet";
}

// The summary counts pictures in both modes: one document of three pictures,
// one of which cannot be read, is "2/3", as three separate files are.
TEST_F(EngineBatch, SummaryCountsPicturesInBothModes) {
    Picture("a.jpg", 40);
    // Two frames in one file make pages and pictures differ in number, which the summary check
    // depends on.
    ASSERT_TRUE(fixtures::MakeTiff(Path("b.tif"), 2));
    ASSERT_TRUE(fixtures::WriteBytes(Path("c.jpg"), "not a picture"));
    const QStringList pictures = {Path("a.jpg"), Path("b.tif"), Path("c.jpg")};
    for (const QStringList& mode :
         {QStringList{"-o", Path("album.pdf")}, QStringList{"-d", Path("each")}}) {
        SCOPED_TRACE(mode.join(' ').toStdString());
        const Outcome r = Run(mode + pictures);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(Path("c.jpg")))) << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith("2/3 image(s) are converted.\n")) << r.err.toStdString();
    }
    // One page from a.jpg and two from b.tif. A summary that counted pages would not say 2/3.
    EXPECT_EQ(fixtures::PdfPageCount(Path("album.pdf")), 3);
}

// A folder gives every picture a reader is registered for (the test drops
// use), whatever its extension's spelling, and nothing else.
TEST_F(EngineBatch, FoldersAreScannedSortedByName) {
    // Made before a.jpg on purpose of the check: the order of creation must not decide the order
    // of pages.
    Picture("pics/b.jpg", 50);
    Picture("pics/a.jpg", 40);
    Picture("pics/sub/c.jpg", 60);
    Picture("pics/d.jpeg", 70);
    Picture("pics/e.JPE", 80);
    Picture("pics/f.jif", 90);
    // JPEG data under the names of a video and a font is not offered at all.
    Picture("pics/movie.avi", 15);
    Picture("pics/font.ttf", 16);
    // A folder is never a picture, whatever its name; its pictures come with -r.
    Picture("pics/x.jpg/g.jpg", 100);
    Outcome r = Run({"-o", Path("flat.pdf"), Path("pics")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // These are a, b, d, e and f. Without -r, c.jpg (60) and x.jpg/g.jpg (100) stay out, and 15
    // and 16 are the files with other extensions.
    EXPECT_EQ(PdfImageWidths(Path("flat.pdf")), (std::vector<int>{40, 50, 70, 80, 90}));
    r = Run({"-o", Path("deep.pdf"), "-r", Path("pics")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The folder's own pictures come first, then those of its sub-folders: 60 from sub, 100 from
    // x.jpg. It is not one sort over all file names.
    EXPECT_EQ(PdfImageWidths(Path("deep.pdf")), (std::vector<int>{40, 50, 70, 80, 90, 60, 100}));
}

// A folder without pictures is named and makes the run fail; the pictures
// found elsewhere are still converted.
TEST_F(EngineBatch, FoldersThatGiveNothingAreNamed) {
    Picture("pics/a.jpg", 40);
    // The sub-folder gives -r somewhere to look, and the text file below makes the folder one that
    // has files but no pictures.
    ASSERT_TRUE(QDir().mkpath(Path("empty/deeper")));
    QFile note(Path("empty/notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    Outcome r = Run({"-o", Path("one.pdf"), Path("empty")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(Path("empty") + ": no pictures in this folder"))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(Path("one.pdf")));

    r = Run({"-o", Path("two.pdf"), "-r", Path("empty"), Path("pics")});
    // a.jpg was converted, yet the status stays 1 because one named folder gave nothing.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(Path("empty") + ": no pictures in this folder or its sub-folders"))
        << r.err.toStdString();
    EXPECT_EQ(PdfImageWidths(Path("two.pdf")), std::vector<int>{40});
}

TEST_F(EngineBatch, IfExistsSettlesClashesWithFilesOnDisk) {
    Picture("pics/a.jpg", 40);
    Picture("pics/b.jpg", 50);
    struct Case {
        const char* answer;
        int exitCode;
        QStringList files;
        QByteArray oldA; // what out/a.pdf holds afterwards ("" = a new PDF)
    };
    // Only a.pdf clashes. "rename" keeps it and writes a_001.pdf; "skip" still writes b.pdf but
    // ends with 1 because a picture was left out; "cancel" stops at a, before b is written, and
    // ends with 3.
    const Case cases[] = {
        {"rename", 0, {"a.pdf", "a_001.pdf", "b.pdf"}, "old"},
        {"overwrite", 0, {"a.pdf", "b.pdf"}, ""},
        {"skip", 1, {"a.pdf", "b.pdf"}, "old"},
        {"cancel", 3, {"a.pdf"}, "old"},
    };
    for (const Case& c : cases) {
        // Each answer starts from the same folder with only the old a.pdf in it; files left by the
        // previous case would add clashes.
        QDir(Path("out")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Path("out")));
        ASSERT_TRUE(fixtures::WriteBytes(Path("out/a.pdf"), "old"));
        const Outcome r = Run({"-d", Path("out"), "--if-exists", c.answer, Path("pics")});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.answer << r.err.toStdString();
        EXPECT_EQ(FilesIn(Path("out")), c.files) << c.answer;
        const QByteArray a = fixtures::ReadBytes(Path("out/a.pdf"));
        if (c.oldA.isEmpty())
            EXPECT_TRUE(a.startsWith("%PDF")) << c.answer;
        else
            EXPECT_EQ(a, c.oldA) << c.answer;
    }
}

TEST_F(EngineBatch, AskedAnswerAppliedToAllCoversBatchAndDiskClashes) {
    Picture("pics/a.jpg", 40);
    Picture("other/a.jpg", 45);
    Picture("pics/c.jpg", 50);
    ASSERT_TRUE(QDir().mkpath(Path("out")));
    // Sets up the second kind of clash: c.jpg meets a file on disk, while other/a.jpg wants the
    // a.pdf already taken by pics/a.jpg in the same run.
    ASSERT_TRUE(fixtures::WriteBytes(Path("out/c.pdf"), "old"));
    // First a batch clash: an unknown answer is asked again, then "skip all".
    const Outcome r = Run({"-d", Path("out"), "--if-exists", "ask", Path("pics/a.jpg"),
                           Path("other/a.jpg"), Path("pics/c.jpg")},
                          "x\nsa\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.contains("the file already exists")) << "the disk clash was not asked";
    // The prompt appears once before "x" and once after it. A third would mean that "sa" had not
    // been carried over to c.pdf.
    EXPECT_EQ(r.err.count("[r]ename"), 2) << "asked once more after the unknown answer";
    EXPECT_EQ(FilesIn(Path("out")), QStringList({"a.pdf", "c.pdf"}));
    EXPECT_EQ(fixtures::ReadBytes(Path("out/c.pdf")), "old");
}

TEST_F(EngineBatch, ReadOnlyDocumentAskedToOverwriteIsRenamedOnRequest) {
    Picture("pics/a.jpg", 40);
    ASSERT_TRUE(fixtures::WriteBytes(Path("book.pdf"), "old"));
    ASSERT_TRUE(QFile::setPermissions(Path("book.pdf"), QFile::ReadOwner));
    // Two questions are answered: "o" to the existing file, then "r" when it turns out that it
    // cannot be overwritten. The new document becomes book_001.pdf and nothing counts as skipped,
    // so the status is 0.
    Outcome r = Run({"-o", Path("book.pdf"), "--if-exists", "ask", Path("pics/a.jpg")}, "o\nr\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cannot be overwritten")) << r.err.toStdString();
    EXPECT_EQ(fixtures::ReadBytes(Path("book.pdf")), "old");
    EXPECT_EQ(PdfImageWidths(Path("book_001.pdf")), std::vector<int>{40});

    // Without asking, such a file is skipped and named.
    r = Run({"-o", Path("book.pdf"), "--if-exists", "overwrite", Path("pics/a.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(Path("book.pdf") + ": cannot be overwritten"))
        << r.err.toStdString();
    EXPECT_EQ(fixtures::ReadBytes(Path("book.pdf")), "old");
}

TEST_F(EngineBatch, MissingAndUnnameablePicturesAreNamed) {
    Picture("pics/a.jpg", 40);
    // Nothing is left of this name once the extension is taken off.
    Picture("pics/.jpg", 30);
    Outcome r = Run({"-d", Path("out"), Path("gone.jpg"), Path("pics/a.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(Path("gone.jpg") + ": no such file; skipped"))
        << r.err.toStdString();
    EXPECT_EQ(FilesIn(Path("out")), QStringList({"a.pdf"}));

    // A name that is only an extension gives an empty output name; naming
    // stops there, as in the window.
    r = Run({"-d", Path("out2"), Path("pics/a.jpg"), Path("pics/.jpg"), Path("pics/a.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(Path("pics/.jpg") + ": the output name would be empty"))
        << r.err.toStdString();
    EXPECT_EQ(FilesIn(Path("out2")), QStringList({"a.pdf"}));
}

TEST_F(EngineBatch, UsageErrors) {
    Picture("pics/a.jpg", 40);
    // Each list is wrong in its options alone, such as a suffix for a single document, two places
    // for the output, or the unknown words "maybe" and "week". The picture exists, so it cannot be
    // the cause.
    const QStringList bad[] = {
        {"--prefix", "text", "--suffix", "none", "-d", Path("o"), Path("pics/a.jpg")},
        {"-o", Path("x.pdf"), "--suffix", "date", Path("pics/a.jpg")},
        {"-d", Path("o"), "--same-folder", Path("pics/a.jpg")},
        {"-d", Path("o"), "--if-exists", "maybe", Path("pics/a.jpg")},
        {"-d", Path("o"), "--suffix", "week", Path("pics/a.jpg")},
        {"--prefix", "file", "--same-folder", Path("pics/a.jpg")},
    };
    for (const QStringList& args : bad) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.exitCode, cli::kBatchUsage) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // Refusal comes before any output folder is made.
    EXPECT_FALSE(QFile::exists(Path("o")));
}

// The terminal answers the engine from what it asks (which question, which
// path, which answers), never from the window's wording of it: a reworded
// box changes nothing here.
TEST(TerminalUi, AnswersTypedQuestionsWithoutTheWindowsWording) {
    // The quotes are part of the name, so the checks on `said` also show that the path is printed
    // unchanged.
    const QString path = QStringLiteral("/tmp/a \"quoted\" name.pdf");
    struct Case {
        ports::Message msg;
        QString typed;
        int answer;
        QString said; // on standard error, "" for nothing
        int failures;
        int skipped;
    };
    // For CantOverwrite, "r" maps to Yes and "s" to No, which counts as skipped; "x" is passed
    // over and the next line is read. OpenFailed and NoSpace need no typing, are printed with the
    // path and count as failures. The two Missing messages are answered with OK or Yes in silence,
    // so the run goes on.
    const Case cases[] = {
        {{ports::MsgId::CantOverwrite, ports::MsgKind::Error, ports::mbYes | ports::mbNo, path},
         "r\n",
         ports::mrYes,
         path + ": cannot be overwritten (read-only or in use).",
         0,
         0},
        {{ports::MsgId::CantOverwrite, ports::MsgKind::Error, ports::mbYes | ports::mbNo, path},
         "x\ns\n",
         ports::mrNo,
         path + ": cannot be overwritten",
         0,
         1},
        {{ports::MsgId::OpenFailed, ports::MsgKind::Error, ports::mbOK, path},
         "",
         ports::mrOk,
         path + ": cannot open the file",
         1,
         0},
        {{ports::MsgId::NoSpace, ports::MsgKind::Error, ports::mbOK, path},
         "",
         ports::mrOk,
         path + ": no space left on the device",
         1,
         0},
        {{ports::MsgId::MissingBeforeRun, ports::MsgKind::Error, ports::mbOK | ports::mbCancel},
         "",
         ports::mrOk,
         "",
         0,
         0},
        {{ports::MsgId::MissingDuringRun, ports::MsgKind::Warning, ports::mbYes | ports::mbNo},
         "",
         ports::mrYes,
         "",
         0,
         0},
    };
    for (const Case& c : cases) {
        // A copy, since the case is const and the stream needs a string it may change.
        QString typed = c.typed, out, err;
        QTextStream in(&typed), outStream(&out), errStream(&err);
        // A new object for each case, so the counts of failures and skipped files start at zero.
        cli::TerminalUi ui({in, outStream, errStream}, cli::IfExists::Ask, false, false);
        EXPECT_EQ(ui.MessageBox(c.msg, QStringLiteral("Title")), c.answer)
            << engine::WindowText(c.msg).toStdString();
        errStream.flush();
        if (c.said.isEmpty())
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        else
            EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
        // Checks the other direction too: the window's text for the same message must not reach
        // the terminal.
        EXPECT_FALSE(err.contains(engine::WindowText(c.msg))) << err.toStdString();
        EXPECT_EQ(ui.Failures(), c.failures);
        EXPECT_EQ(ui.Skipped(), c.skipped);
    }
}
