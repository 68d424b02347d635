/*
 * Pins down helpers for paths, text, file names and file checks, largely through tables of inputs
 * and exact results. Tests that touch the disk work in temporary folders, and some list the folder
 * afterwards to show that nothing was left behind or changed. Refusals that permission bits would
 * not impose on root come from immutable files and folders, while busy files come from locks, one
 * of them held by a forked process. Tests that change the current folder or an environment
 * variable put it back when they end.
 */
#include "util/UnitUtility.h"

#include "FileFlagGuard.h"
#include "QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TextCase {
    QString input;
    QString expected;
};

// A failed assertion returns only from this helper; the calling test is marked as failed but
// carries on.
void WriteFile(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Hidden and System are needed for completeness: without System, QDir leaves out dangling links on
// Unix. Entries come back sorted by name, so tests can compare whole lists.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// ---------------------------------------------------------------- separators

TEST(PathSeparators, AddPathSeparator) {
    // Either separator at the end is accepted as it is, and a missing one is added as a slash even
    // after backslashes. Empty text stays empty, because a lone slash would turn it into the root
    // folder.
    const TextCase cases[] = {
        {"", ""},
        {"C:/x/", "C:/x/"},
        {"C:\\x\\", "C:\\x\\"},
        {"C:\\x", "C:\\x/"},
        {"/home/u/Pictures", "/home/u/Pictures/"},
        {"/", "/"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.expected, AddPathSeparator(c.input)) << c.input.toStdString();
}

TEST(PathSeparators, RemoveTrailingSeparators) {
    // The whole mixed run at the end goes, so text made only of separators becomes empty.
    const TextCase cases[] = {
        {"", ""}, {"\\/\\", ""}, {"/a/b\\//\\", "/a/b"}, {"/a/b", "/a/b"}, {"C:\\x\\", "C:\\x"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.expected, RemoveTrailingSeparators(c.input)) << c.input.toStdString();
}

TEST(PathSeparators, RemoveThenAddLeavesExactlyOne) {
    EXPECT_EQ("/data/out/", AddPathSeparator(RemoveTrailingSeparators("/data/out//\\/")));
}

TEST(PathSeparators, BackslashesBecomeThePlatformSeparator) {
    // Replacement is one for one and does not merge neighbours: the slash followed by a backslash
    // becomes two slashes.
    EXPECT_EQ("/opt/app//skin/Dorozuv.skn", ToPlatformSeparators("/opt/app/\\skin\\Dorozuv.skn"));
}

// ---------------------------------------------------------------- names

TEST(IsInList, ComparesExactly) {
    const QStringList list{"/out/Photo.pdf", "/out/b.pdf"};
    EXPECT_TRUE(IsInList("/out/Photo.pdf", list));
    EXPECT_FALSE(IsInList("/out/photo.pdf", list));
    EXPECT_FALSE(IsInList("/out/Photo.pdf", QStringList()));
}

TEST(GetBaseName, LastDotOfTheWholePath) {
    // The path is cut at its last dot first, and then the text after the last separator of either
    // kind is taken. For C:\my.dir\photo the cut leaves C:\my and so gives "my", although the file
    // is called photo. Without a dot the result is empty, not the full name.
    const TextCase cases[] = {
        {"C:\\a\\photo.final.jpg", "photo.final"},
        {"C:\\a\\photo", ""},
        {"C:\\my.dir\\photo", "my"},
        {"/home/u/my.dir/photo", "my"},
        {"/home/u/photo.jpg", "photo"},
        {"photo.jpg", "photo"},
        {".hidden", ""},
        {"/home/u/.hidden", ""},
        {"mixed/sep\\name.png", "name"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.expected, GetBaseName(c.input)) << c.input.toStdString();
}

TEST(KeyValueParts, SplitAtTheFirstEquals) {
    // Nothing is trimmed, and a line without an equals sign is all key. Later equals signs belong
    // to the value, so the URL line splits after its third character only.
    const struct {
        QString line, key, value;
    } cases[] = {
        {"AppName=Lumora", "AppName", "Lumora"},
        {"URL=http://x/?a=b", "URL", "http://x/?a=b"},
        {"no equals here", "no equals here", ""},
        {" key = value ", " key ", " value "},
        {"=value", "", "value"},
        {"key=", "key", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, GetKeyPart(c.line)) << c.line.toStdString();
        EXPECT_EQ(c.value, GetValuePart(c.line)) << c.line.toStdString();
    }
}

TEST(ShortenText, KeepBeginningAtForty) {
    const QString forty(40, QLatin1Char('a'));
    EXPECT_EQ(forty, ShortenText(forty, 40, 2));
    // 41 units exceed the limit of 40, so the first 40 - 6 = 34 are kept, which is exactly the run
    // of b. With the dots the result has 37 units, fewer than the limit allows.
    const QString fortyOne = QString(34, QLatin1Char('b')) + QString(7, QLatin1Char('c'));
    EXPECT_EQ(QString(34, QLatin1Char('b')) + "...", ShortenText(fortyOne, 40, 2));
}

TEST(ShortenText, ModesAndLimits) {
    const QString text = "abcdefghij"; // 10 units
    // Mode 2 keeps the beginning and mode 0 the end. For a maximum of 9, mode 0 keeps 9 - 3 = 6
    // units and fills the limit, while mode 2 keeps 9 - 6 = 3. When the subtraction gives zero or
    // less, only the dots remain.
    const struct {
        int max, mode;
        QString expected;
    } cases[] = {
        {2, 2, text},                       // a maximum below 3 changes nothing
        {10, 2, text},                      // fits
        {9, 2, "abc..."},                   // first max - 6
        {9, 0, "...efghij"},                // last max - 3
        {6, 2, "..."},       {4, 2, "..."}, // nothing of the text is left
        {3, 0, "..."},       {9, 1, text},  // undefined mode
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ShortenText(text, c.max, c.mode)) << c.max << " mode " << c.mode;
}

TEST(ShortenText, NeverSplitsASurrogatePair) {
    // The first text has 14 units and a maximum of 9 keeps 3, which would end inside the pair at
    // units 2 and 3, so 4 are kept. The second has 12 units and a maximum of 10 keeps the last 7,
    // starting at unit 5 inside the pair, so the start moves to 6.
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // one character, two units
    ASSERT_EQ(2, clef.size());
    // Cut between the pair's units moves one unit further, keeping the pair whole.
    EXPECT_EQ("ab" + clef + "...", ShortenText("ab" + clef + "0123456789", 9, 2));
    // Keeping the end: the cut lands inside the pair and moves past it.
    EXPECT_EQ("...abcdef", ShortenText("0123" + clef + "abcdef", 10, 0));
}

TEST(FitSize, ScalesIntoTheBox) {
    // One factor, the smaller of bw/w and bh/h, scales both sides. For 3x7 in a 2x2 box it is 2/7:
    // the width 0.857 truncates to 0 and is raised to 1, and the height becomes 2.
    const struct {
        int w, h, bw, bh, ew, eh;
    } cases[] = {
        {200, 100, 100, 100, 100, 50},
        {100, 200, 100, 100, 50, 100},
        {3, 3, 10, 10, 10, 10},   // grows too
        {1000, 1, 10, 10, 10, 1}, // 0.01 is raised to 1
        {3, 7, 2, 2, 1, 2},       // 0.857.. truncated, then raised to 1
    };
    for (const auto& c : cases) {
        // Starting from -1 reveals an output that was never set.
        int ow = -1, oh = -1;
        FitSize(c.w, c.h, c.bw, c.bh, ow, oh);
        EXPECT_EQ(c.ew, ow) << c.w << "x" << c.h;
        EXPECT_EQ(c.eh, oh) << c.w << "x" << c.h;
    }
    // A source width of zero leaves both outputs as they were, so a caller has to give them usable
    // values beforehand.
    int ow = 7, oh = 9;
    FitSize(0, 10, 100, 100, ow, oh);
    EXPECT_EQ(7, ow);
    EXPECT_EQ(9, oh);
}
// ---------------------------------------------------------------- free names

TEST(FindFreeName, SkipsNamesOnDiskAndNamesPlannedInTheList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = AddPathSeparator(dir.path());
    WriteFile(folder + "photo_001.pdf");
    // Planned names are full paths with the extension, whereas the result is the bare name without
    // folder or extension.
    const QStringList planned{folder + "photo_002.pdf"};
    EXPECT_EQ("photo_003", FindFreeName(folder, ".pdf", "photo", 1, planned));
    // Letter case counts in the list; the file system here is case-sensitive too.
    EXPECT_EQ("Photo_001", FindFreeName(folder, ".pdf", "Photo", 1, planned));
}

TEST(FindFreeName, CounterWidthAndStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = AddPathSeparator(dir.path());
    // Three digits are a minimum width, not a limit: 10 is padded to 010, and with 999 taken the
    // counter grows to 1000.
    WriteFile(folder + "a_999.pdf");
    EXPECT_EQ("a_1000", FindFreeName(folder, ".pdf", "a", 999, {}));
    EXPECT_EQ("a_010", FindFreeName(folder, ".pdf", "a", 10, {}));
    EXPECT_EQ("a_100", FindFreeName(folder, ".pdf", "a", 100, {}));
}

TEST(FindFreeName, AFolderOrDanglingLinkOfThatNameIsNotFree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = AddPathSeparator(dir.path());
    ASSERT_TRUE(QDir().mkdir(folder + "scan_001.pdf"));
    // The target is never created. An existence test that follows links would report this name as
    // free, so the link itself has to count.
    ASSERT_TRUE(QFile::link(folder + "nowhere", folder + "scan_002.pdf"));
    EXPECT_EQ("scan_003", FindFreeName(folder, ".pdf", "scan", 1, {}));
}

TEST(FindFreeName, FolderWrittenWithBackslashes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.path() + "/p_001.pdf");
    // Number 1 must be found on disk although the folder is written with backslashes, and number 2
    // must match the planned path in that same spelling, which leaves 3.
    const QString winStyle = QString(dir.path()).replace('/', '\\') + "\\";
    EXPECT_EQ("p_003", FindFreeName(winStyle, ".pdf", "p", 1, {winStyle + "p_002.pdf"}));
}

// ---------------------------------------------------------------- destination check

TEST(CheckDestFolder, Codes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.path() + "/file.pdf");
    // Surrounding blanks, tabs and line ends are ignored, so text made only of them counts as
    // empty. A path that names a regular file gets the same code as one that does not exist.
    const struct {
        QString path;
        int code;
    } cases[] = {
        {"", dfEmpty},
        {" \t\r\n ", dfEmpty},
        {dir.path(), dfUsable},
        {dir.path() + "/", dfUsable},
        {"  " + dir.path() + "\t\n", dfUsable},
        {QString(dir.path()).replace('/', '\\'), dfUsable},
        {dir.path() + "/file.pdf", dfMissing},
        {dir.path() + "/missing", dfMissing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, CheckDestFolder(c.path)) << c.path.toStdString();
    EXPECT_EQ(QStringList{"file.pdf"}, EntriesOf(dir.path())) << "the probe was left behind";
}

TEST(CheckDestFolder, ExistingProbeNamesAreLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The check tries the folder by creating a probe file. With a file, a folder and a link on
    // these names, it has to use another name and remove only what it made, leaving the entries
    // and the contents of the kept file unchanged.
    WriteFile(dir.path() + "/0.a@m0", "keep me");
    ASSERT_TRUE(QDir().mkdir(dir.path() + "/0.a@m00"));
    // A dangling link must not be followed: the probe would be made at its target.
    ASSERT_TRUE(QFile::link(dir.path() + "/target", dir.path() + "/0.a@m000"));
    EXPECT_EQ(dfUsable, CheckDestFolder(dir.path()));
    EXPECT_EQ((QStringList{"0.a@m0", "0.a@m00", "0.a@m000"}), EntriesOf(dir.path()));
    QFile kept(dir.path() + "/0.a@m0");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ("keep me", kept.readAll());
}

TEST(CheckDestFolder, FolderThatRefusesNewFilesIsNotWritable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkdir(locked));
    // Root may create files whatever the permission bits say, so the folder is made immutable
    // instead. The guard is declared after dir and is therefore destroyed before QTemporaryDir
    // deletes the tree.
    ImmutableGuard guard(locked);
    REQUIRE_IMMUTABLE(guard);
    EXPECT_EQ(dfNotWritable, CheckDestFolder(locked));
    EXPECT_TRUE(EntriesOf(locked).isEmpty());
}

// ---------------------------------------------------------------- folders and files

TEST(ForceFolder, CreatesEveryMissingLevel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString deep = dir.path() + "/a/b/c";
    EXPECT_TRUE(ForceFolder(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    EXPECT_TRUE(ForceFolder(deep)) << "an existing folder is fine";
    EXPECT_TRUE(ForceFolder(dir.path() + "\\x\\\\y\\z\\")) << "backslashes, doubled and trailing";
    EXPECT_TRUE(QFileInfo(dir.path() + "/x/y/z").isDir());
}

TEST(ForceFolder, FailsWithoutRaising) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.path() + "/file");
    // A regular file stands where a folder is needed, so no level below it can be made.
    EXPECT_FALSE(ForceFolder(dir.path() + "/file/a/b"));
    EXPECT_FALSE(ForceFolder(""));
    // A relative path's first name is its root, as a drive would be, and is never created.
    struct CurrentFolder {
        // The folder is saved on construction and restored by the destructor, even when a failed
        // assertion leaves the test early. This object is destroyed before dir, so the process has
        // left the temporary folder by the time that is deleted.
        QString saved = QDir::currentPath();
        ~CurrentFolder() { QDir::setCurrent(saved); }
    } restore;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_FALSE(ForceFolder("Z:\\x\\y"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Z:"));
    // Once the first name exists, the levels below it are created as usual: here x and then y.
    ASSERT_TRUE(QDir().mkdir("Y:"));
    EXPECT_TRUE(ForceFolder("Y:\\x\\y"));
    EXPECT_TRUE(QFileInfo(dir.path() + "/Y:/x/y").isDir());
}

TEST(ForceFolder, StopsAtAFolderThatRefusesNewFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.path() + "/locked";
    ASSERT_TRUE(QDir().mkdir(locked));
    ImmutableGuard guard(locked);
    REQUIRE_IMMUTABLE(guard);
    EXPECT_FALSE(ForceFolder(locked + "/a/b"));
    EXPECT_FALSE(QFileInfo::exists(locked + "/a"));
}

TEST(CreateEmptyFile, CreatesFoldersAndEmptiesAnExistingFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fresh = dir.path() + "/logs/today/run.log";
    EXPECT_TRUE(CreateEmptyFile(fresh));
    EXPECT_TRUE(QFileInfo(fresh).isFile());
    EXPECT_EQ(0, QFileInfo(fresh).size());

    // Success on an existing file costs its contents: the 12 bytes go down to 0.
    const QString full = dir.path() + "/full.txt";
    WriteFile(full, "old contents");
    EXPECT_TRUE(CreateEmptyFile(full));
    EXPECT_EQ(0, QFileInfo(full).size());

    // A regular file as the parent, a folder as the target and an empty path are all reported by
    // the return value.
    WriteFile(dir.path() + "/plain");
    EXPECT_FALSE(CreateEmptyFile(dir.path() + "/plain/below.txt"));
    EXPECT_FALSE(CreateEmptyFile(dir.path())) << "a folder is not a file";
    EXPECT_FALSE(CreateEmptyFile(""));
}

// ---------------------------------------------------------------- overwriting

TEST(CanOverwriteFile, PlainFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/out.pdf";
    WriteFile(file);
    EXPECT_TRUE(CanOverwriteFile(file));
    EXPECT_TRUE(CanOverwriteFile(QString(file).replace('/', '\\')));
    // False also covers a missing file, a folder and empty text, so it does not tell a caller that
    // a file is there and blocked.
    EXPECT_FALSE(CanOverwriteFile(dir.path() + "/missing.pdf"));
    EXPECT_FALSE(CanOverwriteFile(dir.path()));
    EXPECT_FALSE(CanOverwriteFile(""));
}

TEST(CanOverwriteFile, ReadOnlyFileEvenForRoot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/ro.pdf";
    WriteFile(file);
    // Root can open such a file for writing anyway, so the answer has to depend on the permission
    // bits and not only on a trial open.
    ASSERT_TRUE(
        QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_FALSE(CanOverwriteFile(file));
}

TEST(CanOverwriteFile, ImmutableFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/fixed.pdf";
    WriteFile(file);
    ImmutableGuard guard(file);
    REQUIRE_IMMUTABLE(guard);
    EXPECT_FALSE(CanOverwriteFile(file));
}

TEST(CanOverwriteFile, FileLockedThroughAnotherOpenDescription) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/busy.pdf";
    WriteFile(file);
    // An flock lock belongs to the open file description and not to the process, so one held here
    // conflicts with a second open of the same file in this process. Even a shared lock has to
    // prevent overwriting.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::flock(fd, LOCK_SH));
    EXPECT_FALSE(CanOverwriteFile(file));
    ::flock(fd, LOCK_UN);
    EXPECT_TRUE(CanOverwriteFile(file)) << "the lock is gone";
    ::close(fd);
}

TEST(CanOverwriteFile, FileWithARecordLockOfAnotherProcess) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/shared.pdf";
    WriteFile(file, "0123456789");
    // The name is encoded before the fork, so the child needs little more than system calls.
    const QByteArray name = QFile::encodeName(file);
    // The child uses ready to report that it has tried to take the lock, and the parent uses
    // release to let it go. Without this handshake the check could run before the lock exists or
    // after it is gone.
    int ready[2];
    int release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    // Record locks belong to a process and never conflict with requests from their owner, so a
    // second process has to hold this one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors or exit handlers; otherwise it
    // could delete the temporary folder that the parent still uses.
    if (child == 0) {
        // Holds a read lock on a part of the file until told to let go.
        const int fd = ::open(name.constData(), O_RDONLY);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        // Only bytes 2 to 4 of the ten are locked, so a check limited to the first byte would miss
        // it.
        lock.l_start = 2;
        lock.l_len = 3;
        const char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char ok = 'n';
    ASSERT_EQ(1, ::read(ready[0], &ok, 1));
    // The result is stored and asserted later, because a failed assertion here would leave the
    // child waiting and the pipes open.
    const bool lockedWhileHeld = CanOverwriteFile(file);
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    // A child that could not take the lock answers n, which fails here as a setup problem before
    // the stored result is judged.
    ASSERT_EQ('y', ok);
    EXPECT_FALSE(lockedWhileHeld);
    EXPECT_TRUE(CanOverwriteFile(file));
}

// ---------------------------------------------------------------- file facts

TEST(FileFacts, ModifiedTimeAndSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/p.jpg";
    WriteFile(file, QByteArray(1234, 'z'));
    const QDateTime stamp(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    {
        // The inner block closes the file before its time is read back.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    const QDateTime modified = GetFileModifiedTime(QString(file).replace('/', '\\'));
    // The result is in local time although the stamp is UTC; the comparison below still holds
    // because QDateTime compares moments, not clock readings.
    EXPECT_EQ(Qt::LocalTime, modified.timeSpec());
    EXPECT_EQ(stamp, modified);
    EXPECT_EQ(1234, GetFileSizeBytes(file));

    EXPECT_FALSE(GetFileModifiedTime(dir.path() + "/none.jpg").isValid());
    EXPECT_LT(GetFileModifiedTime(dir.path() + "/none.jpg"), modified) << "missing sorts first";
    // A missing file gives the same size as an empty one, so size alone cannot tell them apart.
    EXPECT_EQ(0, GetFileSizeBytes(dir.path() + "/none.jpg"));
}

// ---------------------------------------------------------------- program and special folders

TEST(GetAppFolder, FolderOfTheRunningProgram) {
    const QString expected = QFileInfo(LUMORA_BIN_DIR).canonicalFilePath() + "/";
    // This has to come before the application object is created below, since both ways of finding
    // the folder must give the same path.
    EXPECT_EQ(expected, GetAppFolder()) << "without an application object";
    int argc = 1;
    // QCoreApplication keeps referring to argc and argv, so they are declared before it and
    // outlive it.
    char arg0[] = "test";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    EXPECT_EQ(expected, GetAppFolder()) << "with an application object";
}

class SpecialFolders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // qgetenv returns an empty array both for an unset variable and for one set to nothing.
        // The flag keeps the two apart, so that TearDown restores the exact earlier state.
        m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        // Redirecting the configuration folder keeps these tests away from the settings of the
        // user who runs them.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + "/config"));
    }
    void TearDown() override {
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

TEST_F(SpecialFolders, ConfigurationFolderIsCreatedWithTrailingSeparator) {
    // SetUp only names this folder and does not create it, so its existence afterwards is the work
    // of the call.
    EXPECT_EQ(m_dir.path() + "/config/", GetSpecialFolder(kFolderUserConfig));
    EXPECT_TRUE(QFileInfo(m_dir.path() + "/config").isDir());
}

TEST_F(SpecialFolders, PicturesFolderFollowsTheUsersDirectories) {
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/config"));
    // The space checks that the quoted value is read whole. The folder does not exist yet and must
    // be created by the lookup.
    const QString pictures = m_dir.path() + "/My Pictures";
    WriteFile(m_dir.path() + "/config/user-dirs.dirs",
              ("XDG_PICTURES_DIR=\"" + pictures + "\"\n").toUtf8());
    EXPECT_EQ(pictures + "/", GetSpecialFolder(kFolderUserPictures));
    EXPECT_TRUE(QFileInfo(pictures).isDir());
}

TEST_F(SpecialFolders, UnknownNumberGivesEmptyText) {
    // Numbers without a known folder give empty text, with no separator added, so a caller can
    // test for it.
    EXPECT_EQ("", GetSpecialFolder(5));
    EXPECT_EQ("", GetSpecialFolder(-1));
}

} // namespace
