#pragma once

// Tells how many pictures a conversion wrote and offers to open the folder
// they went to. Its check box switches the dialog off for later conversions.

#include "dialogs/UnitSkinData.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TconvertCompletedDlg : public QDialog {
    Q_OBJECT
public:
    explicit TconvertCompletedDlg(QWidget* owner);

    void Initialize(const QString& skinName, const QString& info);
    // True unless "Don't show when conversion completed" is checked.
    bool AlwaysShow() const;
    // The pictures went beside their sources, so there is no one folder to
    // open: a single OK button and no question.
    void SetSameFolderForm();

private:
    void FitHeight();

    int FWidth = 0;
    QLabel* lbl_info;
    QLabel* lbl_tip;
    QCheckBox* cb_alwysShow;
    QPushButton* btn_yes;
    QPushButton* btn_no;
    TSkinData skin;
};
