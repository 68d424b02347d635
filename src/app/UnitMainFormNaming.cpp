// The naming controls of the "Settings" panel: which rows show in each
// output mode, and the preview of the output name.

#include "app/UnitMainForm.h"

#include "engine/OutputNaming.h"
#include "util/UnitUtility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString kUntitled = QStringLiteral("Untitled");

// What each suffix entry shows in the preview.
QString SuffixPreview(const QString& entry) {
    static const QHash<QString, QString> kPreview = {
        {QStringLiteral("None"), QString()},
        {QStringLiteral("Counter"), QStringLiteral("001")},
        {QStringLiteral("Date"), QStringLiteral("YYYY.MM.DD")},
        {QStringLiteral("Year"), QStringLiteral("YYYY")},
        {QStringLiteral("Month"), QStringLiteral("MM")},
        {QStringLiteral("Day"), QStringLiteral("DD")},
        {QStringLiteral("Time"), QStringLiteral("HH.MM.SS")},
        {QStringLiteral("Hour"), QStringLiteral("HH")},
        {QStringLiteral("Minute"), QStringLiteral("MM")},
        {QStringLiteral("Second"), QStringLiteral("SS")},
    };
    return kPreview.value(entry);
}

} // namespace

void TmainForm::cb_pdfInOneClick() {
    const bool inOneDoc = cb_pdfInOne->isChecked();
    SetNamingMode(inOneDoc);
    UpdateOutputName();
    SetOriginalFolderEnabled(!inOneDoc);
    UpdateLayoutSummary();
}

void TmainForm::cb_pdfInSperateDocClick() {
    cb_pdfInOneClick();
}

void TmainForm::SetNamingMode(bool inOneDoc) {
    cbb_preName->setVisible(!inOneDoc);
    lbl_plus->setVisible(!inOneDoc);
    cbb_sufName->setVisible(!inOneDoc);
    // "File Name:" labels whichever control stands beside it.
    lbl_fileName->setBuddy(inOneDoc ? static_cast<QWidget*>(edt_name)
                                    : static_cast<QWidget*>(cbb_preName));
    if (inOneDoc) {
        PlaceNameField(kRowLists);
        edt_name->show();
        edt_name->setText(kUntitled);
    } else {
        edt_name->hide();
        PlaceNameField(kRowSecond);
    }
    cbb_preNameChange();
}

void TmainForm::cbb_preNameChange() {
    int delta = 0;
    if (cb_pdfInOne->isChecked()) {
        // The name field has the first row to itself.
        PlaceOutputRow(kRowSecond);
        if (cbb_preName->currentIndex() == 1)
            delta = -kSettingsShift;
    } else if (cbb_preName->currentIndex() == 1) {
        edt_name->show();
        edt_name->setText(kUntitled);
        PlaceOutputRow(kRowThird);
        FillSuffixList({QStringLiteral("Counter")});
        delta = kSettingsShift;
    } else {
        edt_name->hide();
        PlaceOutputRow(kRowSecond);
        FillSuffixList({QStringLiteral("None"), QStringLiteral("Counter"), QStringLiteral("Date"),
                        QStringLiteral("Year"), QStringLiteral("Month"), QStringLiteral("Day"),
                        QStringLiteral("Time"), QStringLiteral("Hour"), QStringLiteral("Minute"),
                        QStringLiteral("Second")});
        delta = -kSettingsShift;
    }
    ShiftSettings(delta);
    UpdateOutputName();
}

// Asking for the layout already in force moves nothing, so the block moves
// down once and back up once however often the prefix changes.
void TmainForm::ShiftSettings(int delta) {
    const int top = FSettingsTop + delta;
    if (delta == 0 || top < kSettingsTopMin || top > kSettingsTopMax)
        return;
    FSettingsTop = top;
    PlaceLowerSettings();
}

void TmainForm::FillSuffixList(const QStringList& items) {
    cbb_sufName->clear();
    cbb_sufName->addItems(items);
    cbb_sufName->setCurrentIndex(0);
}

void TmainForm::UpdateOutputName() {
    QString name;
    if (cb_pdfInOne->isChecked()) {
        name = edt_name->text();
    } else {
        QString prefix;
        if (cbb_preName->currentIndex() == 0)
            prefix = QStringLiteral("{Original Name}");
        else if (cbb_preName->currentIndex() == 1)
            prefix = edt_name->text();
        name = engine::JoinName(prefix, SuffixPreview(cbb_sufName->currentText()));
    }
    if (!name.isEmpty())
        name += QStringLiteral(".pdf");
    // A name too wide for the panel is shortened on screen, in its middle and
    // with its ".pdf" kept; the tip and screen readers have it whole.
    lbl_name->setToolTip(name);
    lbl_name->setText(name);
}

void TmainForm::SetOriginalFolderEnabled(bool flag) {
    if (!flag) {
        cb_originalFolder->setChecked(false);
        cb_originalFolderClick();
    }
    cb_originalFolder->setEnabled(flag);
}

void TmainForm::cb_originalFolderClick() {
    const bool useDestination = !cb_originalFolder->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lbl_desFolder), static_cast<QWidget*>(Edit_Dir),
                       static_cast<QWidget*>(btn_browse), static_cast<QWidget*>(btn_openDir)})
        w->setEnabled(useDestination);
}

void TmainForm::Edit_DirChange(const QString& text) {
    btn_openDir->setEnabled(!text.isEmpty());
}
