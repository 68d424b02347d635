// One multipage document: its name, a clash with an existing file, the page
// loop and its result.

#include "engine/UnitTImageManager.h"
#include "imaging/WorkerPool.h"
#include "support/FakePorts.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using fixtures::PdfPageCount;

namespace {

// Sources and output live in separate temporary folders, so a listing of the output folder shows
// exactly what a run left there, temporary files included.
class ConvertOneDoc : public ::testing::Test {
protected:
    QTemporaryDir src;
    QTemporaryDir out;
    fake::FakeEngineUi ui;
    // The engine is built from ui, and members are initialised in the order they are declared, so
    // ui has to stay above this line.
    TQVImageManager engine{ui, QStringLiteral("App Title")};
    TPdfFormatInfo pdf;

    void SetUp() override {
        pdf.PageW = 612;
        pdf.pageH = 792;
        pdf.Compression = PdfCompression::Lzw;
        pdf.Properties.subject = QStringLiteral("Album");
    }

    QString Src(const QString& name) const { return src.path() + QLatin1Char('/') + name; }
    QString Out(const QString& name) const { return out.path() + QLatin1Char('/') + name; }

    // Picture i is 30 + i pixels wide, so p1 to p3 measure 31, 32 and 33 and a page can be traced
    // to its source by its image width. Calling this again simply rewrites the same files.
    QStringList Pictures(int count) {
        QStringList files;
        for (int i = 1; i <= count; ++i) {
            files << Src(QStringLiteral("p%1.jpg").arg(i));
            // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only
            // in functions returning void.
            EXPECT_TRUE(fixtures::MakeJpeg(files.back(), 30 + i, 20));
        }
        return files;
    }

    TConvertInfo Request(const QStringList& files, const QString& name = "album") {
        TConvertInfo info;
        info.InOneDoc = true;
        info.DesFolder = out.path();
        info.EdtName = name;
        info.SrcFiles = files;
        info.ImageCount = static_cast<int>(files.size());
        // The request points at the fixture's own format object, so a change to pdf made before
        // the run takes effect even when the request already exists.
        info.PFormatInfo = &pdf;
        return info;
    }

    // The content is plain text and no PDF, so comparing the bytes afterwards tells an untouched
    // file from one that was written again.
    void OldAlbum() { ASSERT_TRUE(fixtures::WriteBytes(Out("album.pdf"), "old document")); }
    QByteArray Album() const { return fixtures::ReadBytes(Out("album.pdf")); }
};

} // namespace

TEST_F(ConvertOneDoc, EveryPictureAndFrameBecomesAPage) {
    QStringList files = Pictures(3);
    ASSERT_TRUE(fixtures::MakeTiff(Src("two.tif"), 2, 44));
    ASSERT_TRUE(fixtures::MakeTiff(Src("one.tif"), 1, 50));
    // The first insert gives p1, two, p2, p3 and the second p1, two, p2, one, p3. With two frames
    // in two.tif this makes six pages out of five pictures, with widths 31, 44, 44, 32, 50, 33.
    files.insert(1, Src("two.tif"));
    files.insert(3, Src("one.tif"));
    TConvertInfo info = Request(files);
    info.DesFolder += QLatin1Char('/'); // no second separator is added
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // In this mode Converted and Total count documents, so both are 1 however many pictures go in;
    // the Pictures fields below count the sources.
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(r.Total, 1);
    // What the user reads counts pictures: a two-page TIFF is one of them.
    EXPECT_EQ(r.PicturesConverted, 5);
    EXPECT_EQ(r.PicturesTotal, 5);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf"}));
    // In list order, frames in their order, however many are loaded ahead.
    EXPECT_EQ(fixtures::PdfImageWidths(Out("album.pdf")),
              std::vector<int>({31, 44, 44, 32, 50, 33}));
    EXPECT_EQ(fixtures::PdfPageSize(Out("album.pdf")), "612 x 792");
    EXPECT_EQ(fixtures::PdfInfoField(Out("album.pdf"), "Subject"), "Album");
    ASSERT_EQ(ui.progressDialogs.size(), 1u);
    EXPECT_EQ(ui.progressDialogs[0]->count, 5);
    // One step per picture, not per page: the two frames of two.tif share a step, which lets the
    // bar end exactly at its count of 5.
    EXPECT_EQ(ui.progressDialogs[0]->steps, 5);
    EXPECT_TRUE(ui.progressDialogs[0]->released);
}

TEST_F(ConvertOneDoc, EmptyNameIsRefused) {
    TConvertInfo info = Request(Pictures(1), "");
    ui.messageAnswers = {ports::mrOk};
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // The refusal comes before the document is counted, so Total is 0 as well, unlike a document
    // that was tried and failed.
    EXPECT_EQ(r.Converted, 0);
    EXPECT_EQ(r.Total, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Warning);
    EXPECT_EQ(ui.messages[0].text, "File name can't be empty");
    EXPECT_EQ(ui.messages[0].buttons, unsigned(ports::mbOK));
    EXPECT_TRUE(fixtures::FilesIn(out.path()).isEmpty());
}

TEST_F(ConvertOneDoc, ExistingDocumentAnsweredRenameSkipOrCancel) {
    struct Case {
        int answer;
        TConvertReturnInfo expected;
        QStringList files;
    };
    // Expected values are Converted, then Total. A skipped or cancelled document does not count as
    // tried, so its Total is 0; a renamed one gives 1 and 1 and stands beside the old file.
    const Case cases[] = {{ports::mrRename, {1, 1}, {"album.pdf", "album_001.pdf"}},
                          {ports::mrSkip, {0, 0}, {"album.pdf"}},
                          {ports::mrCancel, {0, 0}, {"album.pdf"}}};
    const QStringList files = Pictures(1);
    for (const Case& c : cases) {
        OldAlbum();
        // All cases share one output folder. Without this the file of the rename case would still
        // be there in the skip and cancel cases and break their listings.
        QFile::remove(Out("album_001.pdf"));
        fake::FakeEngineUi lui;
        TQVImageManager eng(lui);
        // The scripted answer sets "apply to all" although the dialog is expected not to offer it:
        // with a single document there is nothing else to apply it to.
        lui.sameNameAnswers = {{c.answer, true}};
        TConvertInfo info = Request(files);
        const TConvertReturnInfo r = eng.ConvertImages(info);
        EXPECT_EQ(r.Converted, c.expected.Converted) << c.answer;
        EXPECT_EQ(r.Total, c.expected.Total) << c.answer;
        EXPECT_EQ(fixtures::FilesIn(out.path()), c.files) << c.answer;
        EXPECT_EQ(Album(), "old document") << c.answer;
        ASSERT_EQ(lui.sameNameShown.size(), 1u);
        EXPECT_EQ(lui.sameNameShown[0].tip, "The file already exists");
        EXPECT_FALSE(lui.sameNameShown[0].applyToAllShown);
        EXPECT_EQ(lui.sameNameShown[0].fileName, Out("album.pdf"));
        if (c.answer == ports::mrRename) {
            EXPECT_EQ(PdfPageCount(Out("album_001.pdf")), 1);
        }
    }
}

TEST_F(ConvertOneDoc, OverwriteReplacesAWritableDocument) {
    OldAlbum();
    // Only a dialog answer is scripted. A writable file has to be replaced without a further
    // message box, since a question the script does not hold fails the test.
    ui.sameNameAnswers = {{ports::mrOk}};
    TConvertInfo info = Request(Pictures(2));
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(r.Total, 1);
    EXPECT_EQ(PdfPageCount(Out("album.pdf")), 2);
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf"}));
}

TEST_F(ConvertOneDoc, OverwriteOfAReadOnlyDocumentAsks) {
    const QStringList files = Pictures(1);
    // No skips the document and leaves the folder as it was; Yes falls back to the next free name.
    // Neither reply may touch the read-only file.
    const std::pair<int, QStringList> cases[] = {{ports::mrNo, {"album.pdf"}},
                                                 {ports::mrYes, {"album.pdf", "album_001.pdf"}}};
    for (const auto& [reply, expectedFiles] : cases) {
        OldAlbum();
        ASSERT_TRUE(QFile::setPermissions(Out("album.pdf"), QFile::ReadOwner));
        QFile::remove(Out("album_001.pdf"));
        fake::FakeEngineUi lui;
        TQVImageManager eng(lui, "App Title");
        // Two questions follow each other: the conflict dialog is answered with overwrite, and
        // only then does the message box report that the file cannot be overwritten.
        lui.sameNameAnswers = {{ports::mrOk}};
        lui.messageAnswers = {reply};
        TConvertInfo info = Request(files);
        const TConvertReturnInfo r = eng.ConvertImages(info);
        ASSERT_EQ(lui.messages.size(), 1u);
        EXPECT_EQ(lui.messages[0].text,
                  "Can't overwrite file \"" + Out("album.pdf") +
                      "\"\r\nClick yes to rename this file, or no to skip this file");
        EXPECT_EQ(lui.messages[0].caption, "App Title");
        EXPECT_EQ(r.Converted, reply == ports::mrYes ? 1 : 0);
        EXPECT_EQ(r.Total, reply == ports::mrYes ? 1 : 0);
        EXPECT_EQ(fixtures::FilesIn(out.path()), expectedFiles);
        EXPECT_EQ(Album(), "old document");
        // Makes the file writable again, because OldAlbum opens it for writing in the next pass
        // and an ordinary user would be refused.
        QFile::setPermissions(Out("album.pdf"), QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(ConvertOneDoc, OverwriteThatCannotCreateTheNewDocumentKeepsTheOldOne) {
    // Root passes ordinary permission bits, so a read-only folder would not stop the run; the
    // immutable attribute stops root too, but only root may set it.
    if (!fixtures::RunningAsRoot())
        GTEST_SKIP() << "locking the folder against root needs the immutable attribute";
    OldAlbum();
    ui.sameNameAnswers = {{ports::mrOk}};
    ui.messageAnswers = {ports::mrOk};
    // The folder is locked after the question was settled, before writing.
    std::unique_ptr<fixtures::ImmutableGuard> lock;
    ui.onProcessMessages = [&](fake::FakeEngineUi& u) {
        // Locks on the first call only. Creating a second guard later would replace the first one,
        // whose destructor clears the attribute in the middle of the run.
        if (u.processMessagesCalls == 1)
            lock = std::make_unique<fixtures::ImmutableGuard>(out.path());
    };
    TConvertInfo info = Request(Pictures(2));
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // Checks that the lock really took hold, for instance that the file system supports the
    // attribute; otherwise the results below would prove nothing.
    ASSERT_TRUE(lock && lock->ok());
    lock.reset();
    EXPECT_EQ(r.Converted, 0);
    // The document was tried, so it stays in Total although nothing was written. This differs from
    // Skip and Cancel in the conflict dialog, which give 0.
    EXPECT_EQ(r.Total, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Error);
    EXPECT_EQ(ui.messages[0].text, "Can not create file:" + Out("album.pdf"));
    EXPECT_EQ(Album(), "old document");
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf"}));
}

TEST_F(ConvertOneDoc, PicturesThatCannotBeReadAreLeftOut) {
    QStringList files = Pictures(2);
    ASSERT_TRUE(fixtures::WriteBytes(Src("bad.jpg"), "not a picture"));
    files.insert(1, Src("bad.jpg"));
    TConvertInfo info = Request(files);
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(r.PicturesConverted, 2);
    EXPECT_EQ(r.PicturesTotal, 3);
    EXPECT_EQ(PdfPageCount(Out("album.pdf")), 2);
    // An unreadable picture takes no step here, so the bar ends at 2 for a list of three.
    EXPECT_EQ(ui.LastProgress()->steps, 2);

    // With no readable page at all no document is written, an old one of
    // that name stays, and nothing is counted as converted. The run follows
    // another one whose page size and properties must not show up either.
    ASSERT_TRUE(fixtures::WriteBytes(Src("bad2.png"), "not a picture either"));
    ASSERT_TRUE(fixtures::WriteBytes(Out("empty.pdf"), "old document"));
    // Overwrite and rename are both tried, since they lead to different target names. The name
    // expected last in the failure list shows which one the run had settled on.
    const std::pair<int, QString> answers[] = {{ports::mrOk, "empty.pdf"},
                                               {ports::mrRename, "empty_001.pdf"}};
    for (const auto& [answer, name] : answers) {
        ui.failures.clear();
        ui.sameNameAnswers = {{answer}};
        TConvertInfo none = Request({Src("bad.jpg"), Src("bad2.png")}, "empty");
        const TConvertReturnInfo r2 = engine.ConvertImages(none);
        EXPECT_EQ(r2.Converted, 0);
        EXPECT_EQ(r2.Total, 1);
        EXPECT_EQ(r2.PicturesConverted, 0);
        EXPECT_EQ(r2.PicturesTotal, 2);
        EXPECT_EQ(fixtures::ReadBytes(Out("empty.pdf")), "old document");
        // album.pdf comes from the first run of this test. Neither a new empty_001.pdf nor a
        // temporary file may join the two old names.
        EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf", "empty.pdf"}));
        EXPECT_EQ(ui.failures,
                  QStringList({Src("bad.jpg") + ": " + TQVImageManager::kUnreadableReason,
                               Src("bad2.png") + ": " + TQVImageManager::kUnreadableReason,
                               Out(name) + ": " + TQVImageManager::kNoPageReason}));
    }
    EXPECT_TRUE(ui.messages.empty()) << "damaged data shows no box";
}

// A JPEG whose header is sound but whose data fails when its page is made
// (no passthrough with none or LZW) is one failed picture: it is named and
// the pictures after it still become pages.
TEST_F(ConvertOneDoc, DamagedJpegDataFailsOnlyItsOwnPage) {
    ASSERT_TRUE(fixtures::MakeDamagedJpeg(Src("damaged.jpg"), 300, 200));
    // Pictures(2) creates p1.jpg and p2.jpg but only the first is taken from its result; p2.jpg is
    // then named directly so that it follows the damaged one.
    const QStringList files = {Pictures(2)[0], Src("damaged.jpg"), Src("p2.jpg")};
    for (int compression : {0, 2}) {
        pdf.Compression = static_cast<PdfCompression>(compression);
        ui.failures.clear();
        // Each compression writes to its own name, c0 and c2, so the second pass meets no existing
        // file and no conflict dialog appears.
        const QString name = QStringLiteral("c%1").arg(compression);
        TConvertInfo info = Request(files, name);
        const TConvertReturnInfo r = engine.ConvertImages(info);
        EXPECT_EQ(r.Converted, 1) << compression;
        EXPECT_EQ(r.Total, 1);
        EXPECT_EQ(fixtures::PdfImageWidths(Out(name + ".pdf")), std::vector<int>({31, 32}));
        EXPECT_EQ(ui.failures,
                  QStringList({Src("damaged.jpg") + ": " + TQVImageManager::kUnreadableReason}));
        EXPECT_TRUE(ui.messages.empty()) << ui.MessageTexts().join('|').toStdString();
    }
}

TEST_F(ConvertOneDoc, MissingSourcesAreDroppedAtTheCheckOrAskedAboutInTheLoop) {
    QStringList files = Pictures(3);
    files.insert(1, Src("gone.jpg"));
    ui.messageAnswers = {ports::mrOk};
    TConvertInfo info = Request(files);
    const TConvertReturnInfo checked = engine.ConvertImages(info);
    EXPECT_EQ(checked.Converted, 1);
    // The missing picture was given and is not converted.
    EXPECT_EQ(checked.PicturesConverted, 3);
    EXPECT_EQ(checked.PicturesTotal, 4);
    // The run edits the request it is given, so a caller that needs the full list afterwards has
    // to keep a copy.
    EXPECT_EQ(info.SrcFiles.size(), 3) << "the missing source is removed from the list";
    EXPECT_EQ(PdfPageCount(Out("album.pdf")), 3);

    // Vanishing after the check, answered No: the pages so far stay.
    fake::FakeEngineUi lui;
    TQVImageManager eng(lui);
    lui.messageAnswers = {ports::mrNo};
    // The first call comes after the check for missing sources, so p2.jpg passes the check and is
    // then missed in the page loop.
    lui.onProcessMessages = [&](fake::FakeEngineUi& u) {
        if (u.processMessagesCalls == 1)
            QFile::remove(Src("p2.jpg"));
    };
    TConvertInfo again = Request({Src("p1.jpg"), Src("p2.jpg"), Src("p3.jpg")}, "part");
    const TConvertReturnInfo r = eng.ConvertImages(again);
    ASSERT_EQ(lui.messages.size(), 1u);
    EXPECT_EQ(lui.messages[0].text, "Source file does not exist. Skip all?");
    EXPECT_EQ(lui.failures,
              QStringList({Src("p2.jpg") + ": " + TQVImageManager::kDisappearedReason}));
    // Answering No ends the run before p3.jpg. The unfinished document gives Converted 0 and Total
    // 1, while the picture counts still report the one page that was kept.
    EXPECT_EQ(r.Converted, 0);
    EXPECT_EQ(r.Total, 1);
    // The document is on disk with the one picture it holds.
    EXPECT_EQ(r.PicturesConverted, 1);
    EXPECT_EQ(r.PicturesTotal, 3);
    EXPECT_EQ(PdfPageCount(Out("part.pdf")), 1);
}

// The cancel comes while the workers are loading the following pictures,
// which are slow to decode: the run stops them and waits for none.
TEST_F(ConvertOneDoc, CancelKeepsThePagesSoFarAndReportsNoDocument) {
    // ProcessMessages may run before a progress dialog exists, hence the null test. One step means
    // that the first page is done and the noise pictures are next.
    ui.onProcessMessages = [](fake::FakeEngineUi& u) {
        if (u.LastProgress() && u.LastProgress()->steps == 1)
            u.LastProgress()->cancel = true;
    };
    ASSERT_TRUE(fixtures::MakeNoisePng(Src("noise.png"), 3000, 2500));
    const QString noise = Src("noise.png");
    // The same 7.5 million pixel file is listed three times, which gives slow loads for the price
    // of one file.
    TConvertInfo info = Request(Pictures(1) + QStringList({noise, noise, noise}));
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(imaging::WorkerJobsPending(), 0) << "a worker still runs";
    // A cancelled run that keeps its pages reports Converted 1 with Total 0, the reverse of the 0
    // and 1 given after No to a vanished picture.
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(r.Total, 0);
    EXPECT_EQ(PdfPageCount(Out("album.pdf")), 1);
    EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf"}));
}

// Archival files take no LZW: the run says so once and writes Flate.
TEST_F(ConvertOneDoc, ArchivalRunWithLzwSaysSoOnceAndWritesFlate) {
    pdf.PdfA = true;
    ui.messageAnswers = {ports::mrOk};
    TConvertInfo info = Request(Pictures(3));
    engine.ConvertImages(info);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Information);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("Flate")));
    const QByteArray album = Album();
    // The raw bytes are searched. Exactly three hits mean one per picture, so no other stream may
    // name this filter in plain text.
    EXPECT_EQ(album.count("/FlateDecode"), 3);
    EXPECT_FALSE(album.contains("/LZWDecode"));
    EXPECT_TRUE(album.contains("/GTS_PDFA1"));
}

// Stopping a run that would replace a document keeps the old document
// exactly, and leaves no temporary file: by Cancel, or by No to a picture
// that disappeared.
TEST_F(ConvertOneDoc, AStoppedOverwriteKeepsTheOldDocument) {
    const QStringList files = Pictures(3);
    for (bool cancel : {true, false}) {
        OldAlbum();
        fake::FakeEngineUi lui;
        TQVImageManager eng(lui);
        lui.sameNameAnswers = {{ports::mrOk}};
        // Only the pass that loses a picture scripts a reply. In the cancel pass a message box
        // would find no answer and fail the test.
        if (!cancel)
            lui.messageAnswers = {ports::mrNo};
        lui.onProcessMessages = [&](fake::FakeEngineUi& u) {
            // Acts only once the first page is in the new document, so there is a partly written
            // file to discard. Further calls at the same step repeat the action without effect.
            if (!u.LastProgress() || u.LastProgress()->steps != 1)
                return;
            if (cancel)
                u.LastProgress()->cancel = true;
            else
                QFile::remove(Src("p2.jpg"));
        };
        TConvertInfo info = Request(files);
        const TConvertReturnInfo r = eng.ConvertImages(info);
        EXPECT_EQ(Album(), "old document") << cancel;
        EXPECT_EQ(fixtures::FilesIn(out.path()), QStringList({"album.pdf"})) << cancel;
        // Nothing new is kept here, so Converted is 0 even after Cancel, unlike a cancelled run
        // that had no old document to protect.
        EXPECT_EQ(r.Converted, 0) << cancel;
        EXPECT_TRUE(lui.written.isEmpty()) << cancel;
        // Puts p2.jpg back at the size Pictures gave it, so each pass starts with all three
        // sources whatever the order of the loop.
        ASSERT_TRUE(fixtures::MakeJpeg(Src("p2.jpg"), 32, 20));
    }
}
