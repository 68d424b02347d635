/*
 * Answers an engine's calls with the main window's dialogs and boxes, and gathers the pictures
 * that failed. Messages become text and go out with FSkin, new dialogs pass to the caller as
 * owner, and failure lines pile up in FFailures until TakeFailures empties it.
 */
#include "app/UnitEngineUi.h"

#include "dialogs/UnitImageExistDlg.h"
#include "dialogs/UnitMessageBox.h"
#include "dialogs/UnitProcessDlg.h"
#include "dialogs/UnitSameNameMessage.h"
#include "engine/MessageText.h"

#include <QCoreApplication>
#include <QDir>

#include <utility>

TMainEngineUi::TMainEngineUi(QWidget* mainWindow) : FMainWindow(mainWindow) {}

int TMainEngineUi::MessageBox(const ports::Message& msg, const QString& caption) {
    return ShowMessage(FMainWindow, &FSkin, msg.kind, engine::WindowText(msg), msg.buttons,
                       caption);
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
    // Handlers of waiting events run inside this call, so window slots can run in the middle of
    // engine work.
    QCoreApplication::processEvents();
}

void TMainEngineUi::ItemFailed(const QString& path, const QString& reason) {
    FFailures << QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
}

// The exchange leaves an empty list behind, so a second call returns nothing until another item
// fails.
QStringList TMainEngineUi::TakeFailures() {
    return std::exchange(FFailures, {});
}
