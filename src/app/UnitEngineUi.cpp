#include "app/UnitEngineUi.h"

#include "dialogs/UnitImageExistDlg.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitProcessDlg.h"
#include "dialogs/UnitSameNameMessage.h"

#include <QCoreApplication>

TMainEngineUi::TMainEngineUi(QWidget* mainWindow) : FMainWindow(mainWindow) {}

int TMainEngineUi::MessageBox(ports::MsgKind kind, const QString& text, unsigned buttons,
                              const QString& caption) {
    return ShowMessage(FMainWindow, &FSkin, kind, text, buttons, caption);
}

std::unique_ptr<ports::IProgressDialog> TMainEngineUi::CreateProgressDialog() {
    return std::make_unique<TprocessDlg>(FMainWindow);
}

std::unique_ptr<ports::ISameNameDialog> TMainEngineUi::CreateSameNameDialog() {
    return std::make_unique<TSameNameMsgDlg>(FMainWindow);
}

std::unique_ptr<ports::IImageExistDialog> TMainEngineUi::CreateImageExistDialog() {
    return std::make_unique<TimageExistDlg>(FMainWindow);
}

void TMainEngineUi::ProcessMessages() {
    QCoreApplication::processEvents();
}
