#pragma once

// Lists the files an add request refused, each with its reason: already in
// the list, or not a readable picture.

#include "dialogs/UnitSkinData.h"
#include "engine/ports.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class TimageExistDlg : public QDialog, public ports::IImageExistDialog {
    Q_OBJECT
public:
    explicit TimageExistDlg(QWidget* owner);

    void Initialize(const QString& skinName) override;
    void FillFileList(const QStringList& existFiles, const QStringList& invalidFiles,
                      const QStringList& invalidTypes = {}) override;
    int ShowModal() override { return exec(); }

private:
    QLabel* lbl_fileList;
    QGroupBox* gb_fileList;
    QTreeWidget* lv1;
    QPushButton* btn_Ok;
    TSkinData skin;
};
