// One PDF per picture: counting, progress, missing sources, multi-frame
// naming, failures and cancel. Output is read back with qpdf and pdfinfo.

#include "engine/UnitTImageManager.h"
#include "imaging/WorkerPool.h"
#include "support/FakePorts.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <set>

using fixtures::PdfPageCount;

namespace {

// Sources and results share one folder here, so the listings in these tests name the pictures as
// well as the PDFs.
class ConvertSeparate : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fake::FakeEngineUi ui;
    // Takes ui as an argument and therefore has to be declared after it.
    TQVImageManager engine{ui, QStringLiteral("App Title")};
    TPdfFormatInfo pdf;

    void SetUp() override {
        pdf.PageW = 595;
        pdf.pageH = 842;
        pdf.Compression = PdfCompression::Dct;
        pdf.Properties.title = QStringLiteral("Holiday");
        pdf.Properties.author = QStringLiteral("Ann");
    }

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

    QString Jpeg(const QString& name, int w = 64, int h = 48) {
        EXPECT_TRUE(fixtures::MakeJpeg(Path(name), w, h));
        return Path(name);
    }

    // Sources paired with destinations "<source name>.pdf" in the same folder.
    TConvertInfo Request(const QStringList& src, const QStringList& des) {
        TConvertInfo info;
        info.SrcFiles = src;
        // The entries pair up by index: source 0 goes to destination 0. The list is optional, and
        // setting it, even to an empty one, differs from leaving it unset.
        info.DesFiles = des;
        info.ImageCount = static_cast<int>(src.size());
        info.PFormatInfo = &pdf;
        return info;
    }
};

} // namespace

// The two pictures differ in size and type, yet both pages measure 595 x 842: the page size comes
// from the format settings, not from the picture.
TEST_F(ConvertSeparate, EveryPictureBecomesAOnePageDocument) {
    ASSERT_TRUE(fixtures::MakePng(Path("b.png"), 100, 50, true));
    TConvertInfo info =
        Request({Jpeg("a.jpg", 1000, 500), Path("b.png")}, {Path("a.pdf"), Path("b.pdf")});
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 2);
    EXPECT_EQ(r.Total, 2);
    // The run takes the list out of the request, so a second run with the same object would need
    // its destinations set again.
    EXPECT_FALSE(info.DesFiles.has_value()) << "the destination list is released";
    EXPECT_TRUE(ui.messages.empty());
    for (const char* out : {"a.pdf", "b.pdf"}) {
        EXPECT_EQ(PdfPageCount(Path(out)), 1) << out;
        EXPECT_EQ(fixtures::PdfPageSize(Path(out)), "595 x 842") << out;
        EXPECT_EQ(fixtures::PdfInfoField(Path(out), "Title"), "Holiday") << out;
        EXPECT_EQ(fixtures::PdfInfoField(Path(out), "Author"), "Ann") << out;
    }
    ASSERT_EQ(ui.progressDialogs.size(), 1u);
    const fake::ProgressRecord& p = *ui.progressDialogs[0];
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.text, "Converting...");
    EXPECT_EQ(p.steps, 2);
    EXPECT_TRUE(p.released);
    EXPECT_EQ(engine.Status(), msIdle);
}

TEST_F(ConvertSeparate, SkipMarkersKeepSourcesAndDestinationsPaired) {
    // The literal "skip" in place of a path leaves that source out while keeping its slot, so
    // c.jpg still meets c.pdf. The slot counts in Total and in the dialog's count, but takes no
    // step: 3, 3 and 2.
    TConvertInfo info = Request({Jpeg("a.jpg"), Jpeg("b.jpg"), Jpeg("c.jpg")},
                                {Path("a.pdf"), "skip", Path("c.pdf")});
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 2);
    EXPECT_EQ(r.Total, 3);
    EXPECT_EQ(ui.LastProgress()->count, 3);
    EXPECT_EQ(ui.LastProgress()->steps, 2);
    EXPECT_EQ(fixtures::FilesIn(dir.path()),
              QStringList({"a.jpg", "a.pdf", "b.jpg", "c.jpg", "c.pdf"}));
}

TEST_F(ConvertSeparate, EmptyDestinationListConvertsNothingAndShowsNothing) {
    // The list is set but empty, so there is one source and no destination. The run ends before a
    // progress dialog is created.
    TConvertInfo info = Request({Jpeg("a.jpg")}, {});
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 0);
    EXPECT_EQ(r.Total, 0);
    EXPECT_TRUE(ui.progressDialogs.empty());
}

TEST_F(ConvertSeparate, MissingSourcesAtTheCheckAreAskedAboutOnce) {
    TConvertInfo info = Request({Path("gone1.jpg"), Jpeg("b.jpg"), Path("gone2.jpg")},
                                {Path("x.pdf"), Path("y.pdf"), Path("z.pdf")});
    // One reply is scripted for two missing files, so asking once per file would fail the test.
    ui.messageAnswers = {ports::mrOk};
    const TConvertReturnInfo r = engine.ConvertImages(info);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Error);
    EXPECT_EQ(ui.messages[0].text, "Source file does't exist.Skip all?");
    EXPECT_EQ(ui.messages[0].buttons, unsigned(ports::mbOK | ports::mbCancel));
    EXPECT_EQ(ui.messages[0].caption, "App Title");
    EXPECT_EQ(r.Converted, 1);
    // Total still counts the two missing pictures, so the user sees 1 of 3 and not 1 of 1.
    EXPECT_EQ(r.Total, 3);
    // b.jpg still goes to its own destination.
    EXPECT_EQ(fixtures::FilesIn(dir.path()), QStringList({"b.jpg", "y.pdf"}));
}

TEST_F(ConvertSeparate, CancelAtTheCheckConvertsNothing) {
    TConvertInfo info = Request({Jpeg("a.jpg"), Path("gone.jpg")}, {Path("a.pdf"), Path("g.pdf")});
    ui.messageAnswers = {ports::mrCancel};
    const TConvertReturnInfo r = engine.ConvertImages(info);
    EXPECT_EQ(r.Converted, 0);
    EXPECT_EQ(r.Total, 0);
    // Cancel at the check empties the caller's source list, and a.jpg is not converted although it
    // exists.
    EXPECT_TRUE(info.SrcFiles.isEmpty());
    EXPECT_TRUE(ui.progressDialogs.empty());
    EXPECT_FALSE(QFile::exists(Path("a.pdf")));
}

TEST_F(ConvertSeparate, SourcesVanishingDuringTheRunAreAskedAbout) {
    struct Case {
        int reply;
        int converted;
        QStringList files;
    };
    // After Yes both missing pictures are passed over and a and d convert, which gives 2. After No
    // the run ends at b.jpg, so d.jpg is never reached and only a counts.
    const Case cases[] = {{ports::mrYes, 2, {"a.jpg", "a.pdf", "d.jpg", "d.pdf"}},
                          {ports::mrNo, 1, {"a.jpg", "a.pdf", "d.jpg"}}};
    for (const Case& c : cases) {
        // A fresh folder for each case, since the hook deletes sources and the run leaves PDFs
        // that would upset the next listing.
        QTemporaryDir local;
        auto at = [&](const char* n) { return local.path() + "/" + n; };
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            ASSERT_TRUE(fixtures::MakeJpeg(at(n), 20, 20));
        fake::FakeEngineUi lui;
        TQVImageManager eng(lui);
        lui.messageAnswers = {c.reply};
        // b.jpg and c.jpg disappear once the check has passed and the
        // progress dialog is up.
        lui.onProcessMessages = [&](fake::FakeEngineUi& u) {
            // Both files go on the first call only, so the run meets two missing pictures one
            // after the other and has to ask for the first alone.
            if (u.processMessagesCalls == 1) {
                QFile::remove(at("b.jpg"));
                QFile::remove(at("c.jpg"));
            }
        };
        TConvertInfo info;
        info.SrcFiles = {at("a.jpg"), at("b.jpg"), at("c.jpg"), at("d.jpg")};
        info.DesFiles = QStringList{at("a.pdf"), at("b.pdf"), at("c.pdf"), at("d.pdf")};
        info.ImageCount = 4;
        info.PFormatInfo = &pdf;
        const TConvertReturnInfo r = eng.ConvertImages(info);
        ASSERT_EQ(lui.messages.size(), 1u) << c.reply;
        EXPECT_EQ(lui.messages[0].kind, ports::MsgKind::Warning);
        // This question uses Yes and No and a wording of its own; the check before the run asks
        // with OK and Cancel. Both texts are compared word for word.
        EXPECT_EQ(lui.messages[0].text, "Source file does not exist. Skip all?");
        EXPECT_EQ(lui.messages[0].buttons, unsigned(ports::mbYes | ports::mbNo));
        EXPECT_EQ(r.Converted, c.converted);
        EXPECT_EQ(r.Total, 4);
        EXPECT_EQ(fixtures::FilesIn(local.path()), c.files);
        // Each missing picture met is named.
        const QString gone = ": the picture disappeared during the run";
        // After No the run stops at b.jpg, so c.jpg is not met and must not be named, although it
        // is gone as well.
        EXPECT_EQ(lui.failures, c.reply == ports::mrYes
                                    ? QStringList({at("b.jpg") + gone, at("c.jpg") + gone})
                                    : QStringList({at("b.jpg") + gone}));
    }
}

TEST_F(ConvertSeparate, ThreePageTiffGivesNumberedFiles) {
    ASSERT_TRUE(fixtures::MakeTiff(Path("scan.tif"), 3));
    QTemporaryDir out;
    TConvertInfo info = Request({Path("scan.tif")}, {out.path() + "/scan.pdf"});
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // Three files come out, but Converted and the steps count source pictures, so a TIFF counts
    // once however many frames it has.
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(ui.LastProgress()->steps, 1);
    EXPECT_EQ(fixtures::FilesIn(out.path()),
              QStringList({"scan(1).pdf", "scan(2).pdf", "scan.pdf"}));
    for (const QString& f : fixtures::FilesIn(out.path()))
        EXPECT_EQ(PdfPageCount(out.path() + "/" + f), 1) << f.toStdString();

    // Overwriting scan.pdf was the user's answer: the frames replace the
    // files of their own names.
    QTemporaryDir again;
    ASSERT_TRUE(fixtures::WriteBytes(again.path() + "/scan.pdf", "old"));
    TConvertInfo info2 = Request({Path("scan.tif")}, {again.path() + "/scan.pdf"});
    // Names the paths the user agreed to overwrite. Without this entry the existing scan.pdf would
    // be kept and the new file would take a free name beside it.
    info2.OverwriteFiles = {again.path() + "/scan.pdf"};
    engine.ConvertImages(info2);
    EXPECT_EQ(fixtures::FilesIn(again.path()),
              QStringList({"scan(1).pdf", "scan(2).pdf", "scan.pdf"}));
    // The old content was the text "old", which has no pages, so a count of 1 proves that the file
    // was replaced.
    EXPECT_EQ(PdfPageCount(again.path() + "/scan.pdf"), 1);
}

// A numbered frame file that exists is settled as every other clash: the
// user's answer, or one given to all while naming, decides; none is replaced
// silently.
TEST_F(ConvertSeparate, NumberedFrameFilesGoThroughTheConflictRule) {
    ASSERT_TRUE(fixtures::MakeTiff(Path("scan.tif"), 3));
    struct Case {
        std::deque<fake::SameNameAnswer> answers;
        int answerForAll;
        QStringList files;
        QByteArray old; // scan(1).pdf afterwards; empty: a PDF of the frame
        int converted;
    };
    // Skip drops one frame and the picture still counts; rename writes scan(1)_001.pdf beside the
    // old file. Cancel comes after scan.pdf was written, so that file stays, scan(2).pdf is not
    // made and the picture is not counted.
    const Case cases[] = {
        {{{ports::mrSkip}}, 0, {"scan(1).pdf", "scan(2).pdf", "scan.pdf"}, "old", 1},
        {{{ports::mrRename}},
         0,
         {"scan(1).pdf", "scan(1)_001.pdf", "scan(2).pdf", "scan.pdf"},
         "old",
         1},
        {{{ports::mrOk}}, 0, {"scan(1).pdf", "scan(2).pdf", "scan.pdf"}, "", 1},
        {{{ports::mrCancel}}, 0, {"scan(1).pdf", "scan.pdf"}, "old", 0},
        // "Apply to all" while naming: no question, the answer holds.
        {{}, ports::mrSkip, {"scan(1).pdf", "scan(2).pdf", "scan.pdf"}, "old", 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir out;
        // Only the name scan(1).pdf is taken beforehand. The planned scan.pdf is free, so the one
        // clash arises while the frames are being written.
        ASSERT_TRUE(fixtures::WriteBytes(out.path() + "/scan(1).pdf", "old"));
        fake::FakeEngineUi lui;
        TQVImageManager eng(lui);
        lui.sameNameAnswers = c.answers;
        TConvertInfo info = Request({Path("scan.tif")}, {out.path() + "/scan.pdf"});
        // Zero stands for no standing answer, in which case the dialog is shown. The last case
        // sets mrSkip and scripts no dialog answer, so any question would fail it.
        info.ConflictAnswerForAll = c.answerForAll;
        const TConvertReturnInfo r = eng.ConvertImages(info);
        const QByteArray numbered = fixtures::ReadBytes(out.path() + "/scan(1).pdf");
        EXPECT_EQ(fixtures::FilesIn(out.path()), c.files) << c.answerForAll;
        if (c.old.isEmpty())
            EXPECT_EQ(PdfPageCount(out.path() + "/scan(1).pdf"), 1);
        else
            EXPECT_EQ(numbered, c.old);
        // Each scripted answer has to be used exactly once: one dialog in the first four cases and
        // none in the last.
        EXPECT_EQ(lui.sameNameShown.size(), c.answers.size());
        for (const fake::SameNameShown& shown : lui.sameNameShown) {
            EXPECT_EQ(shown.fileName, out.path() + "/scan(1).pdf");
            EXPECT_EQ(shown.tip, "The file already exists");
            EXPECT_TRUE(shown.applyToAllShown);
        }
        EXPECT_EQ(r.Converted, c.converted);
    }
}

// Another run wrote the planned name since it was planned: that file stays
// and this one takes the next free name. Only an answer to overwrite
// replaces it.
TEST_F(ConvertSeparate, AFileThatTookThePlannedNameIsKeptUnlessOverwriteWasTheAnswer) {
    for (bool overwrite : {false, true}) {
        // Written again in each pass, so both start from the other run's content whatever the pass
        // before left in a.pdf.
        ASSERT_TRUE(fixtures::WriteBytes(Path("a.pdf"), "other run"));
        // The first pass creates a_001.pdf. It has to go before the overwrite pass, which expects
        // that name not to exist.
        QFile::remove(Path("a_001.pdf"));
        TConvertInfo info = Request({Jpeg("a.jpg")}, {Path("a.pdf")});
        if (overwrite)
            info.OverwriteFiles = {Path("a.pdf")};
        EXPECT_EQ(engine.ConvertImages(info).Converted, 1);
        if (overwrite) {
            EXPECT_EQ(PdfPageCount(Path("a.pdf")), 1);
            EXPECT_FALSE(QFile::exists(Path("a_001.pdf")));
        } else {
            EXPECT_EQ(fixtures::ReadBytes(Path("a.pdf")), "other run");
            EXPECT_EQ(PdfPageCount(Path("a_001.pdf")), 1);
        }
        // The report to the UI carries the name really used, which can differ from the planned one
        // in the request.
        EXPECT_EQ(ui.written.last(), Path(overwrite ? "a.pdf" : "a_001.pdf"));
    }
    // The clash is settled without a dialog in both passes: either the answer is already in
    // OverwriteFiles or a free name is taken.
    EXPECT_TRUE(ui.sameNameShown.empty());
}

TEST_F(ConvertSeparate, UnreadablePicturesAndUncreatableFilesAreNotCounted) {
    ASSERT_TRUE(fixtures::WriteBytes(Path("bad.jpg"), "this is not a picture"));
    // The length is given because the bytes contain zeros, at which a plain C string would end: 8
    // header bytes and the 7 letters of "garbage" make 15. The header is a valid TIFF start
    // pointing to offset 8, where the garbage begins.
    ASSERT_TRUE(fixtures::WriteBytes(Path("bad.tif"), QByteArray("II*\0\x08\0\0\0garbage", 15)));
    const QString noFolder = Path("missing-folder/c.pdf");
    TConvertInfo info = Request({Path("bad.jpg"), Jpeg("c.jpg"), Path("bad.tif"), Jpeg("d.jpg")},
                                {Path("bad.pdf"), noFolder, Path("badtif.pdf"), Path("d.pdf")});
    // One reply for the file that cannot be created. The two damaged pictures must not open a box,
    // or the script would run out.
    ui.messageAnswers = {ports::mrOk};
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // Neither damaged picture counts; the TIFF still takes its progress step.
    EXPECT_EQ(r.Converted, 1);
    EXPECT_EQ(r.Total, 4);
    // The steps come from bad.tif and d.jpg. Neither the damaged JPEG nor the picture without a
    // target folder takes one, so steps can stay below Total.
    EXPECT_EQ(ui.LastProgress()->steps, 2);
    EXPECT_EQ(ui.failures.filter("bad.tif: no frame can be read").size(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, ports::MsgKind::Error);
    EXPECT_EQ(ui.messages[0].text, "Can not create file:" + noFolder);
    EXPECT_FALSE(QFile::exists(Path("bad.pdf")));
    EXPECT_FALSE(QFile::exists(Path("badtif.pdf")));
    EXPECT_EQ(PdfPageCount(Path("d.pdf")), 1);
}

TEST_F(ConvertSeparate, CancelDuringTheThirdOfFivePictures) {
    QStringList src, des;
    for (int i = 1; i <= 5; ++i) {
        src << Jpeg(QStringLiteral("p%1.jpg").arg(i), 400, 300);
        des << Path(QStringLiteral("p%1.pdf").arg(i));
    }
    // The user confirms Cancel while the third picture is being loaded or
    // written: the first time messages are processed after the second step.
    int callAfterSecondStep = 0;
    ui.onProcessMessages = [&](fake::FakeEngineUi& u) {
        // The counter rises only while exactly two steps are done, and the second such call sets
        // the cancel flag. The first call is let through so that work on the third picture is
        // under way.
        if (u.LastProgress() && u.LastProgress()->steps == 2 && ++callAfterSecondStep == 2)
            u.LastProgress()->cancel = true;
    };
    TConvertInfo info = Request(src, des);
    const TConvertReturnInfo r = engine.ConvertImages(info);
    // Read straight after the run returns: pictures being loaded ahead must have been stopped by
    // then, not merely told to stop.
    EXPECT_EQ(imaging::WorkerJobsPending(), 0) << "a worker still runs";
    EXPECT_EQ(r.Converted, 2);
    // Total keeps all five pictures after a cancel here, whereas a cancelled run into one document
    // reports a Total of 0.
    EXPECT_EQ(r.Total, 5);
    EXPECT_EQ(PdfPageCount(Path("p1.pdf")), 1);
    EXPECT_EQ(PdfPageCount(Path("p2.pdf")), 1);
    // The counter would reach 3 if messages were processed again at this step, so the value also
    // shows that the run stops promptly after the flag is set.
    EXPECT_EQ(callAfterSecondStep, 2) << "the third picture reported progress";
    // The abort reached the running load or write, which leaves no file.
    EXPECT_FALSE(QFile::exists(Path("p3.pdf")));
    EXPECT_FALSE(QFile::exists(Path("p4.pdf")));
    EXPECT_FALSE(QFile::exists(Path("p5.pdf")));
    EXPECT_EQ(fixtures::FilesIn(dir.path()).filter(".pdf"), QStringList({"p1.pdf", "p2.pdf"}));
    // Five sources and two finished PDFs make 7; a temporary file under any name would raise the
    // number.
    EXPECT_EQ(fixtures::FilesIn(dir.path()).size(), 7) << "no file half written";
    EXPECT_TRUE(ui.LastProgress()->released);
}

TEST_F(ConvertSeparate, PageParametersReachEveryPage) {
    ASSERT_TRUE(fixtures::MakePng(Path("clear.png"), 60, 40, true));
    // The numbers are cast to PdfCompression. Value 0 expects no filter at all, and the single
    // entry for 1 and 2 shows that only the picture's stream is compressed.
    const std::pair<int, QStringList> cases[] = {{0, {}}, {1, {"/DCTDecode"}}, {2, {"/LZWDecode"}}};
    for (const auto& [compression, filters] : cases) {
        pdf.Compression = static_cast<PdfCompression>(compression);
        const QString out = Path(QStringLiteral("clear%1.pdf").arg(compression));
        TConvertInfo info = Request({Path("clear.png")}, {out});
        ASSERT_EQ(engine.ConvertImages(info).Converted, 1);
        EXPECT_EQ(fixtures::PdfStreamFilters(out), filters) << compression;
        // Transparent areas are white on the page.
        const QColor c = fixtures::PdfPixel(out, 5, 5);
        EXPECT_GE(c.red(), 250) << compression;
        EXPECT_GE(c.green(), 250) << compression;
    }
}

TEST_F(ConvertSeparate, StatusIsConvertOnlyWhileWriting) {
    std::set<int> seen;
    // Reads the status from inside the run, at each moment messages are processed, since after the
    // run it is idle again and would show nothing.
    ui.onProcessMessages = [&](fake::FakeEngineUi&) { seen.insert(engine.Status()); };
    TConvertInfo info = Request({Jpeg("a.jpg", 300, 200)}, {Path("a.pdf")});
    // Set after the request was built, and still effective because the request holds a pointer to
    // pdf.
    pdf.Compression = PdfCompression::Lzw; // pixels go through the writer, which reports progress
    EXPECT_EQ(engine.ConvertImages(info).Converted, 1);
    EXPECT_TRUE(seen.count(msConvert));
    // Idle has to be seen during the run too, so messages are also processed at moments when no
    // file is being written.
    EXPECT_TRUE(seen.count(msIdle));
    EXPECT_EQ(engine.Status(), msIdle);
}
