#pragma once

// The about box: product name, version, notice and the two web addresses.

#include "dialogs/UnitSkinData.h"
#include "model/UnitDataRecord.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

class TFormAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFormAboutDlg(QWidget* parent);

    // False, and nothing changed, when there is no product data.
    bool Initialize(const TProgramInfo* programInfo, const QString& skinName);

private:
    void OpenLink(const QString& link);
    void FitToContents();

    QLabel* lbl_programName;
    QLabel* lbl_version;
    QLabel* lbl_copyright;
    TLinkLabel* lbl_homepageURL;
    TLinkLabel* lbl_supprotURL;
    TLinkLabel* img_program;
    QPushButton* btn_aboutOk;
    TSkinData skin;
};
