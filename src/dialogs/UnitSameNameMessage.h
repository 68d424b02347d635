#pragma once

// Asks what to do about an output path that clashes with an existing file or
// with a path planned earlier in the same batch: rename, overwrite, skip or
// cancel, optionally for every later clash of the batch.

#include "dialogs/UnitSkinData.h"
#include "engine/ports.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

// Lays `text` out on at most two lines of `width`, as `measure` sees widths:
// the first line takes the longest beginning that fits, and a rest too wide
// for the second line is cut five characters before it overflows and ends
// in "...". Lines are joined with '\n'.
QString TwoLineFileName(const QString& text, int width,
                        const std::function<int(const QString&)>& measure);

class TSameNameMsgDlg : public QDialog, public ports::ISameNameDialog {
    Q_OBJECT
public:
    explicit TSameNameMsgDlg(QWidget* owner);

    void Initialize(const QString& skinName, const QString& tip, bool applyToAll) override;
    void SetFileName(const QString& fileName) override;
    // mrRename, mrOk (Overwrite), mrSkip or mrCancel; any other way out of
    // the dialog counts as Cancel.
    int ShowModal() override;
    bool GetApplyToALL() const override;

protected:
    void reject() override; // Escape and closing mean Cancel

private:
    QPushButton* AddButton(const QString& text, const char* name, int code);
    void FitFileNameHeight();

    QLabel* lbl_tip;
    QLabel* lbl_fileName;
    QCheckBox* cb_applytoall;
    QPushButton* btn_Rename;
    QPushButton* btn_Overwrite;
    QPushButton* btn_Skip;
    QPushButton* btn_Cancel;
    TSkinData skin;
};
