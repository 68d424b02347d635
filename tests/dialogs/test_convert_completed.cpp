// The dialog that ends a conversion: its texts, its answers, the "Don't
// show" box and the shorter form used when the PDFs went beside their
// pictures.

#include "dialogs/UnitConvertCompletedDlg.h"

#include "WidgetTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The macro must expand to a quoted string: the compiler joins the two adjacent literals into one
// path before QStringLiteral takes them.
const QString kSkin = QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn");

// Finds a child by type and object name. ASSERT_* needs a function that returns void, so a missing
// child is reported with its name and null goes back to the caller.
template <typename T> T* Part(const QWidget& dlg, const char* name) {
    T* found = dlg.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Does nothing while the variable is unset or empty, so an ordinary run writes no pictures.
void SaveScreenshot(QWidget& dlg, const QString& name) {
    const QByteArray dir = qgetenv("LUMORA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        dlg.grab().save(QFile::decodeName(dir) + QLatin1Char('/') + name);
}

// Shows the dialog modally and clicks `button` once it is up.
int Answer(TconvertCompletedDlg& dlg, const char* button, const QString& screenshot) {
    // exec() blocks until the dialog is answered, so the click has to be queued first. The zero
    // timeout fires once the dialog's own event loop runs, and dlg outlives the lambda because
    // exec() has not returned by then.
    QTimer::singleShot(0, [&dlg, button, screenshot] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dlg);
        // Taken before the click, which closes the dialog.
        SaveScreenshot(dlg, screenshot);
        Part<QPushButton>(dlg, button)->click();
    });
    return dlg.exec();
}

} // namespace

TEST(ConvertCompletedDlg, AsksWhetherToOpenTheFolder) {
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    TconvertCompletedDlg dlg(&owner);
    dlg.Initialize(kSkin, QStringLiteral("3/4 image(s) are converted."));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Convertion Is Completed"));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.styleSheet().isEmpty());
    EXPECT_EQ(Part<QLabel>(dlg, "lbl_info")->text(), QStringLiteral("3/4 image(s) are converted."));
    EXPECT_EQ(Part<QLabel>(dlg, "lbl_tip")->text(),
              QStringLiteral("Do you want to open the folder?"));
    EXPECT_EQ(Part<QCheckBox>(dlg, "cb_alwysShow")->text(),
              QStringLiteral("Don't show when conversion completed"));
    EXPECT_EQ(Part<QPushButton>(dlg, "btn_yes")->text(), QStringLiteral("Yes"));
    EXPECT_EQ(Part<QPushButton>(dlg, "btn_no")->text(), QStringLiteral("No"));
    // AlwaysShow() is the reverse of the box: unchecked gives true, checked gives false.
    EXPECT_TRUE(dlg.AlwaysShow());

    // The codes are compared as plain numbers: 6 for btn_yes here, 7 for btn_no below.
    EXPECT_EQ(Answer(dlg, "btn_yes", QStringLiteral("completed-normal.png")), 6);
    // Fixed in size and centred over its owner.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    // manhattanLength() adds the distances across and down. The 2 leaves room for rounding when a
    // width or height is even.
    EXPECT_LE((dlg.geometry().center() - owner.geometry().center()).manhattanLength(), 2);

    // The tick must outlast a run of exec(), since a caller reads AlwaysShow() after the dialog
    // has closed.
    Part<QCheckBox>(dlg, "cb_alwysShow")->setChecked(true);
    EXPECT_FALSE(dlg.AlwaysShow());
    EXPECT_EQ(Answer(dlg, "btn_no", QString()), 7);
    EXPECT_FALSE(dlg.AlwaysShow());
    // A new run unchecks the box.
    dlg.Initialize(kSkin, QStringLiteral("1/1 image(s) are converted."));
    EXPECT_TRUE(dlg.AlwaysShow());
}

TEST(ConvertCompletedDlg, SameFolderFormHasOneOkButtonAndNoQuestion) {
    // The ordinary form with the same text serves as the measure for the height and width compared
    // below.
    TconvertCompletedDlg normal(nullptr);
    normal.Initialize(kSkin, QStringLiteral("2/2 image(s) are converted."));
    normal.show();
    TconvertCompletedDlg dlg(nullptr);
    dlg.Initialize(kSkin, QStringLiteral("2/2 image(s) are converted."));
    dlg.SetSameFolderForm();
    // isVisible() is false for every child of a hidden dialog, so the checks on the children mean
    // something only after this.
    dlg.show();
    EXPECT_FALSE(Part<QPushButton>(dlg, "btn_yes")->isVisible());
    EXPECT_FALSE(Part<QLabel>(dlg, "lbl_tip")->isVisible());
    EXPECT_TRUE(Part<QCheckBox>(dlg, "cb_alwysShow")->isVisible());
    EXPECT_EQ(Part<QPushButton>(dlg, "btn_no")->text(), QStringLiteral("OK"));
    EXPECT_LT(dlg.height(), normal.height());
    EXPECT_EQ(dlg.width(), normal.width());
    // Qt applies a change of modality when a window is shown, so the dialog is hidden before
    // Answer() runs it modally.
    dlg.hide();
    // Under its OK text the remaining button is still btn_no and still answers 7.
    EXPECT_EQ(Answer(dlg, "btn_no", QStringLiteral("completed-samefolder.png")), 7);
}
