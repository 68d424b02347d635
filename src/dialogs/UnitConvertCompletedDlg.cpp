/*
 * Shows the result text of a conversion and returns mrYes or mrNo for the question whether to open
 * the folder. Initialize comes first, as it sets the text and starts a new width;
 * SetSameFolderForm may follow and reduces the dialog to one button. Both end in FitHeight, which
 * fixes the size from the layout, and AlwaysShow is read after the dialog closes.
 */
#include "dialogs/UnitConvertCompletedDlg.h"

#include "engine/ports.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A floor for the width, so a short text does not give a tiny dialog.
constexpr int kMinWidth = 360;

} // namespace

// These window hints leave a title bar without a close button.
TconvertCompletedDlg::TconvertCompletedDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lbl_info(new QLabel(this)),
      lbl_tip(new QLabel(QStringLiteral("Do you want to open the folder?"), this)),
      cb_alwysShow(new QCheckBox(QStringLiteral("Don't show when conversion completed"), this)),
      btn_yes(new QPushButton(QStringLiteral("Yes"), this)),
      btn_no(new QPushButton(QStringLiteral("No"), this)), skin(this) {
    setObjectName(QStringLiteral("convertCompletedDlg"));
    setWindowTitle(QStringLiteral("Convertion Is Completed"));
    lbl_info->setObjectName(QStringLiteral("lbl_info"));
    lbl_tip->setObjectName(QStringLiteral("lbl_tip"));
    cb_alwysShow->setObjectName(QStringLiteral("cb_alwysShow"));
    btn_yes->setObjectName(QStringLiteral("btn_yes"));
    btn_no->setObjectName(QStringLiteral("btn_no"));
    lbl_info->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cb_alwysShow);
    buttons->addStretch(1);
    buttons->addWidget(btn_yes);
    buttons->addWidget(btn_no);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(8);
    layout->addWidget(lbl_info);
    layout->addWidget(lbl_tip);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    FitHeight();

    btn_yes->setDefault(true);
    connect(btn_yes, &QPushButton::clicked, this, [this] { done(ports::mrYes); });
    connect(btn_no, &QPushButton::clicked, this, [this] { done(ports::mrNo); });
}

void TconvertCompletedDlg::Initialize(const QString& skinName, const QString& info) {
    ApplySkinFile(skin, skinName);
    lbl_info->setText(info);
    cb_alwysShow->setChecked(false);
    FWidth = 0; // the skin and the text decide the width anew
    FitHeight();
}

// Fixed in size; the same-folder form keeps the width and loses the height
// of the parts it hides.
void TconvertCompletedDlg::FitHeight() {
    // Applies pending style and font changes first, so that the hint is measured with the skin in
    // force.
    ensurePolished();
    layout()->invalidate();
    const QSize hint = layout()->sizeHint();
    // A first hint of 420 by 120 sets the width to 420. If hiding parts later gives 300 by 90, the
    // dialog becomes 420 by 90. Zero means that no width is chosen yet.
    if (FWidth == 0)
        FWidth = std::max(kMinWidth, hint.width());
    setFixedSize(FWidth, hint.height());
}

bool TconvertCompletedDlg::AlwaysShow() const {
    // The box asks the opposite question, hence the negation. Initialize clears it, so an
    // untouched dialog gives true.
    return !cb_alwysShow->isChecked();
}

void TconvertCompletedDlg::SetSameFolderForm() {
    btn_yes->hide();
    // Only the caption changes: this button still ends the dialog with mrNo, so the caller gets
    // the same answer as for a declined question.
    btn_no->setText(QStringLiteral("OK"));
    btn_no->setDefault(true);
    lbl_tip->hide();
    // Hidden widgets no longer count in the layout, so the height shrinks while FWidth stays.
    FitHeight();
}
