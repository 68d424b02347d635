/*
 * Shows a tree over a file system model that reads directories in the background, and runs it as a
 * modal question. A change of the current node decides whether OK is enabled. A folder selected
 * from code is also kept as a scroll target, and rows arriving from the model start a timer that
 * centres it again, until a key, a click or the wheel clears the target. ChooseFolder sets the
 * dialog up, finds a starting folder and copies the answer out.
 */
#include "dialogs/UnitSelectFolderDlg.h"

#include "util/UnitUtility.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

TselectFolderDlg::TselectFolderDlg(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      pl_TreeView(new QWidget(this)), FFolders(new QFileSystemModel(this)),
      TreeView(new QTreeView(pl_TreeView)),
      cb_traverse(new QCheckBox(QStringLiteral("Include sub-directory"), this)),
      btn_newFolder(new QPushButton(QStringLiteral("New Folder"), this)),
      btn_ok(new QPushButton(QStringLiteral("OK"), this)),
      btn_cancel(new QPushButton(QStringLiteral("Cancel"), this)), skin(this) {
    setObjectName(QStringLiteral("selectFolderDlg"));
    setWindowTitle(QStringLiteral("Select A Folder"));
    pl_TreeView->setObjectName(QStringLiteral("pl_TreeView"));
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setAccessibleName(QStringLiteral("Folders"));
    cb_traverse->setObjectName(QStringLiteral("cb_traverse"));
    btn_newFolder->setObjectName(QStringLiteral("btn_newFolder"));
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));

    FFolders->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    // Without watching, a directory that has been read is not refreshed when something outside the
    // dialog changes it, so a node can outlive its folder.
    FFolders->setOption(QFileSystemModel::DontWatchForChanges);
    FFolders->setReadOnly(false); // folder names may be edited in place (F2)
    FFolders->setRootPath(QDir::rootPath());
    TreeView->setModel(FFolders);
    // Column 0 holds the name; the model's other columns, such as size and date, are of no use in
    // a folder tree.
    for (int column = 1; column < FFolders->columnCount(); ++column)
        TreeView->hideColumn(column);
    TreeView->header()->hide();
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView->setContextMenuPolicy(Qt::NoContextMenu);
    // Both objects are watched because key presses arrive at the tree itself while mouse presses
    // and wheel turns arrive at its viewport.
    TreeView->installEventFilter(this);
    TreeView->viewport()->installEventFilter(this);
    // A single shot with no delay merges a burst of model signals into one scroll, run from the
    // event loop after the view has handled the new rows.
    FScrollTimer.setSingleShot(true);
    FScrollTimer.setInterval(0);
    connect(&FScrollTimer, &QTimer::timeout, this, &TselectFolderDlg::ScrollToSelected);
    connect(FFolders, &QFileSystemModel::rowsInserted, this, &TselectFolderDlg::FolderLoaded);
    // The model sorts what it has read later, in one go.
    connect(FFolders, &QFileSystemModel::layoutChanged, this, &TselectFolderDlg::FolderLoaded);
    connect(FFolders, &QFileSystemModel::directoryLoaded, this, &TselectFolderDlg::FolderLoaded);

    auto* treeLayout = new QVBoxLayout(pl_TreeView);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(TreeView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cb_traverse);
    buttons->addWidget(btn_newFolder);
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->addWidget(pl_TreeView, 1);
    layout->addLayout(buttons);
    resize(382, 443);

    btn_ok->setDefault(true);
    btn_ok->setEnabled(false);
    btn_newFolder->hide();
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would listen to the old one.
    connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TselectFolderDlg::TreeViewChange);
    connect(TreeView, &QTreeView::clicked, this, &TselectFolderDlg::TreeViewClick);
    connect(TreeView, &QTreeView::doubleClicked, this, &TselectFolderDlg::TreeViewDblClick);
}

void TselectFolderDlg::Initialize(const QString& skinName) {
    ApplySkinFile(skin, skinName);
}

// Hiding the box does not change its state, so Traverse still returns what SetTraverse stored when
// fcoIncludeSubDirs is left out.
void TselectFolderDlg::ShowControls(unsigned options) {
    cb_traverse->setVisible(options & fcoIncludeSubDirs);
    btn_newFolder->setVisible(options & fcoNewFolder);
    btn_ok->setVisible(options & fcoOk);
    btn_cancel->setVisible(options & fcoCancel);
}

bool TselectFolderDlg::SelectPath(const QString& path) {
    // A path with nothing left once its trailing separators are removed selects the root, and so
    // does an empty path.
    const QString folder = RemoveTrailingSeparators(ToPlatformSeparators(path));
    const QModelIndex node = FFolders->index(folder.isEmpty() ? QDir::rootPath() : folder);
    if (!node.isValid())
        return false;
    // Each ancestor must be open for the node to have a visible row; the walk ends at the top
    // level, whose parent is invalid.
    for (QModelIndex parent = node.parent(); parent.isValid(); parent = parent.parent())
        TreeView->expand(parent);
    TreeView->setCurrentIndex(node);
    // Stored as the model spells it, not as the caller did, because ScrollToSelected compares it
    // with filePath of the current node.
    FScrollTarget = FFolders->filePath(node);
    ScrollToSelected();
    return true;
}

void TselectFolderDlg::ScrollToSelected() {
    const QModelIndex node = TreeView->currentIndex();
    // A current node other than the target means the selection has moved on, so the target is
    // dropped and later rows no longer scroll the tree. After a successful scroll it is kept, as
    // more folders may still be listed above.
    if (FScrollTarget.isEmpty() || !node.isValid() || FFolders->filePath(node) != FScrollTarget) {
        FScrollTarget.clear();
        return;
    }
    TreeView->scrollTo(node, QAbstractItemView::PositionAtCenter);
}

// Folders listed above the selection after it was made push it down; once
// the rows stop coming the selection is brought back into view.
void TselectFolderDlg::FolderLoaded() {
    if (!FScrollTarget.isEmpty())
        FScrollTimer.start();
}

void TselectFolderDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The tree knows its row heights only once it is laid out.
    FScrollTimer.start();
}

QString TselectFolderDlg::CurrentFolder() const {
    const QModelIndex node = TreeView->currentIndex();
    return node.isValid() ? FFolders->filePath(node) : QString();
}

bool TselectFolderDlg::Traverse() const {
    return cb_traverse->isChecked();
}

void TselectFolderDlg::SetTraverse(bool traverse) {
    cb_traverse->setChecked(traverse);
}

void TselectFolderDlg::TreeViewChange() {
    const QString folder = CurrentFolder();
    // The disk is asked again because the model may still hold a node whose folder has gone.
    btn_ok->setEnabled(!folder.isEmpty() && QFileInfo(folder).isDir());
}

void TselectFolderDlg::TreeViewEditing() {
    update();
}

// While a label is edited the keys go to the editor, which ends the edit on
// Escape without applying it; the tree sees Escape only when no edit runs.
bool TselectFolderDlg::TreeViewKeyDown(int key) {
    if (key != Qt::Key_Escape)
        return false;
    reject();
    return true;
}

// Dropping the target does not consume the event, so the key, click or wheel turn still has its
// normal effect. Escape, when it closes the dialog, is the one event stopped here.
bool TselectFolderDlg::eventFilter(QObject* watched, QEvent* event) {
    // Once the user acts, the view is theirs.
    if ((watched == TreeView || watched == TreeView->viewport()) &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::Wheel ||
         event->type() == QEvent::MouseButtonPress))
        FScrollTarget.clear();
    if (watched == TreeView && event->type() == QEvent::KeyPress &&
        TreeViewKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool ChooseFolder(QWidget* owner, QString& path, bool& recursive, const QString& skinName,
                  unsigned options, const QString& title) {
    const QString pictures = GetSpecialFolder(kFolderUserPictures);
    TselectFolderDlg dlg(owner);
    dlg.Initialize(skinName);
    dlg.setWindowTitle(title);
    dlg.SetTraverse(recursive);
    dlg.ShowControls(options);

    // One trailing separator; the root folder, all separators, stays itself.
    const QString trimmed = RemoveTrailingSeparators(path);
    path =
        trimmed.isEmpty() && !path.isEmpty() ? QString(PathSeparator()) : AddPathSeparator(trimmed);
    if (!path.isEmpty() && QFileInfo(ToPlatformSeparators(path)).isDir())
        dlg.SelectPath(path);
    // Testing the current folder covers both a path that is no directory and one for which the
    // tree has no node. If the pictures path is empty, SelectPath falls back to the root.
    if (dlg.CurrentFolder().isEmpty())
        dlg.SelectPath(pictures);

    const bool confirmed = dlg.exec() == QDialog::Accepted;
    // The path was already normalised above, so on Cancel the caller gets that form back while
    // recursive keeps its old value.
    if (confirmed) {
        path = dlg.CurrentFolder();
        recursive = dlg.Traverse();
    }
    if (owner)
        owner->activateWindow();
    return confirmed;
}
