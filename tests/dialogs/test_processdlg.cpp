/*
 * Drives the progress dialog through its phases. InitDialog starts a phase with a step count, a
 * text and a skin file, Show puts the dialog up, ProgressBarStep moves the gauge, and IsCancel
 * reports whether the user has stopped the work. A cancel takes effect at once while analysing or
 * loading, but during converting it goes through a confirmation first. That question is caught by
 * a MessageRecorder where its content matters, and opened as a real box where its place and focus
 * matter. The last part reads pixels of the drawn gauge to check that the percentage is legible.
 */
#include "WidgetTestSupport.h"

#include "dialogs/SkinCodec.h"
#include "dialogs/UnitProcessDlg.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using testsupport::MessageRecorder;

// GoogleTest builds a new fixture for each test, so no step count, skin or cancel state passes
// from one test to the next.
class ProcessDlg : public ::testing::Test {
protected:
    QProgressBar* Gauge() { return dlg.findChild<QProgressBar*>(QStringLiteral("sg_progress")); }
    QPushButton* CancelButton() {
        return dlg.findChild<QPushButton*>(QStringLiteral("btn_cancel"));
    }
    // Must stay declared before dlg, which takes its address: members are built in order and
    // destroyed in reverse, so the window exists for the dialog's whole life.
    QWidget mainWindow;
    TprocessDlg dlg{&mainWindow};
};

// No empty band below the gauge, with the skin's font too.
TEST_F(ProcessDlg, CompactLayout) {
    dlg.InitDialog(3, QStringLiteral("Loading..."),
                   QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn"));
    dlg.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.width(), 421);
    // bottom() is the last row a control covers, so the dialog's own last row is height() - 1.
    // With a height of 100 and the lowest control ending at row 91, 100 - 1 - 91 leaves 8 empty
    // rows, within the limit of 10. A negative result would mean a control sticks out of the
    // dialog.
    const int below = dlg.height() - 1 -
                      std::max(CancelButton()->geometry().bottom(), Gauge()->geometry().bottom());
    EXPECT_LE(below, 10);
    EXPECT_GE(below, 0);
    const QLabel* tip = dlg.findChild<QLabel*>(QStringLiteral("lbl_tip"));
    // Guards the other side of compactness: the text line must not be squeezed below the height
    // its font asks for.
    EXPECT_GE(tip->height(), tip->sizeHint().height());
}

TEST_F(ProcessDlg, GaugeCountsStepsAsAPercentage) {
    dlg.InitDialog(5, QStringLiteral("Converting..."), QString());
    dlg.Show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Converting..."));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("lbl_tip"))->text(),
              QStringLiteral("Converting..."));
    EXPECT_EQ(Gauge()->text(), QStringLiteral("0%"));
    // Each call adds its argument to the gauge: two steps of five make 40%, and the three in the
    // loop below bring it to 100%.
    dlg.ProgressBarStep(1);
    dlg.ProgressBarStep(1);
    EXPECT_EQ(Gauge()->text(), QStringLiteral("40%"));
    for (int i = 0; i < 3; ++i)
        dlg.ProgressBarStep(1);
    EXPECT_EQ(Gauge()->text(), QStringLiteral("100%"));
    // Steps past the end stay at the end instead of being dropped.
    dlg.ProgressBarStep(1);
    // This was the sixth step of five, and the value is held at the maximum.
    EXPECT_EQ(Gauge()->value(), 5);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Not modal, so showing it does not block input to the main window.
    EXPECT_FALSE(dlg.isModal());
}

TEST_F(ProcessDlg, SecondPhaseStartsAgainWithItsOwnMaximum) {
    // QProgressBar with both ends at 0 shows a moving busy bar without a percentage, so a count of
    // 0 needs its own handling in the dialog.
    dlg.InitDialog(0, QStringLiteral("Analysing..."), QString());
    EXPECT_EQ(Gauge()->text(), QStringLiteral("0%")); // no busy indicator for 0 steps
    // The maximum can be set after InitDialog, once the count is known; one step of four then
    // gives 25%.
    dlg.SetProgressMaxValue(4);
    dlg.ProgressBarStep(1);
    EXPECT_EQ(Gauge()->text(), QStringLiteral("25%"));
    // Starting a phase puts the value back to 0 and takes the new maximum. Had the old step
    // remained, the next one would give 100% and not 50%.
    dlg.InitDialog(2, QStringLiteral("Loading..."), QString());
    EXPECT_EQ(Gauge()->value(), 0);
    dlg.ProgressBarStep(1);
    EXPECT_EQ(Gauge()->text(), QStringLiteral("50%"));
}

TEST_F(ProcessDlg, CancelWhileLoadingStopsWithoutAsking) {
    MessageRecorder recorder;
    // The second round also shows that InitDialog clears the cancel state: IsCancel() was true at
    // the end of the first round and must be false again. Apart from the recorder's answer, the
    // set-up differs from that of the next test only in the text, so the text decides whether the
    // user is asked.
    for (const QString& text : {QStringLiteral("Analysing..."), QStringLiteral("Loading...")}) {
        dlg.InitDialog(3, text, QString());
        dlg.Show();
        EXPECT_FALSE(dlg.IsCancel());
        CancelButton()->click();
        EXPECT_TRUE(dlg.IsCancel());
        // The dialog stays up after such a cancel; only a confirmed stop of converting hides it by
        // itself.
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_TRUE(recorder.shown.empty());
}

TEST_F(ProcessDlg, CancelWhileConvertingAsksFirst) {
    MessageRecorder recorder;
    // The first answer is No, to show that a refused stop changes nothing.
    recorder.answer = [](const TMessageRecord&) { return int(ports::mrNo); };
    dlg.InitDialog(3, QStringLiteral("Converting..."), QString());
    dlg.Show();
    CancelButton()->click();
    ASSERT_EQ(recorder.shown.size(), 1u);
    // A reference into the recorder's list, so it is read in full before the second click adds
    // another record.
    const TMessageRecord& asked = recorder.shown[0];
    EXPECT_EQ(asked.text, QStringLiteral("Are you sure you want to stop converting?"));
    EXPECT_EQ(asked.kind, ports::MsgKind::Confirmation);
    EXPECT_EQ(asked.buttons, unsigned(ports::mbYes | ports::mbNo));
    EXPECT_EQ(asked.caption, QStringLiteral("Lumora JPG to PDF Converter"));
    // The box is owned by the main window, not by the progress dialog whose button was clicked.
    EXPECT_EQ(asked.owner, &mainWindow);
    EXPECT_FALSE(dlg.IsCancel());
    EXPECT_TRUE(dlg.isVisible());

    // The answer is looked up when the question is asked, so replacing it here changes the outcome
    // of the next click.
    recorder.answer = [](const TMessageRecord&) { return int(ports::mrYes); };
    CancelButton()->click();
    EXPECT_TRUE(dlg.IsCancel());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ProcessDlg, EscapeIsCancelNotAQuietClose) {
    MessageRecorder recorder;
    recorder.answer = [](const TMessageRecord&) { return int(ports::mrNo); };
    dlg.InitDialog(3, QStringLiteral("Converting..."), QString());
    dlg.Show();
    // QDialog by default rejects and hides on Escape. That would take the dialog away while the
    // conversion went on, so the key must lead to the same question as the button.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_EQ(recorder.shown.size(), 1u);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.IsCancel());
}

// The dialog stays on top of other windows; its question opens on top of it
// (a window stacked over the dialog, staying on top too), active, and
// centred over the main window rather than over the small dialog.
TEST_F(ProcessDlg, RealConfirmationBoxOpensOnTopAndIsAnsweredYes) {
    mainWindow.setGeometry(60, 40, 900, 700);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    dlg.InitDialog(3, QStringLiteral("Converting..."), QString());
    dlg.Show();
    // Moves the dialog's centre away from the main window's, so the position check can tell them
    // apart. The main window is 900 wide, with its middle 450 in, while a dialog 421 wide placed
    // at its left edge has its middle near 210.
    dlg.move(mainWindow.geometry().topLeft()); // moved away by the user
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QString text;
    QWindow* transientParent = nullptr;
    bool staysOnTop = false;
    bool boxActive = false;
    bool focusInBox = false;
    QPoint delta;
    // Everything is copied out inside the callback, because the click at its end closes the box.
    testsupport::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        // Whether it became active is read below, as boxActive.
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == box; }, 2000);
        text = box->text();
        transientParent = box->windowHandle()->transientParent();
        staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        boxActive = QApplication::activeWindow() == box;
        // focusWidget() is null while no widget of the program has the focus, so it is tested
        // before use.
        focusInBox = QApplication::focusWidget() && QApplication::focusWidget()->window() == box;
        delta = box->frameGeometry().center() - mainWindow.frameGeometry().center();
        box->button(QMessageBox::Yes)->click();
    });
    CancelButton()->click();
    EXPECT_EQ(text, QStringLiteral("Are you sure you want to stop converting?"));
    // For stacking, the box's window hangs on the progress dialog, although it is centred over the
    // main window. Hung on the main window, it could open beneath the dialog that stays on top.
    EXPECT_EQ(transientParent, dlg.windowHandle());
    EXPECT_TRUE(staysOnTop);
    EXPECT_TRUE(boxActive);
    EXPECT_TRUE(focusInBox);
    // Compares frame centres, with 2 pixels for rounding.
    EXPECT_LE(delta.manhattanLength(), 2);
    EXPECT_TRUE(dlg.IsCancel());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ProcessDlg, SkinFromInitDialogAlsoStylesTheConfirmation) {
    QTemporaryDir dir;
    // The ending is upper case, so the encoded form must be recognised whatever the case of the
    // suffix.
    const QString path = dir.filePath(QStringLiteral("Look.SKN"));
    testsupport::WriteFile(path, skin::EncodeSkin(QStringLiteral("QDialog { color: red; }")));
    dlg.InitDialog(1, QStringLiteral("Converting..."), path);
    EXPECT_EQ(dlg.styleSheet(), QStringLiteral("QDialog { color: red; }"));
    // A later phase with no skin file, or a missing one, keeps it.
    dlg.InitDialog(1, QStringLiteral("Loading..."), QString());
    dlg.InitDialog(1, QStringLiteral("Converting..."), dir.filePath(QStringLiteral("none.skn")));
    EXPECT_EQ(dlg.styleSheet(), QStringLiteral("QDialog { color: red; }"));

    MessageRecorder recorder;
    recorder.answer = [](const TMessageRecord&) { return int(ports::mrNo); };
    CancelButton()->click();
    ASSERT_EQ(recorder.shown.size(), 1u);
    // The question takes its style from the skin the dialog kept, not from the two later
    // InitDialog calls, which brought none.
    EXPECT_EQ(recorder.shown[0].styleSheet, QStringLiteral("QDialog { color: red; }"));
}

TEST_F(ProcessDlg, CentresOnTheMainWindow) {
    mainWindow.setGeometry(100, 100, 800, 600);
    mainWindow.show();
    dlg.InitDialog(1, QStringLiteral("Loading..."), QString());
    dlg.Show();
    // Frame geometry counts the title bar and borders, so the windows as the user sees them are
    // compared.
    const QPoint delta = dlg.frameGeometry().center() - mainWindow.frameGeometry().center();
    EXPECT_LE(delta.manhattanLength(), 2);
}

namespace {

// The strongest contrast between `ground` and any pixel of `box` in `image`:
// the core of the glyphs drawn there.
double TextContrast(const QImage& image, const QRect& box, const QColor& ground) {
    // 1.0 is the lowest possible ratio, that of a colour against itself, so an area without text
    // returns 1.0. The greatest value is taken because smoothed glyph edges blend into the ground
    // and would pull an average down.
    double best = 1.0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            best = std::max(best, testsupport::ContrastRatio(image.pixelColor(x, y), ground));
    return best;
}

} // namespace

// Half way, the percentage lies half over the fill and half over the track;
// both halves read at 3:1 or better, with the program's skin and without one.
TEST_F(ProcessDlg, PercentageReadsOverTheFillAndTheTrack) {
    for (const QString& skinFile :
         {QStringLiteral(LUMORA_BIN_DIR "/skin/Dorozuv.skn"), QString()}) {
        SCOPED_TRACE(skinFile.toStdString());
        // A new dialog for each skin. The fixture's dlg, or one shared by both rounds, would keep
        // the first skin when given an empty file name, and the round without a skin would test
        // nothing new.
        TprocessDlg shown(&mainWindow);
        shown.InitDialog(2, QStringLiteral("Converting..."), skinFile);
        // One step of two puts the edge of the fill in the middle of the gauge, under the centred
        // text.
        shown.ProgressBarStep(1);
        shown.Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        auto* gauge = shown.findChild<QProgressBar*>(QStringLiteral("sg_progress"));
        ASSERT_EQ(gauge->text(), QStringLiteral("50%"));
        const QImage image = gauge->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        // Rebuilds the place of the text from its measured size, centred in the gauge; the areas
        // searched for glyphs are cut from it.
        QRect text = gauge->fontMetrics().boundingRect(gauge->text());
        text.moveCenter(gauge->rect().center());
        const int middle = gauge->rect().center().x();
        // Widgets measure in logical units but the image in device pixels. At a ratio of 2, a
        // rectangle at left 10 and 30 wide becomes left 20 and 60 wide.
        const auto device = [ratio](const QRect& r) {
            return QRect(qRound(r.left() * ratio), qRound(r.top() * ratio),
                         qRound(r.width() * ratio), qRound(r.height() * ratio));
        };
        const int y = qRound(gauge->rect().center().y() * ratio);
        // Samples the bare fill 6 units left of the text and, on the next line, the bare track 6
        // units to its right, both at mid height where no glyph lies.
        const QColor fill = image.pixelColor(qRound((text.left() - 6) * ratio), y);
        const QColor track = image.pixelColor(qRound((text.right() + 6) * ratio), y);
        // If fill and track looked alike, both halves would be measured against the same colour
        // and the test would prove nothing about the split.
        ASSERT_GE(testsupport::ContrastRatio(fill, track), 1.5) << "the fill shows";
        QRect overFill = text;
        // Each half stops 3 units short of the middle. A strip of track inside the fill's half
        // would count as strong contrast and could hide unreadable text.
        overFill.setRight(middle - 3);
        QRect overTrack = text;
        overTrack.setLeft(middle + 3);
        EXPECT_GE(TextContrast(image, device(overFill), fill), 3.0) << fill.name().toStdString();
        EXPECT_GE(TextContrast(image, device(overTrack), track), 3.0) << track.name().toStdString();
    }
}
