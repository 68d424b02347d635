// The image list commands of the main window: adding files, a folder or
// dropped files, removing, moving one place, sorting, and keeping the
// commands enabled to match the list and its selection.

#include "app/ThumbnailView.h"
#include "app/UnitMainForm.h"
#include "dialogs/UnitScreenFit.h"
#include "dialogs/UnitSelectFolderDlg.h"
#include "engine/UnitTImageManager.h"
#include "imaging/decoders/ImageIO.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <exception>

namespace {

const QString kNoEngineForAdding = QStringLiteral("ImageManager.dll is invalid.");
const QString kNoEngineForRemoving = QStringLiteral("Can't load ImageManager.dll");

} // namespace

void TmainForm::ConnectImageList() {
    for (QAction* item : {mni_Add, pm_Add, findChild<QAction*>(QStringLiteral("skpm_addSelected"))})
        connect(item, &QAction::triggered, this, &TmainForm::AddImageSelectedClick);
    connect(btnButton_Add, &QToolButton::clicked, this, &TmainForm::AddImageSelectedClick);
    for (QAction* item :
         {mni_AddFolder, pm_AddFolder, findChild<QAction*>(QStringLiteral("skpm_addFolder"))})
        connect(item, &QAction::triggered, this, &TmainForm::AddImageFolderClick);
    for (QAction* item : {RemoveSelected, skpm_removeSelected, pm_Remove})
        connect(item, &QAction::triggered, this, &TmainForm::RemoveImageSelectedClick);
    for (QAction* item : {RemoveAll, skpm_removeAll, pm_RemoveAll})
        connect(item, &QAction::triggered, this, &TmainForm::RemoveImageAllClick);
    for (QToolButton* button : {btn_ImageFront, btn_ImageBack})
        connect(button, &QToolButton::clicked, this, [this, button] { MoveImageClick(button); });
    QList<QAction*> sortItems = FSortKeysPopup + FSortKeysIem;
    sortItems << mni_sortbyAscending << mni_sortbyDescending << mni_Ascending << mni_Descending;
    for (QAction* item : sortItems)
        connect(item, &QAction::triggered, this, [this, item] { SortImagesClick(item); });

    connect(iem, &ThumbnailView::Click, this, &TmainForm::iemClick);
    connect(iem, &ThumbnailView::KeyDown, this, [this](int key) { iemKeyDown(key); });
    connect(iem, &ThumbnailView::Exit, this, &TmainForm::iemExit);
    connect(iem, &ThumbnailView::ImageSelect, this, &TmainForm::SelectImageChange);
    connect(iem, &ThumbnailView::FilesDropped, this, &TmainForm::DropFilesHandler);
    SelectImageChange(-1);
}

// The window stays usable whatever happens inside the engine.
void TmainForm::RunAddImages(const TAddImageInfo& info) {
    const int before = iem->ImageCount();
    // Disabling the window takes the focus away; it comes back.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    SetWindowEnabled(false);
    ShowTip(false);
    QString failure;
    try {
        ImageManager->AddImages(info, iem);
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    SetWindowEnabled(true);
    UpdateImageCount();
    // The list takes the focus with the first new picture selected and in
    // view, so the keyboard goes on where the pictures went.
    if (iem->ImageCount() > before) {
        iem->SelectOnly(before);
        iem->scrollTo(iem->currentIndex(), QAbstractItemView::EnsureVisible);
        iem->setFocus(Qt::OtherFocusReason);
        // The progress dialog took the activation; the window takes it back.
        if (isVisible())
            activateWindow();
    } else {
        iem->ClearSelection();
        if (focused && focused->window() == this)
            focused->setFocus(Qt::OtherFocusReason);
    }
    SelectImageChange(iem->currentIndex().row());
    if (!failure.isEmpty())
        ShowError(QStringLiteral("Adding images stopped: ") + failure);
}

void TmainForm::AddImageSelectedClick() {
    // The dialog returns to the folder pictures were last added from, as the
    // desktop's own open dialogs do.
    OpenImageEnDialog1->setDirectory(
        QFileInfo(OpenImageDir).isDir() ? OpenImageDir : GetSpecialFolder(kFolderUserPictures));
    FitOnScreen(*OpenImageEnDialog1, this);
    if (OpenImageEnDialog1->exec() != QDialog::Accepted)
        return;
    TAddImageInfo info;
    info.Mode = mdAddSelected;
    info.ImageFiles = OpenImageEnDialog1->selectedFiles();
    if (!info.ImageFiles.isEmpty())
        OpenImageDir = AddPathSeparator(
            QDir::toNativeSeparators(QFileInfo(info.ImageFiles.first()).absolutePath()));
    if (!ImageManager) {
        ShowError(kNoEngineForAdding);
        return;
    }
    RunAddImages(info);
}

void TmainForm::AddImageFolderClick() {
    if (!ChooseFolder(this, SelFolderDir, bRecursive, FSkinName,
                      fcoIncludeSubDirs | fcoOk | fcoCancel, QStringLiteral("Select a folder")))
        return;
    TAddImageInfo info;
    info.Mode = mdAddFolder;
    info.Dir = SelFolderDir;
    info.Recursive = bRecursive;
    if (!ImageManager) {
        ShowError(kNoEngineForAdding);
        return;
    }
    RunAddImages(info);
}

// Pictures named when the program starts, as a file manager's "Open With"
// passes them, go through the add command in the order given: files as the
// open dialog returns them, a folder as the add-folder command scans it.
void TmainForm::AddCommandLinePictures(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    if (!ImageManager) {
        ShowError(kNoEngineForAdding);
        return;
    }
    TAddImageInfo files;
    files.Mode = mdAddSelected;
    const auto addFiles = [&] {
        if (!files.ImageFiles.isEmpty())
            RunAddImages(files);
        files.ImageFiles.clear();
    };
    for (const QString& arg : paths) {
        const QString path = platform::AbsolutePath(arg);
        if (!platform::IsFolderPath(path)) {
            files.ImageFiles.append(path);
            continue;
        }
        addFiles();
        TAddImageInfo folder;
        folder.Mode = mdAddFolder;
        folder.Dir = path;
        RunAddImages(folder);
    }
    addFiles();
}

// Folders are not expanded: only names a reader is registered for are kept.
void TmainForm::DropFilesHandler(const QStringList& paths) {
    if (!ImageManager)
        return;
    TAddImageInfo info;
    info.Mode = mdAddSelected;
    for (const QString& path : paths) {
        if (imaging::HasImageReader(path))
            info.ImageFiles.append(path);
    }
    RunAddImages(info);
}

void TmainForm::RemoveImageSelectedClick() {
    if (!ImageManager) {
        ShowError(kNoEngineForRemoving);
        return;
    }
    const QList<int> removed = iem->SelectedPositions();
    ImageManager->RemoveImages(mdRemoveSelected, iem);
    SelectAfterRemoval(removed);
    UpdateImageCount();
    SelectImageChange(iem->currentIndex().row());
}

// The entry that followed the last removed one (or the last entry) becomes
// selected and current, so that Delete can be pressed again.
void TmainForm::SelectAfterRemoval(const QList<int>& removed) {
    if (removed.isEmpty() || iem->ImageCount() == 0)
        return;
    const int next = static_cast<int>(removed.last() + 1 - removed.size());
    iem->SelectOnly(std::min(next, iem->ImageCount() - 1));
}

void TmainForm::RemoveImageAllClick() {
    if (!ImageManager) {
        ShowError(kNoEngineForRemoving);
        return;
    }
    ImageManager->RemoveImages(mdRemoveAll, iem);
    UpdateImageCount();
    SelectImageChange(iem->currentIndex().row());
}

void TmainForm::MoveImageClick(QObject* sender) {
    if (!sender || !ImageManager)
        return;
    // The one selected entry moves; the keyboard focus alone (an entry that is
    // current but not selected) never decides what moves.
    const QList<int> selected = iem->SelectedPositions();
    if (selected.size() != 1)
        return;
    const int current = selected.front();
    const QString name = sender->objectName().toLower();
    int target = 0;
    if (name == QLatin1String("btn_imagefront"))
        target = current - 1;
    else if (name == QLatin1String("btn_imageback"))
        target = current + 1;
    else
        return;
    if (current < 0 || target < 0 || target >= iem->ImageCount())
        return;
    ImageManager->MoveImage(current, target, iem);
    iem->SelectOnly(target);
    iem->scrollTo(iem->currentIndex(), QAbstractItemView::PositionAtCenter);
    SelectImageChange(target);
}

void TmainForm::SortImagesClick(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || !ImageManager)
        return;
    // The two menus are kept alike: the item at the same place is checked in both.
    if (item == mni_sortbyAscending || item == mni_Ascending) {
        mni_sortbyAscending->setChecked(true);
        mni_Ascending->setChecked(true);
    } else if (item == mni_sortbyDescending || item == mni_Descending) {
        mni_sortbyDescending->setChecked(true);
        mni_Descending->setChecked(true);
    } else {
        const int key = std::max(FSortKeysPopup.indexOf(item), FSortKeysIem.indexOf(item));
        if (key < 0)
            return;
        FSortKeysPopup[key]->setChecked(true);
        FSortKeysIem[key]->setChecked(true);
    }
    for (int key = 0; key < FSortKeysPopup.size(); ++key) {
        if (FSortKeysPopup[key]->isChecked())
            iem_sm = static_cast<TSortMode>(key);
    }
    iem_st = mni_sortbyDescending->isChecked() ? stDescend : stAscend;

    QStringList selected;
    for (int row : iem->SelectedPositions())
        selected.append(iem->ImageFileName(row));
    const int currentRow = iem->currentIndex().row();
    const QString current = currentRow >= 0 ? iem->ImageFileName(currentRow) : QString();
    ImageManager->SortImages(iem_sm, iem_st, iem);
    iem->ClearSelection();
    const auto rowOf = [this](const QString& fileName) {
        for (int row = 0; row < iem->ImageCount(); ++row)
            if (iem->ImageFileName(row) == fileName)
                return row;
        return -1;
    };
    for (const QString& fileName : selected) {
        const int row = rowOf(fileName);
        if (row >= 0)
            iem->selectionModel()->select(iem->model()->index(row, 0), QItemSelectionModel::Select);
    }
    // The entry that was current stays current at its new place.
    const int row = current.isEmpty() ? -1 : rowOf(current);
    if (row >= 0)
        iem->selectionModel()->setCurrentIndex(iem->model()->index(row, 0),
                                               QItemSelectionModel::NoUpdate);
    SelectImageChange(row);
}

// The move buttons follow the selected entry, which is the one they move.
void TmainForm::SelectImageChange(int /*idx*/) {
    const QList<int> rows = iem->SelectedPositions();
    const int selected = static_cast<int>(rows.size());
    for (QAction* item : {skpm_removeSelected, pm_Remove, RemoveSelected})
        item->setEnabled(selected > 0);
    btn_ImageFront->setEnabled(selected == 1 && rows.front() > 0);
    btn_ImageBack->setEnabled(selected == 1 && rows.front() < iem->ImageCount() - 1);
}

void TmainForm::iemClick() {
    if (iem->ImageCount() == 0)
        AddImageSelectedClick();
}

void TmainForm::iemKeyDown(int key) {
    if (key == Qt::Key_Delete && iem->ImageCount() > 0)
        RemoveImageSelectedClick();
}

void TmainForm::iemExit() {
    UpdateImageCount();
}
