// The folder chooser: the in-out path and sub-folder flag of ChooseFolder,
// OK only on an existing folder, Escape, and the controls each caller shows.

#include "dialogs/UnitSelectFolderDlg.h"

#include "WidgetTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The fallback start: the pictures folder of the test's own home.
QString Pictures() {
    return testsupport::HomeDir() + "/Pictures";
}

// Acts on the chooser once it is showing modally.
void WhenShown(std::function<void(TselectFolderDlg&)> act) {
    // The zero timer fires only once an event loop runs, so this must be queued before
    // ChooseFolder is called. The chooser's modal loop then delivers the action, and act has to
    // close the dialog or the call would not return.
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<TselectFolderDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        act(*dlg);
    });
}

void Click(TselectFolderDlg& dlg, const char* button) {
    dlg.findChild<QPushButton*>(button)->click();
}

class ChooseFolderTest : public ::testing::Test {
protected:
    // A start folder that does not exist needs this one to fall back on. mkpath also succeeds when
    // the folder is already there, so repeating it for each test does no harm.
    ChooseFolderTest() { QDir().mkpath(Pictures()); }

    // Creates the folder with its missing parents and returns the path without a trailing
    // separator, the form in which CurrentFolder is compared.
    QString Make(const QString& rel) {
        const QString path = tmp.path() + "/" + rel;
        QDir().mkpath(path);
        return path;
    }
    // Blocks until the dialog closes. path and recursive go in as the start values and hold the
    // outcome afterwards, so tests set them first and check them after.
    bool Choose(unsigned options = fcoIncludeSubDirs | fcoOk | fcoCancel) {
        return ChooseFolder(nullptr, path, recursive, QString(), options, "Select a folder");
    }

    QTemporaryDir tmp;
    QString path;
    bool recursive = false;
};

TEST_F(ChooseFolderTest, CancelLeavesOneTrailingSeparatorAndTheFlagAsItWas) {
    const QString start = Make("start");
    // The literal adds two slashes, a backslash and another slash. Four separators go in, and a
    // single "/" must be left after the cancel.
    path = start + "//\\/";
    WhenShown([](TselectFolderDlg& dlg) {
        EXPECT_EQ(dlg.windowTitle(), "Select a folder");
        // Ticking the box before cancelling shows that a cancelled dialog does not copy its state
        // back: recursive must still be false.
        dlg.findChild<QCheckBox*>("cb_traverse")->setChecked(true);
        Click(dlg, "btn_cancel");
    });
    EXPECT_FALSE(Choose());
    EXPECT_EQ(path, start + "/");
    EXPECT_FALSE(recursive);
}

// The remembered folder is expanded to and shown, also when it lies deep
// and folders above it are read after it was selected.
TEST_F(ChooseFolderTest, DeepStartFolderIsScrolledIntoView) {
    // Makes a/a00 to a/a39; the padding turns 7 into "07". By name they all stand before a/b, so
    // the target lies far below the first rows.
    for (int i = 0; i < 40; ++i)
        Make(QStringLiteral("a/a%1").arg(i, 2, 10, QLatin1Char('0')));
    const QString deep = Make("a/b/c/d/e/f/g/h/i/j");
    path = deep;
    bool shown = false;
    WhenShown([&](TselectFolderDlg& dlg) {
        auto* tree = dlg.findChild<QTreeView*>("TreeView");
        // Between the top and the bottom of the tree (a deep node may stand
        // out on the right).
        const auto inView = [tree] {
            // visualRect answers in viewport coordinates and gives an invalid rectangle for an
            // index that is not laid out, so validity is tested before the edges.
            const QRect cell = tree->visualRect(tree->currentIndex());
            return cell.isValid() && cell.top() >= 0 && cell.bottom() < tree->viewport()->height();
        };
        // Let the tree read the folders along the path first.
        QTest::qWait(400);
        // qWaitFor returns as soon as the row is in view. Without the fixed wait before it, an
        // early layout could pass although folders read later push the row out again.
        shown = QTest::qWaitFor(inView, 5000);
        EXPECT_EQ(dlg.CurrentFolder(), deep);
        Click(dlg, "btn_cancel");
    });
    EXPECT_FALSE(Choose());
    EXPECT_TRUE(shown);
}

// The root folder is a folder like any other: it is neither emptied nor
// replaced by the pictures folder.
TEST_F(ChooseFolderTest, TheRootFolderStaysAValidChoice) {
    // The second start holds nothing but separators. Trimming them all would leave an empty text,
    // so "/" has to survive as the one that remains.
    for (const QString& start : {QString("/"), QString("//\\")}) {
        path = start;
        WhenShown([](TselectFolderDlg& dlg) {
            EXPECT_EQ(dlg.CurrentFolder(), "/");
            EXPECT_TRUE(dlg.findChild<QPushButton*>("btn_ok")->isEnabled());
            Click(dlg, "btn_cancel");
        });
        EXPECT_FALSE(Choose());
        EXPECT_EQ(path, "/");
    }
    // path is still "/" from the last pass of the loop, so this run starts at the root and
    // confirms it.
    WhenShown([](TselectFolderDlg& dlg) { Click(dlg, "btn_ok"); });
    EXPECT_TRUE(Choose());
    EXPECT_EQ(path, "/");
}

TEST_F(ChooseFolderTest, OkReturnsTheCurrentFolderAndTheBoxState) {
    const QString start = Make("start");
    const QString other = Make("other");
    path = start;
    // The flag starts true and the box is unticked below, so a false result can only have come
    // from the dialog.
    recursive = true;
    WhenShown([&](TselectFolderDlg& dlg) {
        EXPECT_EQ(dlg.CurrentFolder(), start);
        auto* box = dlg.findChild<QCheckBox*>("cb_traverse");
        EXPECT_TRUE(box->isChecked());
        box->setChecked(false);
        // The trailing slash is accepted here, yet the path returned after OK has none, unlike the
        // one left by a cancel.
        ASSERT_TRUE(dlg.SelectPath(other + "/"));
        Click(dlg, "btn_ok");
    });
    EXPECT_TRUE(Choose());
    EXPECT_EQ(path, other);
    EXPECT_FALSE(recursive);
}

TEST_F(ChooseFolderTest, MissingStartOpensAtThePicturesFolder) {
    // Nothing creates this folder. OK must then return the fallback, not the missing path that was
    // passed in.
    path = tmp.path() + "/gone";
    WhenShown([](TselectFolderDlg& dlg) {
        EXPECT_EQ(dlg.CurrentFolder(), Pictures());
        Click(dlg, "btn_ok");
    });
    EXPECT_TRUE(Choose());
    EXPECT_EQ(path, Pictures());
}

TEST_F(ChooseFolderTest, CallersShowOnlyTheirControls) {
    path = Make("start");
    // isVisible is true only while the dialog itself is showing, so these checks have to run
    // inside the modal call.
    WhenShown([](TselectFolderDlg& dlg) {
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("cb_traverse")->isVisible());
        EXPECT_FALSE(dlg.findChild<QPushButton*>("btn_newFolder")->isVisible());
        EXPECT_TRUE(dlg.findChild<QPushButton*>("btn_ok")->isVisible());
        EXPECT_TRUE(dlg.findChild<QPushButton*>("btn_cancel")->isVisible());
        Click(dlg, "btn_cancel");
    });
    EXPECT_FALSE(Choose(fcoOk | fcoCancel));
}

// Shows the dialog without a modal loop, so a test can act on it step by step and needs no
// WhenShown. The folder helpers come from the base fixture.
class SelectFolderDlgTest : public ChooseFolderTest {
protected:
    SelectFolderDlgTest() {
        dlg.ShowControls(fcoIncludeSubDirs | fcoOk | fcoCancel);
        dlg.show();
    }
    QTreeView* Tree() { return dlg.findChild<QTreeView*>("TreeView"); }
    QPushButton* Ok() { return dlg.findChild<QPushButton*>("btn_ok"); }

    // Being a member of the derived class, the dialog is destroyed before the base's temporary
    // folder is removed.
    TselectFolderDlg dlg{nullptr};
};

TEST_F(SelectFolderDlgTest, EveryControlIsNamed) {
    dlg.Initialize(QString());
    EXPECT_EQ(testsupport::BadlyNamedControls(dlg), QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Tree())->text(QAccessible::Name), "Folders");
}

TEST_F(SelectFolderDlgTest, OkIsEnabledOnlyOnAnExistingFolder) {
    const QString a = Make("a");
    const QString b = Make("b");
    EXPECT_FALSE(Ok()->isEnabled());
    ASSERT_TRUE(dlg.SelectPath(a));
    EXPECT_TRUE(Ok()->isEnabled());
    // Visiting b gives it a node in the tree. Going back to a makes the later selection of b a
    // real change of the current folder.
    ASSERT_TRUE(dlg.SelectPath(b));
    ASSERT_TRUE(dlg.SelectPath(a));
    // The tree does not watch the disk: b keeps its node after it is gone.
    ASSERT_TRUE(QDir(b).removeRecursively());
    // Selecting still succeeds through the old node, so OK has to follow what is on disk and not
    // what the tree shows.
    ASSERT_TRUE(dlg.SelectPath(b));
    EXPECT_FALSE(Ok()->isEnabled());
    Tree()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(Ok()->isEnabled());
}

TEST_F(SelectFolderDlgTest, EscapeCancelsButFirstEndsALabelEdit) {
    ASSERT_TRUE(dlg.SelectPath(Make("a")));
    Tree()->edit(Tree()->currentIndex());
    // The editor may be deleted while events are processed. QPointer turns null then, which lets
    // the check below accept an editor that is either gone or hidden.
    QPointer<QLineEdit> editor = Tree()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(editor.isNull() || !editor->isVisible());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(QDir(tmp.path() + "/renamed").exists());
    EXPECT_TRUE(QDir(tmp.path() + "/a").exists());

    // With no editor open any more, the same key now reaches the dialog and rejects it.
    QTest::keyClick(Tree(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(SelectFolderDlgTest, DoubleClickDoesNotConfirm) {
    ASSERT_TRUE(dlg.SelectPath(Make("a")));
    // Item views take mouse events on their viewport, and visualRect uses the same coordinates, so
    // the centre of the cell can be clicked directly.
    const QRect cell = Tree()->visualRect(Tree()->currentIndex());
    QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

} // namespace
