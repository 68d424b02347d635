// The list engine against an in-memory view: adding files and folders,
// refusals, cancelling, removing, moving and the four sort orders.

#include "engine/ListSortOrder.h"
#include "engine/UnitTImageManager.h"
#include "support/FakePorts.h"
#include "util/FileNameCodec.h"
#include "util/UnitUtility.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shared fake view, sorting with the list's own merge sort: once files go
// missing the comparisons are not a strict weak ordering, which
// std::stable_sort does not allow.
class ListView : public fake::FakeThumbnailView {
public:
    void Sort(const std::function<int(int, int)>& compare) override {
        std::vector<Entry> sorted;
        for (int from : engine::SortedOrder(ImageCount(), compare))
            sorted.push_back(entries.at(static_cast<size_t>(from)));
        entries = std::move(sorted);
    }
};

// What the user saw of one add request, sampled whenever the engine lets
// window messages through.
struct Sample {
    QString text;
    int lockDepth;
    TManagerStatus status;
};

class ImageListTest : public ::testing::Test {
protected:
    ImageListTest() : engine(ui) {
        ui.onProcessMessages = [this](fake::FakeEngineUi& u) {
            samples.push_back({u.LastProgress()->text, view.lockDepth, engine.Status()});
            if (onMessages)
                onMessages(*u.LastProgress());
        };
    }

    QString File(const QString& rel, const QByteArray& content = "IMG") {
        const QString path = Path(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    QString Folder(const QString& rel) {
        const QString path = Path(rel);
        QDir().mkpath(path);
        return path;
    }
    QString Path(const QString& rel) const { return tmp.path() + QLatin1Char('/') + rel; }
    QStringList Paths(const QStringList& rels) const {
        QStringList out;
        for (const QString& rel : rels)
            out.append(Path(rel));
        return out;
    }

    void AddFiles(const QStringList& files) {
        TAddImageInfo info;
        info.Mode = mdAddSelected;
        info.ImageFiles = files;
        engine.AddImages(info, &view);
    }
    void AddFolder(const QString& dir, bool recursive) {
        TAddImageInfo info;
        info.Mode = mdAddFolder;
        info.Dir = dir;
        info.Recursive = recursive;
        engine.AddImages(info, &view);
    }
    QStringList Captions() const {
        QStringList out;
        for (const auto& e : view.entries)
            out.append(e.caption);
        return out;
    }
    QStringList SampledTexts() const {
        QStringList out;
        for (const Sample& s : samples)
            out.append(s.text);
        return out;
    }
    // The lists given to the can't-add dialog by the last request that showed it.
    const QStringList& Existing() const { return ui.imageExistLists.back().first; }
    const QStringList& Invalid() const { return ui.imageExistLists.back().second; }

    QTemporaryDir tmp;
    fake::FakeEngineUi ui;
    ListView view;
    TQVImageManager engine;
    std::vector<Sample> samples;
    std::function<void(fake::ProgressRecord&)> onMessages;
};

TEST_F(ImageListTest, AddsFilesInRequestOrderWithTheirNamesAsCaptions) {
    const QStringList files = {File("b.jpg"), File("a.png"), File("c.gif")};
    AddFiles(files);
    EXPECT_EQ(view.FileNames(), files);
    EXPECT_EQ(Captions(), (QStringList{"b.jpg", "a.png", "c.gif"}));

    ASSERT_EQ(ui.progressDialogs.size(), 1u);
    const fake::ProgressRecord& progress = *ui.LastProgress();
    EXPECT_EQ(progress.text, "Loading...");
    EXPECT_EQ(progress.count, 3);
    EXPECT_EQ(progress.steps, 3);
    EXPECT_TRUE(progress.released);
    EXPECT_TRUE(ui.imageExistLists.empty());
    EXPECT_EQ(view.lockDepth, 0);
    EXPECT_EQ(engine.Status(), msIdle);
}

TEST_F(ImageListTest, LoadsWithPaintingSuspendedAndLetsMessagesThroughAfterEachFile) {
    AddFiles({File("a.jpg"), File("b.jpg")});
    // Once after "Analysing..." shows, then once per loaded file.
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(SampledTexts(), (QStringList{"Analysing...", "Loading...", "Loading..."}));
    EXPECT_EQ(samples[0].lockDepth, 0);
    EXPECT_EQ(samples[0].status, msIdle);
    for (size_t i = 1; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].lockDepth, 1);
        EXPECT_EQ(samples[i].status, msLoad);
    }
}

TEST_F(ImageListTest, RefusesDuplicatesAndUnreadableFilesAndReportsThemOnce) {
    const QString a = File("a.jpg");
    const QString bad = File("broken.jpg", "not a picture");
    const QString missing = Path("gone.jpg");
    view.unreadable = {bad, missing};
    AddFiles({a});
    AddFiles({a, bad, a, missing});
    EXPECT_EQ(view.FileNames(), QStringList{a});
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Existing(), (QStringList{a, a}));
    EXPECT_EQ(Invalid(), (QStringList{bad, missing}));
    // A duplicate is passed over at once: only the two loads step the gauge.
    EXPECT_EQ(ui.LastProgress()->steps, 2);
}

TEST_F(ImageListTest, SamePathTwiceInOneRequestAddsItOnce) {
    const QString a = File("a.jpg");
    AddFiles({a, a});
    EXPECT_EQ(view.FileNames(), QStringList{a});
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Existing(), QStringList{a});
    EXPECT_TRUE(Invalid().isEmpty());
}

TEST_F(ImageListTest, PathsThatDifferOnlyInCaseAreDifferentEntries) {
    const QString lower = File("pics/a.jpg");
    const QString upper = File("Pics/A.JPG");
    AddFiles({lower, upper});
    EXPECT_EQ(view.FileNames(), (QStringList{lower, upper}));
    EXPECT_TRUE(engine.ImageExists(lower, &view));
    EXPECT_FALSE(engine.ImageExists(Path("pics/A.jpg"), &view));
    EXPECT_TRUE(ui.imageExistLists.empty());
}

// The scan takes what a drop takes: every name a reader is registered for.
TEST_F(ImageListTest, FolderScanTakesEveryReadableNameAndNothingElse) {
    const QStringList taken = {File("x.jpeg"), File("y.tiff"), File("z.JPG"), File("w.png"),
                               File("v.jpe"),  File("u.jif"),  File("t.PPM"), File("s.pgm"),
                               File("r.pbm"),  File("q.dib")};
    File("notes.txt");
    File("noext");
    File("movie.avi");
    File("clip.mpg");
    File("clip.wmv");
    File("font.ttf");
    AddFolder(tmp.path(), false);
    QStringList expected = taken;
    expected.sort(); // the listing order is by name
    EXPECT_EQ(view.FileNames(), expected);
    EXPECT_EQ(ui.LastProgress()->maxValue, taken.size());
    EXPECT_TRUE(ui.messages.empty());
}

// Names are bytes here: a picture whose name or folder is not valid UTF-8 is
// listed under a path that opens that very file.
TEST_F(ImageListTest, FolderScanKeepsNamesThatAreNotUtf8) {
    const QByteArray folder = QFile::encodeName(tmp.path()) + "/sub\xff";
    const QByteArray picture = folder + "/caf\xe9.jpg";
    ASSERT_EQ(::mkdir(folder.constData(), 0777), 0);
    const int fd = ::open(picture.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    AddFolder(tmp.path(), true);
    ASSERT_EQ(view.FileNames().size(), 1);
    EXPECT_EQ(platform::EncodeFileName(view.FileNames()[0]), picture);
    EXPECT_EQ(Captions(), QStringList{QStringLiteral("caf\uFFFD.jpg")}); // shown readable
    EXPECT_TRUE(ui.messages.empty());
}

// A folder without a picture is not passed over in silence.
TEST_F(ImageListTest, FolderWithoutPicturesSaysSo) {
    File("notes.txt");
    File("movie.avi");
    File("sub/inside.png");
    ui.messageAnswers = {ports::mrOk, ports::mrOk};
    AddFolder(tmp.path() + "/", false);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Information);
    EXPECT_EQ(ui.messages[0].text, "No pictures were found in the folder:\r\n" + tmp.path() + "/");
    EXPECT_TRUE(view.FileNames().isEmpty());
    EXPECT_TRUE(ui.imageExistLists.empty());

    ui.messages.clear();
    Folder("empty");
    AddFolder(Path("empty"), true);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              "No pictures were found in the folder or its sub-folders:\r\n" + Path("empty"));

    ui.messages.clear();
    AddFolder(tmp.path(), true); // the sub-folder's picture is found: no message
    EXPECT_EQ(view.FileNames(), QStringList{Path("sub/inside.png")});
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ImageListTest, FolderAddedTwiceReportsEveryFileAsExisting) {
    File("a.png");
    File("b.png");
    AddFolder(tmp.path(), false);
    const QStringList first = view.FileNames();
    ASSERT_EQ(first.size(), 2);
    AddFolder(tmp.path() + "/", false); // the separator is not doubled
    EXPECT_EQ(view.FileNames(), first);
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Existing(), first);
}

// A folder is never a picture, whatever its name; with sub-folders its
// pictures are taken.
TEST_F(ImageListTest, SubFolderNamedLikeAPictureIsScannedNeverOffered) {
    const QString a = File("a.png");
    Folder("holiday.jpg");
    const QString inside = File("holiday.jpg/c.png");

    AddFolder(tmp.path(), false);
    EXPECT_EQ(view.FileNames(), QStringList{a});
    EXPECT_TRUE(ui.imageExistLists.empty());

    view.Clear();
    AddFolder(tmp.path(), true);
    EXPECT_EQ(view.FileNames(), (QStringList{a, inside}));
    EXPECT_TRUE(ui.imageExistLists.empty());
}

// Every folder whose entries cannot be listed is named among the refused,
// with the system's reason; the readable ones are added.
TEST_F(ImageListTest, FoldersThatCannotBeReadAreNamed) {
    const QString a = File("pics/a.png");
    File("pics/locked/b.png");
    File("pics/sub/shut/c.png");
    const QStringList locked = {Path("pics/locked"), Path("pics/sub/shut")};
    for (const QString& folder : {tmp.path(), Path("pics"), Path("pics/sub")})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    for (const QString& folder : locked)
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0300), 0);
    // Permissions do not hold for root: the scan runs as "nobody" then.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    AddFolder(Path("pics"), true);
    if (asRoot) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    for (const QString& folder : locked)
        ::chmod(QFile::encodeName(folder).constData(), 0700);

    EXPECT_EQ(view.FileNames(), QStringList{a});
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Invalid(), locked);
    EXPECT_EQ(ui.invalidTypes, QStringList(2, "Folder cannot be read: Permission denied"));
    EXPECT_TRUE(ui.messages.empty()) << "no 'no pictures' box beside the refusals";
}

TEST_F(ImageListTest, RecursiveScanListsFilesBeforeSubFoldersDepthFirst) {
    File("a.png");
    File("b.png");
    File("s/c.png");
    File("s/t/d.png");
    File("u/e.png");
    AddFolder(tmp.path(), true);
    EXPECT_EQ(view.FileNames(), Paths({"a.png", "b.png", "s/c.png", "s/t/d.png", "u/e.png"}));
}

TEST_F(ImageListTest, RecursiveScanVisitsEachFolderOnceThroughLinks) {
    File("a.png");
    File("s/b.png");
    ASSERT_TRUE(QFile::link(tmp.path(), Path("s/loop")));
    ASSERT_TRUE(QFile::link(Path("s"), Path("t_again")));
    AddFolder(tmp.path(), true);
    // "loop" leads back to the top, "t_again" to s, which was scanned already.
    EXPECT_EQ(view.FileNames(), Paths({"a.png", "s/b.png"}));
}

TEST_F(ImageListTest, MissingOrEmptyFolderAddsNothingAndSaysSo) {
    ui.messageAnswers = {ports::mrOk, ports::mrOk, ports::mrOk};
    for (const QString& dir : {Path("missing"), Folder("empty"), QString()}) {
        samples.clear();
        AddFolder(dir, true);
        EXPECT_TRUE(view.entries.empty());
        EXPECT_FALSE(samples.empty());
        EXPECT_FALSE(SampledTexts().contains("Loading...")) << dir.toStdString();
        EXPECT_EQ(ui.LastProgress()->text, "Analysing...");
        EXPECT_FALSE(ui.LastProgress()->shown);
        EXPECT_TRUE(ui.LastProgress()->released);
    }
    EXPECT_TRUE(ui.imageExistLists.empty());
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_TRUE(ui.messages[0].text.endsWith(Path("missing")));
}

TEST_F(ImageListTest, CancelWhileAnalysingAddsNothingEvenFromScannedFolders) {
    File("s/a.png");
    File("t/b.png");
    File("c.png");
    // The first pass comes right after the dialog shows; the second after the
    // first sub-folder ("s") has been scanned.
    onMessages = [this](fake::ProgressRecord& p) {
        if (samples.size() == 2)
            p.cancel = true;
    };
    AddFolder(tmp.path(), true);
    EXPECT_TRUE(view.entries.empty());
    EXPECT_EQ(ui.LastProgress()->text, "Analysing...");
    EXPECT_TRUE(ui.imageExistLists.empty());
}

TEST_F(ImageListTest, CancelWhileLoadingKeepsWhatWasAddedAndStillReports) {
    const QStringList files = {File("a.jpg"), File("b.jpg"), File("c.jpg"), File("d.jpg")};
    AddFiles({files[0]});
    onMessages = [](fake::ProgressRecord& p) {
        if (p.text == "Loading..." && p.steps == 1)
            p.cancel = true; // clicked while the second new file loads
    };
    AddFiles(files);
    EXPECT_EQ(view.FileNames(), (QStringList{files[0], files[1], files[2]}));
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Existing(), QStringList{files[0]});
    EXPECT_EQ(view.lockDepth, 0);
    EXPECT_EQ(engine.Status(), msIdle);
}

TEST_F(ImageListTest, ErrorWhileLoadingCleansUpReportsAndPassesOn) {
    const QString a = File("a.jpg");
    const QString b = File("b.jpg");
    AddFiles({a});
    onMessages = [](fake::ProgressRecord& p) {
        if (p.text == "Loading...")
            throw std::runtime_error("lost");
    };
    EXPECT_THROW(AddFiles({a, b}), std::runtime_error);
    EXPECT_EQ(view.FileNames(), (QStringList{a, b}));
    ASSERT_EQ(ui.imageExistLists.size(), 1u);
    EXPECT_EQ(Existing(), QStringList{a});
    EXPECT_TRUE(ui.LastProgress()->released);
    EXPECT_EQ(view.lockDepth, 0);
    EXPECT_EQ(engine.Status(), msIdle);
}

TEST_F(ImageListTest, ProgressCarriesTheSkinWhileAnalysingOnly) {
    const QString skin = File("look.ini", "QWidget {}");
    engine.Initialize(skin);
    std::vector<QString> skins;
    onMessages = [&](fake::ProgressRecord& p) { skins.push_back(p.skinName); };
    AddFiles({File("a.jpg")});
    EXPECT_EQ(skins, (std::vector<QString>{skin, QString()}));
}

TEST_F(ImageListTest, EveryOperationIgnoresAMissingView) {
    TAddImageInfo info;
    info.ImageFiles = {File("a.jpg")};
    engine.AddImages(info, nullptr);
    engine.RemoveImages(mdRemoveAll, nullptr);
    engine.MoveImage(0, 1, nullptr);
    engine.SortImages(smByName, stAscend, nullptr);
    EXPECT_FALSE(engine.ImageExists(info.ImageFiles[0], nullptr));
    EXPECT_TRUE(ui.progressDialogs.empty());
    EXPECT_EQ(ui.processMessagesCalls, 0);
}

TEST_F(ImageListTest, RemoveAndMoveWorkOnTheViewOnly) {
    const QStringList files = {File("a.jpg"), File("b.jpg"), File("c.jpg"), File("d.jpg")};
    AddFiles(files);
    engine.MoveImage(3, 1, &view);
    EXPECT_EQ(view.FileNames(), (QStringList{files[0], files[3], files[1], files[2]}));
    engine.MoveImage(0, 2, &view);
    EXPECT_EQ(view.FileNames(), (QStringList{files[3], files[1], files[0], files[2]}));

    view.entries[1].selected = true;
    view.entries[3].selected = true;
    engine.RemoveImages(mdRemoveSelected, &view);
    EXPECT_EQ(view.FileNames(), (QStringList{files[3], files[0]}));
    engine.RemoveImages(mdRemoveSelected, &view); // nothing selected
    EXPECT_EQ(view.ImageCount(), 2);
    engine.RemoveImages(mdRemoveAll, &view);
    EXPECT_EQ(view.ImageCount(), 0);
    for (const QString& f : files)
        EXPECT_TRUE(QFileInfo::exists(f));
}

// ---- sorting ----

class ImageListSortTest : public ImageListTest {
protected:
    QStringList Sorted(TSortMode mode, TSortType type) {
        engine.SortImages(mode, type, &view);
        QStringList names;
        for (const auto& e : view.entries)
            names.append(QFileInfo(e.fileName).fileName());
        return names;
    }
    static QStringList Reversed(QStringList list) {
        std::reverse(list.begin(), list.end());
        return list;
    }
    static void SetTime(const QString& path, const QDateTime& time) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    }
};

TEST_F(ImageListSortTest, ByNameLowersOnlyAsciiCapitalsAndComparesCodeUnits) {
    AddFiles({File("b.jpg"), File("A.jpg"), File("a2.jpg"), File(QString::fromUtf8("\xc3\x84.jpg")),
              File("s/_x.jpg")});
    // "_" (5F) sorts before "A" once that is lowered to "a" (61); "." (2E)
    // before "2" (32); "Ä" is not lowered and sorts last.
    const QStringList ascending = {"_x.jpg", "A.jpg", "a2.jpg", "b.jpg",
                                   QString::fromUtf8("\xc3\x84.jpg")};
    EXPECT_EQ(Sorted(smByName, stAscend), ascending);
    EXPECT_EQ(Sorted(smByName, stDescend), Reversed(ascending));
}

TEST_F(ImageListSortTest, ByTypeIsCaseSensitiveShorterPrefixFirst) {
    AddFiles({File("a.jpg"), File("b.jpeg"), File("c.bmp"), File("d.BMP"), File("e"), File("f.JPG"),
              File("g.jpg")});
    const QStringList ascending = {"e", "d.BMP", "f.JPG", "c.bmp", "b.jpeg", "a.jpg", "g.jpg"};
    EXPECT_EQ(Sorted(smByType, stAscend), ascending);
    EXPECT_EQ(Sorted(smByType, stDescend), Reversed(ascending));
}

TEST_F(ImageListSortTest, BySizeWithEqualSizesFollowsNames) {
    AddFiles(
        {File("c.png", "12345"), File("b.png", "123"), File("a.png", "12345"), File("d.png", "1")});
    const QStringList ascending = {"d.png", "b.png", "a.png", "c.png"};
    EXPECT_EQ(Sorted(smBySize, stAscend), ascending);
    EXPECT_EQ(Sorted(smBySize, stDescend), Reversed(ascending));
}

TEST_F(ImageListSortTest, ByDateComparesToTheSecondThenNames) {
    const QDateTime base(QDate(2024, 3, 5), QTime(10, 0, 0));
    const QString c = File("c.png");
    const QString b = File("b.png");
    const QString a = File("a.png");
    const QString d = File("d.png");
    SetTime(c, base.addMSecs(100));
    SetTime(b, base.addMSecs(900)); // the same second as c: the names decide
    SetTime(a, base.addSecs(61));
    SetTime(d, base.addSecs(-3600));
    AddFiles({c, b, a, d});
    const QStringList ascending = {"d.png", "b.png", "c.png", "a.png"};
    EXPECT_EQ(Sorted(smByDateModified, stAscend), ascending);
    EXPECT_EQ(Sorted(smByDateModified, stDescend), Reversed(ascending));
}

// In the hour that repeats when summer time ends, the wall clock goes back;
// the order is that of the instants.
TEST_F(ImageListSortTest, ByDateComparesInstantsAcrossTheEndOfSummerTime) {
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    const QString early = File("z-early.png"); // 02:30 summer time
    const QString late = File("a-late.png");   // 02:10 winter time, 40 minutes later
    SetTime(early, QDateTime(QDate(2023, 10, 29), QTime(0, 30), Qt::UTC));
    SetTime(late, QDateTime(QDate(2023, 10, 29), QTime(1, 10), Qt::UTC));
    AddFiles({late, early});
    ASSERT_GT(GetFileModifiedTime(early).time(), GetFileModifiedTime(late).time())
        << "the wall clock must read later for the earlier file";
    EXPECT_EQ(Sorted(smByDateModified, stAscend), (QStringList{"z-early.png", "a-late.png"}));
    EXPECT_EQ(Sorted(smByDateModified, stDescend), (QStringList{"a-late.png", "z-early.png"}));
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    ::tzset();
}

TEST_F(ImageListSortTest, MissingFilesStayListedAndTheSortFinishes) {
    const QStringList files = {File("a.png", "111"), File("b.png", "1"), File("c.png", "11"),
                               File("d.png", "1111")};
    AddFiles(files);
    QFile::remove(files[2]);
    for (TSortMode mode : {smBySize, smByDateModified}) {
        Sorted(mode, stAscend);
        QStringList names = view.FileNames();
        names.sort();
        EXPECT_EQ(names, files);
    }
}

TEST_F(ImageListSortTest, EmptyAndSingleEntryListsAreUnchanged) {
    EXPECT_TRUE(Sorted(smByName, stDescend).isEmpty());
    AddFiles({File("a.png")});
    EXPECT_EQ(Sorted(smBySize, stDescend), QStringList{"a.png"});
}

TEST(ListSortOrder, AnyComparisonGivesAPermutation) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> result(-1, 1);
    for (int count : {0, 1, 2, 3, 7, 16, 100, 1000}) {
        int calls = 0;
        const std::vector<int> order = engine::SortedOrder(count, [&](int a, int b) {
            ++calls;
            EXPECT_TRUE(a >= 0 && a < count && b >= 0 && b < count);
            return result(random);
        });
        std::vector<int> seen = order;
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(static_cast<size_t>(count));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(seen, all) << count;
        EXPECT_LE(calls, count * 10) << count; // n log n, never runaway
    }
}

TEST(ListSortOrder, SortsAndKeepsEqualEntriesInOrder) {
    const std::vector<int> keys = {5, 1, 4, 1, 5, 9, 2, 6};
    const std::vector<int> order =
        engine::SortedOrder(static_cast<int>(keys.size()), [&](int a, int b) {
            return keys[static_cast<size_t>(a)] - keys[static_cast<size_t>(b)];
        });
    EXPECT_EQ(order, (std::vector<int>{1, 3, 6, 2, 0, 4, 7, 5}));
}

} // namespace
