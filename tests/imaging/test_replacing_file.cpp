// The writer's file: written under a temporary name, then renamed over the
// final one, keeping what the user set up around that name.

#include "imaging/pdf/ReplacingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using imaging::ExistingFile;
using imaging::ReplacingFile;

namespace {

// Every test gets a fresh temporary folder, so Entries() can state exactly what a write left
// behind. The helpers set up what was there before, drive a ReplacingFile through Open, Write and
// Commit, and read the outcome back through plain Qt and POSIX calls, independently of the class
// under test.
class ReplacingFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir.filePath(name); }

    // The file closes when it goes out of scope, so the bytes are on disk when this returns. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void Store(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that can't be opened reads as empty, so comparing with non-empty content also proves
    // that the file exists.
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type. Gives 0
    // when stat fails, which matches none of the modes the tests expect.
    static mode_t ModeOf(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Temporary names start with a dot, so without QDir::Hidden a leftover one would go unseen.
    // Sorting by name lets the result be compared with a fixed list; folders are not listed.
    QStringList Entries() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }

    // Stops at the first step that fails, so a file that was not written in full is never
    // committed.
    static bool WriteWhole(ReplacingFile& file, const QByteArray& bytes) {
        return file.Open() && file.Write(bytes.constData(), bytes.size()) && file.Commit();
    }

    QTemporaryDir dir;
};

TEST_F(ReplacingFileTest, NewFileGetsTheUsualPermissionsAndNothingElseIsLeft) {
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ReplacingFile file(Path("new.pdf"));
    ASSERT_TRUE(file.Open());
    // Pieces below and above the buffer size, and a cut back in between.
    const QByteArray big(600 * 1024, 'x');
    ASSERT_TRUE(file.Write("head", 4));
    ASSERT_TRUE(file.Write(big.constData(), big.size()));
    // Of the 4 + 614400 bytes written only "he" stays, and the next write must continue right
    // after it, which gives "he-tail".
    ASSERT_TRUE(file.Truncate(2));
    ASSERT_TRUE(file.Write("-tail", 5));
    // The temporary file has to be in the same folder as the final one, because a rename works
    // only within one file system.
    ASSERT_EQ(Entries().size(), 1) << "only the temporary file so far";
    EXPECT_TRUE(Entries()[0].startsWith(".lumora-")) << Entries()[0].toStdString();
    EXPECT_LE(Entries()[0].size(), 24) << "a short name, whatever the final one";
    EXPECT_FALSE(QFile::exists(Path("new.pdf")));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read("new.pdf"), QByteArray("he-tail"));
    EXPECT_EQ(ModeOf(Path("new.pdf")), 0666 & ~mask);
    EXPECT_EQ(Entries(), QStringList{"new.pdf"});
}

TEST_F(ReplacingFileTest, ReplacedFileKeepsItsPermissions) {
    Store("old.pdf", "old content");
    // 0640 differs from the 0644 a new file gets under the common mask 022, so a kept mode can be
    // told from a default one there.
    ASSERT_EQ(::chmod(QFile::encodeName(Path("old.pdf")).constData(), 0640), 0);
    ReplacingFile file(Path("old.pdf"), ExistingFile::Replace);
    ASSERT_TRUE(WriteWhole(file, "new content"));
    EXPECT_EQ(Read("old.pdf"), QByteArray("new content"));
    EXPECT_EQ(ModeOf(Path("old.pdf")), 0640u);
    EXPECT_EQ(Entries(), QStringList{"old.pdf"});
}

TEST_F(ReplacingFileTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
    Store("target.pdf", "old content");
    ASSERT_TRUE(QFile::link(Path("target.pdf"), Path("link.pdf")));
    ReplacingFile file(Path("link.pdf"), ExistingFile::Replace);
    ASSERT_TRUE(WriteWhole(file, "new content"));
    // A rename over the link's own name would have put a regular file in its place and left the
    // target with its old content.
    EXPECT_TRUE(QFileInfo(Path("link.pdf")).isSymLink());
    EXPECT_EQ(Read("target.pdf"), QByteArray("new content"));
}

TEST_F(ReplacingFileTest, CancelOrDestructionLeavesTheOldFileAndNoTemporaryFile) {
    Store("old.pdf", "old content");
    {
        // The inner scopes make each destructor run before the folder is checked: once after
        // Cancel, once with the file still open for writing.
        ReplacingFile file(Path("old.pdf"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial", 7));
        file.Cancel();
    }
    {
        ReplacingFile file(Path("old.pdf"));
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("partial", 7));
    } // never committed
    EXPECT_EQ(Read("old.pdf"), QByteArray("old content"));
    EXPECT_EQ(Entries(), QStringList{"old.pdf"});
}

// Unless replacing was asked for, a file that has the name when the new one
// is complete stays, also one that appeared since Open (another run at
// once), and the new file takes the next free name.
TEST_F(ReplacingFileTest, AFileThatHasTheNameIsKeptUnlessReplacingWasAsked) {
    Store("doc.pdf", "first");
    Store("doc_001.pdf", "second");
    ReplacingFile keep(Path("doc.pdf"));
    ASSERT_TRUE(WriteWhole(keep, "third"));
    // Both doc.pdf and doc_001.pdf are taken, so the number goes up to 002. The caller learns the
    // name really used from FinalPath(), not from the path it passed in.
    EXPECT_EQ(keep.FinalPath(), Path("doc_002.pdf"));

    ReplacingFile late(Path("late.pdf"));
    // The name is still free at Open and taken before Commit, so a check made only at Open would
    // overwrite the other run's file.
    ASSERT_TRUE(late.Open());
    ASSERT_TRUE(late.Write("mine", 4));
    Store("late.pdf", "other run");
    ASSERT_TRUE(late.Commit());
    EXPECT_EQ(late.FinalPath(), Path("late_001.pdf"));

    ReplacingFile replace(Path("late.pdf"), ExistingFile::Replace);
    ASSERT_TRUE(WriteWhole(replace, "replaced"));
    EXPECT_EQ(replace.FinalPath(), Path("late.pdf"));

    EXPECT_EQ(Read("doc.pdf"), "first");
    EXPECT_EQ(Read("doc_001.pdf"), "second");
    EXPECT_EQ(Read("doc_002.pdf"), "third");
    EXPECT_EQ(Read("late_001.pdf"), "mine");
    EXPECT_EQ(Read("late.pdf"), "replaced");
    EXPECT_EQ(Entries(),
              QStringList({"doc.pdf", "doc_001.pdf", "doc_002.pdf", "late.pdf", "late_001.pdf"}));
}

// The temporary name is short, so a final name as long as the folder allows
// (255 bytes) can be written, and replaced.
TEST_F(ReplacingFileTest, TheLongestNameTheFolderAllowsCanBeWritten) {
    // 251 letters and the 4 of ".pdf" make 255 bytes.
    const QString name = QString(251, QLatin1Char('n')) + ".pdf";
    // Keep has to come first, while the name is free. In the other order it would need a suffix
    // such as "_001", and 259 bytes are more than the folder takes.
    for (ExistingFile existing : {ExistingFile::Keep, ExistingFile::Replace}) {
        ReplacingFile file(Path(name), existing);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("x", 1));
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Entries(), QStringList{name});
}

// What a program ending on a signal calls: the file being written goes, a
// committed one stays.
TEST_F(ReplacingFileTest, TemporaryFilesCanBeRemovedFromASignalHandler) {
    // This object outlives the removal below, so a committed file must no longer count as
    // temporary even while its ReplacingFile exists.
    ReplacingFile done(Path("done.pdf"));
    ASSERT_TRUE(WriteWhole(done, "done"));
    ReplacingFile open(Path("open.pdf"));
    ASSERT_TRUE(open.Open());
    ASSERT_TRUE(open.Write("partial", 7));
    ASSERT_EQ(Entries().size(), 2);
    imaging::RemoveTemporaryFilesNow();
    EXPECT_EQ(Entries(), QStringList{"done.pdf"});
}

TEST_F(ReplacingFileTest, AFolderOrAMissingFolderCannotBeCreated) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub.pdf"));
    ReplacingFile onFolder(Path("sub.pdf"), ExistingFile::Replace);
    // Open itself reports the folder in the way, although the data would go to a temporary name
    // first; the caller need not write everything to find out.
    EXPECT_FALSE(onFolder.Open());
    ReplacingFile inMissing(Path("missing/out.pdf"));
    EXPECT_FALSE(inMissing.Open());
    // After a failed Open the later calls must fail quietly, without a file to work on.
    EXPECT_FALSE(inMissing.Write("x", 1));
    EXPECT_FALSE(inMissing.Commit());
    EXPECT_EQ(Entries(), QStringList{});
}

} // namespace

// Bytes of another file are copied in the kernel on the same file system and
// through a buffer across file systems (tmpfs here) where the kernel refuses.
TEST_F(ReplacingFileTest, PiecesOfEverySizeArriveWholeAndInOrder) {
    // Around and well past the buffer's size, after a piece that leaves it
    // partly filled.
    QByteArray expected;
    ReplacingFile file(Path("pieces.bin"));
    ASSERT_TRUE(file.Open());
    // The 7 bytes shift all that follows: the second piece ends at 262148, 4 bytes past 256 KiB,
    // so pieces straddle the buffer's end instead of meeting it.
    for (const qsizetype size : {qsizetype(7), qsizetype(256 * 1024 - 3), qsizetype(256 * 1024),
                                 qsizetype(256 * 1024 + 1), qsizetype(1), qsizetype(1100 * 1024)}) {
        QByteArray piece(size, '\0');
        // The pattern runs on across pieces and repeats every 251 bytes, which divides no power of
        // two, so a block that is lost, doubled or swapped shows up.
        for (qsizetype i = 0; i < size; ++i)
            piece[i] = char((expected.size() + i) * 131 % 251);
        ASSERT_TRUE(file.Write(piece.constData(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(Read("pieces.bin") == expected);
}

TEST_F(ReplacingFileTest, CopiesPartOfAnotherFileOnAnyFileSystem) {
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 131 % 251);
    QStringList sources = {Path("source.bin")};
    QTemporaryDir shm(QStringLiteral("/dev/shm/lumora-copy-XXXXXX"));
    if (shm.isValid())
        sources << shm.filePath("source.bin");
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadWrite));
        in.write(content);
        // CopyFrom reads through the descriptor and can't see bytes that are still in QFile's own
        // buffer.
        in.flush();
        ReplacingFile out(Path("copy.bin"));
        ASSERT_TRUE(out.Open());
        ASSERT_TRUE(out.Write("head", 4));
        ASSERT_TRUE(out.CopyFrom(in.handle(), 5, content.size() - 5));
        ASSERT_TRUE(out.Write("tail", 4));
        unsigned char back[4] = {};
        // Reads from the file before it is committed. Offset 4 is just after "head", where byte 5
        // of the source was copied to.
        ASSERT_TRUE(out.ReadBack(4, 4, back));
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(back), 4), content.mid(5, 4));
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(Read("copy.bin"), "head" + content.mid(5) + "tail");
    }
}

TEST_F(ReplacingFileTest, ASourceShorterThanAskedFailsAndTheFileCanBeCutBack) {
    Store("source.bin", QByteArray(1000, 'x'));
    QFile in(Path("source.bin"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ReplacingFile out(Path("copy.bin"));
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("head", 4));
    // The source has 1000 of the 2000 bytes asked for. Some may have been copied by the time this
    // fails, so the caller cuts back to the length it knows, 4, before it writes on.
    EXPECT_FALSE(out.CopyFrom(in.handle(), 0, 2000));
    ASSERT_TRUE(out.Truncate(4));
    ASSERT_TRUE(out.Write("!", 1));
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Read("copy.bin"), "head!");
}
