#pragma once

// The small modeless window that shows a long operation's progress and
// records a request to stop it. It never stops anything itself: its user
// polls IsCancel.

#include "dialogs/UnitSkinData.h"
#include "engine/ports.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

class TprocessDlg : public QDialog, public ports::IProgressDialog {
    Q_OBJECT
public:
    // `mainWindow` is the window it centres on and that owns its
    // confirmation box; the dialog itself is a top-level window.
    explicit TprocessDlg(QWidget* mainWindow);

    void InitDialog(int count, const QString& str, const QString& skinName) override;
    void ProgressBarStep(int inc) override;
    void SetProgressMaxValue(int max) override;
    void SetProgressValue(int value);
    void SetCancelClick(bool bClick) { bCancel = bClick; }
    bool IsCancel() const override { return bCancel; }
    void Show() override;
    void Hide() override { hide(); }

    const TSkinData& Skin() const { return skin; }

public slots:
    void btn_cancelClick();

protected:
    void reject() override; // Escape means Cancel, never a silent close
    void closeEvent(QCloseEvent* event) override;

private:
    void CentreOnMainWindow();
    void FitHeight();

    bool bCancel = false;
    bool bConvert = false;
    QPointer<QWidget> FMainWindow;
    QLabel* lbl_tip;
    QProgressBar* sg_progress;
    QPushButton* btn_cancel;
    TSkinData skin;
};
