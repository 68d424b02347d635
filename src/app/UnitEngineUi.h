#pragma once

// The main window's answer to what the engine asks of its front end: message
// boxes owned by the window and skinned with the engine's own skin, the
// progress, name-conflict and can't-add dialogs, and processing pending
// events.

#include "dialogs/UnitSkinData.h"
#include "engine/ports.h"

#include <QPointer>
#include <QWidget>

class TMainEngineUi : public ports::IEngineUi {
public:
    explicit TMainEngineUi(QWidget* mainWindow);

    // The engine's skin; the engine keeps its start-up skin for the whole run.
    TSkinData& Skin() { return FSkin; }

    int MessageBox(const ports::Message& msg, const QString& caption) override;
    std::unique_ptr<ports::IProgressDialog> CreateProgressDialog() override;
    std::unique_ptr<ports::ISameNameDialog> CreateSameNameDialog() override;
    std::unique_ptr<ports::IImageExistDialog> CreateImageExistDialog() override;
    void ProcessMessages() override;
    // Kept until the run ends, so the window names every failed picture once.
    void ItemFailed(const QString& path, const QString& reason) override;
    QStringList TakeFailures();

private:
    QPointer<QWidget> FMainWindow;
    TSkinData FSkin;
    QStringList FFailures; // "path: reason"
};
