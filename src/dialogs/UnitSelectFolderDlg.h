#pragma once

// The folder chooser: a tree of the file system's folders, an optional
// "Include sub-directory" box and New Folder button, OK and Cancel. OK is
// enabled only while the current node is an existing folder.

#include "dialogs/UnitSkinData.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QFileSystemModel;
class QPushButton;
class QTreeView;

// Controls the chooser shows; combine with |.
enum TFolderChooserOption : unsigned {
    fcoIncludeSubDirs = 1u << 0,
    fcoNewFolder = 1u << 1,
    fcoOk = 1u << 2,
    fcoCancel = 1u << 3,
};

class TselectFolderDlg : public QDialog {
    Q_OBJECT
public:
    explicit TselectFolderDlg(QWidget* owner);

    void Initialize(const QString& skinName);
    void ShowControls(unsigned options);
    // Makes the folder current and selects its node; false when the tree has
    // no node for it.
    bool SelectPath(const QString& path);
    // The current node's folder path, "" when there is none.
    QString CurrentFolder() const;
    bool Traverse() const;
    void SetTraverse(bool traverse);

public slots:
    void TreeViewChange();
    void TreeViewEditing();
    void TreeViewClick() {}
    void TreeViewDblClick() {} // a double click only opens the node, it never confirms

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Brings the selected folder into view again: folders listed after the
    // selection (the tree fills in as folders are read) push it away.
    void ScrollToSelected();
    void FolderLoaded();

    // Escape cancels the dialog.
    bool TreeViewKeyDown(int key);

    QWidget* pl_TreeView;
    QFileSystemModel* FFolders;
    QTreeView* TreeView;
    QCheckBox* cb_traverse;
    QPushButton* btn_newFolder;
    QPushButton* btn_ok;
    QPushButton* btn_cancel;
    TSkinData skin;
    QString FScrollTarget; // until the user moves on
    QTimer FScrollTimer;
};

// Runs the chooser modally. `path` comes back with exactly one trailing
// separator even when the user cancels, or as the chosen folder; `recursive`
// changes only on OK. True when the user confirmed.
bool ChooseFolder(QWidget* owner, QString& path, bool& recursive, const QString& skinName,
                  unsigned options, const QString& title);
