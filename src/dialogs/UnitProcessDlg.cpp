/*
 * Shows progress in a window that stays on top and turns Cancel, Escape and closing into one
 * request flag. InitDialog prepares it for a run, the progress methods then move the gauge, and
 * the running operation reads the flag through IsCancel. All ways of cancelling meet in
 * btn_cancelClick, which asks for confirmation only during a conversion.
 */
#include "dialogs/UnitProcessDlg.h"

#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitProgressGauge.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// InitDialog compares its text with this one to recognise a conversion, so a caller's wording must
// match exactly for the question to be asked.
const QString kConverting = QStringLiteral("Converting...");

} // namespace

// The dialog has no parent; the main window is only remembered, in a QPointer that becomes null if
// that window is destroyed.
TprocessDlg::TprocessDlg(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowStaysOnTopHint),
      FMainWindow(mainWindow), lbl_tip(new QLabel(this)), sg_progress(new TProgressGauge(this)),
      btn_cancel(new QPushButton(QStringLiteral("Cancel"), this)), skin(this) {
    setObjectName(QStringLiteral("processDlg"));
    setModal(false);
    lbl_tip->setObjectName(QStringLiteral("lbl_tip"));
    lbl_tip->setWordWrap(true);
    sg_progress->setObjectName(QStringLiteral("sg_progress"));
    sg_progress->setRange(0, 100);
    sg_progress->setValue(0);
    sg_progress->setTextVisible(false);
    sg_progress->setFixedHeight(25);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_cancel->setFixedSize(75, 25);
    btn_cancel->setAutoDefault(false);
    connect(btn_cancel, &QPushButton::clicked, this, &TprocessDlg::btn_cancelClick);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(sg_progress, 1);
    row->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 17, 10);
    layout->setSpacing(4);
    layout->addWidget(lbl_tip);
    layout->addLayout(row);
    FitHeight();
}

void TprocessDlg::InitDialog(int count, const QString& str, const QString& skinName) {
    bConvert = str == kConverting;
    if (ApplySkinFile(skin, skinName))
        FitHeight();
    // Clears a request left from the previous run, which would otherwise stop this one at once.
    bCancel = false;
    lbl_tip->setText(str);
    setWindowTitle(str);
    sg_progress->setTextVisible(true);
    sg_progress->setFormat(QStringLiteral("%p%"));
    SetProgressMaxValue(count);
    sg_progress->setMinimum(0);
    sg_progress->setValue(0);
    CentreOnMainWindow();
    repaint();
}

// As wide as designed, as high as its two rows in the present font: no
// empty band below them.
void TprocessDlg::FitHeight() {
    // Brings the layout up to date first, so that the size hint reflects a font the skin has just
    // changed.
    layout()->activate();
    setFixedSize(421, layout()->sizeHint().height());
}

void TprocessDlg::ProgressBarStep(int inc) {
    // repaint draws at once, without waiting for the event loop, which a long operation may keep
    // from running.
    lbl_tip->repaint();
    SetProgressValue(sg_progress->value() + inc);
}

void TprocessDlg::SetProgressMaxValue(int max) {
    // A range of 0 to 0 would turn the gauge into a busy indicator.
    sg_progress->setMaximum(max > 0 ? max : 1);
}

void TprocessDlg::SetProgressValue(int value) {
    // The bar ignores values outside its range; a gauge stops at its ends.
    sg_progress->setValue(qBound(sg_progress->minimum(), value, sg_progress->maximum()));
    sg_progress->repaint();
}

void TprocessDlg::Show() {
    show();
    // Centred again because the size of the window frame may be known only once the window is
    // shown.
    CentreOnMainWindow();
    raise();
}

void TprocessDlg::btn_cancelClick() {
    // Other operations are cancelled without a question, and the window stays until its user hides
    // it.
    if (!bConvert) {
        bCancel = true;
        return;
    }
    // This dialog stays on top of other windows; its question must stay on
    // top of it.
    const int answer = ShowMessageAbove(FMainWindow, this, &skin, ports::MsgKind::Confirmation,
                                        QStringLiteral("Are you sure you want to stop converting?"),
                                        ports::mbYes | ports::mbNo, kAppTitle);
    if (answer != ports::mrYes)
        return;
    // The flag stays set until InitDialog or SetCancelClick clears it, so the operation can notice
    // it later.
    bCancel = true;
    hide();
    if (FMainWindow) {
        FMainWindow->activateWindow();
        FMainWindow->setFocus();
    }
}

void TprocessDlg::reject() {
    btn_cancelClick();
}

void TprocessDlg::closeEvent(QCloseEvent* event) {
    // Keeps the window open; whether it hides is decided by the cancel path below.
    event->ignore();
    btn_cancelClick();
}

void TprocessDlg::CentreOnMainWindow() {
    if (!FMainWindow)
        return;
    const QRect owner = FMainWindow->frameGeometry();
    QRect mine = frameGeometry();
    mine.moveCenter(owner.center());
    move(mine.topLeft());
}
