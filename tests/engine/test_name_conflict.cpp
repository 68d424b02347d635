// Clashes with planned paths and with files on disk, settled with the user.

#include "engine/NameConflict.h"
#include "engine/OutputNaming.h"
#include "model/UnitDataRecord.h"
#include "support/FakePorts.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using engine::BuildDesFiles;
using engine::ClashKind;
using engine::NamingRequest;
using fake::SameNameAnswer;

namespace {

// The fake records the showings of both dialogs in one list, so the tip is what tells a test which
// dialog asked.
const QString kBatchTip = QStringLiteral("File already exists in conversion list");
const QString kDiskTip = QStringLiteral("The file already exists");

// googletest builds a new fixture for each test, so a test starts with an empty folder and a fake
// without answers. Files left by Touch cannot cause a clash in another test.
class NameConflict : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fake::FakeEngineUi ui;

    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    // ASSERT_TRUE returns from the function it stands in, so this helper must be void. A failure
    // ends Touch but not the test that called it.
    void Touch(const QString& name) { ASSERT_TRUE(fixtures::WriteBytes(Path(name), "old")); }

    // The naming choices stay at their defaults, which keep the picture's own name: /p/a.jpg
    // becomes a.pdf in the temporary folder.
    NamingRequest Request() const {
        NamingRequest req;
        req.DesFolder = dir.path();
        req.SkinName = QStringLiteral("/skins/blue.ini");
        req.Caption = QStringLiteral("Caption");
        return req;
    }
};

} // namespace

TEST_F(NameConflict, BatchClashAsksWithTheBatchDialogAndRenames) {
    // Both sources reduce to a.pdf. The first is planned without a question, the second meets it
    // in the plan and uses up this one answer.
    ui.sameNameAnswers = {{ports::mrRename}};
    const QStringList des = BuildDesFiles({"/p/a.jpg", "/q/a.png"}, Request(), ui);
    EXPECT_EQ(des, QStringList({Path("a.pdf"), Path("a_001.pdf")}));
    ASSERT_EQ(ui.sameNameShown.size(), 1u);
    EXPECT_EQ(ui.sameNameShown[0].tip, kBatchTip);
    // The user is shown the path that clashes, not the a_001.pdf that the answer leads to.
    EXPECT_EQ(ui.sameNameShown[0].fileName, Path("a.pdf"));
    // Both dialogs are set up once, with the skin and "Apply to all" shown.
    ASSERT_EQ(ui.sameNameDialogs.size(), 2u);
    for (const auto& d : ui.sameNameDialogs) {
        EXPECT_EQ(d->skinName, "/skins/blue.ini");
        EXPECT_TRUE(d->applyToAll);
    }
}

TEST_F(NameConflict, AnswersForOneClash) {
    struct Case {
        SameNameAnswer answer;
        QStringList expected; // with the placeholder "D/" for the folder
    };
    // Overwrite keeps the path, so it appears twice. Skip leaves a marker in the second picture's
    // place. Cancel drops the whole plan, even the a.pdf that was settled before the question.
    const Case cases[] = {
        {{ports::mrOk}, {"D/a.pdf", "D/a.pdf"}}, // both planned for the same file
        {{ports::mrSkip}, {"D/a.pdf", "skip"}},
        {{ports::mrCancel}, {}},
    };
    for (const Case& c : cases) {
        // Each case needs its own fake, or recorded dialogs and unused answers would carry over to
        // the next one.
        fake::FakeEngineUi local;
        local.sameNameAnswers = {c.answer};
        QStringList expected;
        // The temporary folder is known only at run time, so it is put in here. The word "skip"
        // holds no "D/" and passes unchanged.
        for (const QString& e : c.expected)
            expected << QString(e).replace("D/", dir.path() + "/");
        EXPECT_EQ(BuildDesFiles({"/p/a.jpg", "/q/a.png"}, Request(), local), expected)
            << c.answer.code;
    }
}

// Planned paths are compared with case, so a.pdf and A.pdf are two files. Nothing is on disk here,
// so only the comparison within the plan is tested.
TEST_F(NameConflict, PathsDifferingInLetterCaseDoNotClash) {
    const QStringList des = BuildDesFiles({"/p/a.jpg", "/q/A.png"}, Request(), ui);
    EXPECT_EQ(des, QStringList({Path("a.pdf"), Path("A.pdf")}));
    EXPECT_TRUE(ui.sameNameShown.empty());
}

TEST_F(NameConflict, DiskClashUsesTheDiskDialog) {
    // With a single source the plan is still empty when it is checked, so only this file can cause
    // the clash.
    Touch("a.pdf");
    ui.sameNameAnswers = {{ports::mrOk}};
    EXPECT_EQ(BuildDesFiles({"/p/a.jpg"}, Request(), ui), QStringList({Path("a.pdf")}));
    ASSERT_EQ(ui.sameNameShown.size(), 1u);
    EXPECT_EQ(ui.sameNameShown[0].tip, kDiskTip);
}

// The second picture clashes with the planned a.pdf, and its answer carries the apply-to-all flag.
// c.pdf then clashes on disk, another kind of clash, and is skipped without a second dialog.
TEST_F(NameConflict, ApplyToAllFromTheBatchDialogSettlesLaterDiskClashes) {
    Touch("c.pdf");
    ui.sameNameAnswers = {{ports::mrSkip, true}};
    const QStringList des = BuildDesFiles({"/p/a.jpg", "/q/a.png", "/p/c.jpg"}, Request(), ui);
    EXPECT_EQ(des, QStringList({Path("a.pdf"), "skip", "skip"}));
    EXPECT_EQ(ui.sameNameShown.size(), 1u);
}

// The reverse order of the test above: c.pdf is met on disk first and becomes c_001.pdf, and the
// remembered rename later turns the second a.pdf into a_001.pdf. The only dialog shown is
// therefore the disk one.
TEST_F(NameConflict, ApplyToAllFromTheDiskDialogSettlesLaterBatchClashes) {
    Touch("c.pdf");
    ui.sameNameAnswers = {{ports::mrRename, true}};
    const QStringList des = BuildDesFiles({"/p/c.jpg", "/p/a.jpg", "/q/a.png"}, Request(), ui);
    EXPECT_EQ(des, QStringList({Path("c_001.pdf"), Path("a.pdf"), Path("a_001.pdf")}));
    ASSERT_EQ(ui.sameNameShown.size(), 1u);
    EXPECT_EQ(ui.sameNameShown[0].tip, kDiskTip);
}

TEST_F(NameConflict, RenameSkipsNamesOnDiskAndNamesPlanned) {
    Touch("name_001.pdf");
    // The name is passed as a variable because the call writes the new stem back to it, as the
    // check after the call shows.
    QString name = QStringLiteral("name");
    const QStringList planned = {Path("name_002.pdf")};
    // No name.pdf exists, yet a rename is made: the caller has already found the clash, and this
    // call only settles it. 001 is taken on disk and 002 in the plan, so 003 is the first free
    // number.
    EXPECT_EQ(engine::ResolveNameConflict(ui, "", engine::caRename, ClashKind::OnDisk, dir.path(),
                                          name, ".pdf", planned),
              Path("name_003.pdf"));
    EXPECT_EQ(name, "name_003");

    // Fills x_001 to x_099, so the search has to go on past two digits to x_100. The folder is
    // passed with a trailing slash this time, which must not double the separator.
    for (int i = 1; i <= 99; ++i)
        Touch(QStringLiteral("x_%1.pdf").arg(i, 3, 10, QLatin1Char('0')));
    QString x = QStringLiteral("x");
    EXPECT_EQ(engine::ResolveNameConflict(ui, "", engine::caRename, ClashKind::InBatch,
                                          dir.path() + "/", x, ".pdf", {}),
              Path("x_100.pdf"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(NameConflict, OverwriteOfAReadOnlyFileAsksAndYesRenamesNoSkips) {
    Touch("r.pdf");
    // Leaves out the owner's write permission, which makes the overwrite impossible without
    // asking.
    ASSERT_TRUE(QFile::setPermissions(Path("r.pdf"), QFile::ReadOwner | QFile::ReadGroup));
    const QString expectedText = "Can't overwrite file \"" + Path("r.pdf") +
                                 "\"\r\nClick yes to rename this file, or no to skip this file";
    const std::pair<int, QString> cases[] = {{ports::mrYes, Path("r_001.pdf")},
                                             {ports::mrNo, QStringLiteral("skip")}};
    for (const auto& [reply, expected] : cases) {
        fake::FakeEngineUi local;
        local.messageAnswers = {reply};
        // Set again for each case, because a rename changes it: after the Yes case it would no
        // longer be "r".
        QString name = QStringLiteral("r");
        EXPECT_EQ(engine::ResolveNameConflict(local, "The app", engine::caOverwrite,
                                              ClashKind::OnDisk, dir.path(), name, ".pdf", {}),
                  expected);
        ASSERT_EQ(local.messages.size(), 1u);
        EXPECT_EQ(local.messages[0].kind, ports::MsgKind::Error);
        EXPECT_EQ(local.messages[0].text, expectedText);
        EXPECT_EQ(local.messages[0].buttons, unsigned(ports::mbYes | ports::mbNo));
        EXPECT_EQ(local.messages[0].caption, "The app");
    }
    // Within the batch the file is not tested.
    QString name = QStringLiteral("r");
    EXPECT_EQ(engine::ResolveNameConflict(ui, "", engine::caOverwrite, ClashKind::InBatch,
                                          dir.path(), name, ".pdf", {}),
              Path("r.pdf"));
    EXPECT_TRUE(ui.messages.empty());
}

// An overwrite applied to all silences the same-name dialog only. a.pdf is overwritten without a
// word, but b.pdf cannot be, so a message still asks, and No skips that picture alone.
TEST_F(NameConflict, OverwriteAppliedToAllStillAsksForAnImmutableFile) {
    if (!fixtures::RunningAsRoot())
        GTEST_SKIP() << "setting the immutable attribute needs root";
    Touch("a.pdf");
    Touch("b.pdf");
    // The immutable attribute stops even root, whom permission bits do not hold back. As a local,
    // the guard is destroyed before the fixture's folder, which could not be removed with a file
    // that is still immutable.
    fixtures::ImmutableGuard guard(Path("b.pdf"));
    ASSERT_TRUE(guard.ok());
    ui.sameNameAnswers = {{ports::mrOk, true}};
    ui.messageAnswers = {ports::mrNo};
    const QStringList des = BuildDesFiles({"/p/a.jpg", "/p/b.jpg"}, Request(), ui);
    EXPECT_EQ(des, QStringList({Path("a.pdf"), "skip"}));
    EXPECT_EQ(ui.sameNameShown.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith("Can't overwrite file \"" + Path("b.pdf")));
    EXPECT_EQ(ui.messages[0].caption, "Caption");
}

TEST_F(NameConflict, CancelInTheDiskDialogEmptiesThePlan) {
    Touch("b.pdf");
    // The first picture is planned without a question and the second one cancels, so the list must
    // lose a.pdf as well and the third picture is not planned.
    ui.sameNameAnswers = {{ports::mrCancel}};
    EXPECT_TRUE(BuildDesFiles({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}, Request(), ui).isEmpty());
}
