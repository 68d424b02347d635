// The service commands: about box, help and home-page links, exit, and the
// completion-dialog option.

#include "app/UnitMainForm.h"

#include "dialogs/UnitAboutDlg.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitOpenUrl.h"
#include "imaging/Orientation.h"

#include <QAction>

void TmainForm::ProgramAboutClick() {
    TFormAboutDlg dialog(this);
    if (dialog.Initialize(FProgramInfo.get(), FSkinName))
        dialog.exec();
    else
        ShowError(QStringLiteral("Invalid program data."), kAppTitle);
}

void TmainForm::OpenURLClick(QObject* sender) {
    if (!FProgramInfo) {
        ShowError(QStringLiteral("Invalid program data"));
        return;
    }
    const QString name = sender ? sender->objectName().toLower() : QString();
    QString address;
    if (name == QLatin1String("mi_help"))
        address = FProgramInfo->AppHelpURL;
    else if (name == QLatin1String("mi_homepage"))
        address = FProgramInfo->AppPublisherURL;
    else
        return;
    if (!OpenUrl(address))
        ShowError(QStringLiteral("Can't open URL:") + address);
}

void TmainForm::programExitClick() {
    close();
}

// Runs after the menu entry has flipped its own tick.
void TmainForm::mni_AlwaysshowdialogwhenconvertioniscompletedClick() {
    bAlwaysShow = mni_Alwaysshowdialogwhenconvertioniscompleted->isChecked();
}

// Pictures are shown and converted upright by their orientation tag, or as
// stored; the list's thumbnails follow at once.
void TmainForm::mni_AutoOrientClick() {
    imaging::SetAutoOrient(mni_AutoOrient->isChecked());
    iem->RemakeThumbnails();
}
