// The can't-add dialog: singular and plural texts, one typed row per refused
// file in the order existing then unreadable, its skin and its OK button.

#include "WidgetTestSupport.h"

#include "dialogs/UnitImageExistDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// One input and what the dialog must make of it. rows holds the expected text of column 0 (the
// path) and column 1 (the type), from top to bottom.
struct Case {
    const char* name;
    QStringList exist;
    QStringList invalid;
    QString caption;
    QString label;
    QList<QPair<QString, QString>> rows;
};

class ImageExistDlgTest : public ::testing::TestWithParam<Case> {};

// Runs once for each Case listed below. The dialog is filled but not shown, as its texts and rows
// can be read without a window.
TEST_P(ImageExistDlgTest, FillsTextsAndRows) {
    const Case& c = GetParam();
    TimageExistDlg dlg(nullptr);
    dlg.FillFileList(c.exist, c.invalid);
    EXPECT_EQ(dlg.windowTitle(), c.caption);
    EXPECT_EQ(dlg.findChild<QLabel*>("lbl_fileList")->text(), c.label);
    auto* list = dlg.findChild<QTreeWidget*>("lv1");
    // An ASSERT, because topLevelItem() returns null past the end and the loop below would
    // dereference it.
    ASSERT_EQ(list->topLevelItemCount(), c.rows.size());
    for (int i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), c.rows[i].first) << i;
        EXPECT_EQ(list->topLevelItem(i)->text(1), c.rows[i].second) << i;
    }
}

// The singular texts go with one refusal in total, counted over both lists. One existing and one
// unreadable path already make two and take the plural.
const QString kOne = QStringLiteral("Can't Add This Image");
const QString kOneLabel = QStringLiteral("Can't add this image to image list.");
const QString kMany = QStringLiteral("Can't Add These Images");
const QString kManyLabel = QStringLiteral("Can't add these images to image list.");

// SamePathBothWays passes one path in both lists and expects two rows, so the lists are not merged
// by path. The lambda turns Case::name into the test's suffix, which GoogleTest requires to be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ImageExistDlgTest,
    ::testing::Values(
        Case{"OneExisting", {"/p/a.jpg"}, {}, kOne, kOneLabel, {{"/p/a.jpg", "Existing image"}}},
        Case{"OneInvalid", {}, {"/p/x.png"}, kOne, kOneLabel, {{"/p/x.png", "Invalid image"}}},
        Case{"TwoExistingOneInvalid",
             {"/p/a.jpg", "/p/b.jpg"},
             {"/p/x.png"},
             kMany,
             kManyLabel,
             {{"/p/a.jpg", "Existing image"},
              {"/p/b.jpg", "Existing image"},
              {"/p/x.png", "Invalid image"}}},
        Case{"SamePathBothWays",
             {"/p/a.jpg"},
             {"/p/a.jpg"},
             kMany,
             kManyLabel,
             {{"/p/a.jpg", "Existing image"}, {"/p/a.jpg", "Invalid image"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ImageExistDlg, ColumnsAndSkin) {
    QTemporaryDir tmp;
    // The upper-case ending shows that a skin is accepted whatever the case of its suffix.
    const QString skin = tmp.filePath("look.INI");
    QFile f(skin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("QDialog { background: #102030; }");
    // Closing flushes the text to disk; before that the dialog could read an empty file.
    f.close();

    TimageExistDlg dlg(nullptr);
    auto* list = dlg.findChild<QTreeWidget*>("lv1");
    // The headings are there before any file list has been filled in.
    EXPECT_EQ(list->headerItem()->text(0), "File name");
    EXPECT_EQ(list->headerItem()->text(1), "Type");
    // With sorting on, the tree would reorder its rows and lose the order of existing files first,
    // unreadable ones after.
    EXPECT_FALSE(list->isSortingEnabled());

    // The missing file comes first, while the style sheet is still empty. After the real skin, an
    // empty sheet would no longer show that a missing file adds nothing.
    dlg.Initialize(tmp.filePath("missing.ini"));
    EXPECT_TRUE(dlg.styleSheet().isEmpty());
    dlg.Initialize(skin);
    EXPECT_EQ(dlg.styleSheet(), "QDialog { background: #102030; }");
}

// Both columns fit the list: no sideways scrolling, the type column whole,
// a long path shortened in its middle and whole in its tip.
TEST(ImageExistDlg, ColumnsFitTheList) {
    TimageExistDlg dlg(nullptr);
    // The 80 extra characters make the path far wider than its column, so it has to be shortened.
    const QString longPath = "/home/someone/Pictures/2024/Summer holiday by the sea/day three/" +
                             QString(80, 'x') + ".jpg";
    dlg.FillFileList({longPath}, {"/p/b.png"});
    dlg.show();
    // Column widths are settled when the window is laid out, so they are measured only once it is
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* list = dlg.findChild<QTreeWidget*>("lv1");
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // The type column has to hold both its heading and its longest text, "Existing image", which
    // the next check measures in the list's own font.
    EXPECT_GE(list->columnWidth(1), list->header()->sectionSizeHint(1));
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance("Existing image"));
    // The viewport is the area inside the frame and beside a vertical scroll bar, so it is the
    // real room for both columns.
    EXPECT_LE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    // The tip is the one place where the user can read a shortened path in full.
    EXPECT_EQ(list->topLevelItem(0)->toolTip(0), longPath);
}

TEST(ImageExistDlg, EveryControlIsNamed) {
    TimageExistDlg dlg(nullptr);
    dlg.FillFileList({"/p/a.jpg"}, {});
    // Comparing with an empty list, rather than testing a flag, makes a failure print the
    // offending controls.
    EXPECT_EQ(testsupport::BadlyNamedControls(dlg), QStringList());
    // Asks for the name a screen reader would get, which for a list is not taken from text on the
    // screen.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.findChild<QTreeWidget*>("lv1"))
                  ->text(QAccessible::Name),
              "Pictures not added");
}

TEST(ImageExistDlg, OkClosesTheModalDialog) {
    TimageExistDlg dlg(nullptr);
    dlg.FillFileList({"/p/a.jpg"}, {});
    // Queued before ShowModal() blocks. Passing &dlg as context drops the call if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dlg, [&] { dlg.findChild<QPushButton*>("btn_Ok")->click(); });
    EXPECT_EQ(dlg.ShowModal(), ports::mrOk);
}

} // namespace
