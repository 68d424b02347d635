// The image list operations of the engine: adding (with folder scanning and
// the refusal of listed or unreadable files), removing, moving and sorting.
// The list itself lives in the thumbnail view; every operation works on it.

#include "engine/FolderScan.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/decoders/ImageIO.h"
#include "util/FileNameCodec.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QSet>

#include <exception>

namespace {

const QString kAnalysing = QStringLiteral("Analysing...");
const QString kLoading = QStringLiteral("Loading...");
const QString kUnreadableFolderType = QStringLiteral("Folder cannot be read: %1");

// Reduces a 64-bit difference to -1, 0 or 1 before it becomes an int. Narrowed directly, a
// difference of 4294967296 bytes would turn into 0 and two very different sizes would look equal.
int Sign(qint64 value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Only the ASCII capitals are lowered, so the order does not depend on the
// user's locale and matches the name order of the list everywhere.
QString AsciiLower(QString text) {
    // Letters outside A to Z, such as "É", stay as they are.
    for (QChar& c : text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return text;
}

// Instants compared to the second; fractions of a second do not count. Wall
// clock fields would misorder the hour that repeats when summer time ends.
int CompareToTheSecond(const QDateTime& a, const QDateTime& b) {
    // Times of 12:00:00.100 and 12:00:00.900 therefore count as equal, and the caller goes on to
    // its tie-break.
    const qint64 sa = a.toSecsSinceEpoch();
    const qint64 sb = b.toSecsSinceEpoch();
    return sa == sb ? 0 : (sa < sb ? -1 : 1);
}

// The type the can't-add list shows for a picture whose thumbnail failed: the
// size the limit refused (noted on this thread by that load), else nothing,
// which is "Invalid image".
QString RefusedType() {
    const imaging::TooLargeSize size = imaging::LastTooLargeSize();
    // Refused pixel dimensions take precedence over a refused file size when both are noted.
    if (size.width > 0 && size.height > 0)
        return QStringLiteral("Too large: %1 x %2 pixels").arg(size.width).arg(size.height);
    if (size.fileBytes > 0)
        return QStringLiteral("Too large: %1 bytes").arg(size.fileBytes);
    return {};
}

} // namespace

bool TQVImageManager::ImageExists(const QString& fileName, ports::IThumbnailView* view) const {
    if (!view)
        return false;
    const int count = view->ImageCount();
    for (int i = 0; i < count; ++i) {
        // An exact, case-sensitive match of the whole text, so two spellings of one path count as
        // different pictures. Each call walks the entire list.
        if (view->ImageFileName(i) == fileName)
            return true;
    }
    return false;
}

bool TQVImageManager::AddingCancelled() const {
    return FLoadDlg && FLoadDlg->IsCancel();
}

// Works in two stages on one dialog: analysing, which scans the folder in mdAddFolder mode, then
// loading each file into the view. Refused files are collected and shown together at the end. An
// exception from either stage is held back until the dialog, the status and the paint lock have
// been put in order, and then thrown on.
void TQVImageManager::AddImages(const TAddImageInfo& info, ports::IThumbnailView* view) {
    if (!view)
        return;
    std::unique_ptr<ports::IProgressDialog> dlg = FUi.CreateProgressDialog();
    if (!dlg)
        return;
    // From here on AddingCancelled and IOProgress can see this dialog's cancel; the pointer does
    // not own it.
    SetLoadProgressDialog(dlg.get());
    QStringList existFiles;
    QStringList invalidFiles;
    QStringList invalidTypes;
    std::exception_ptr error;
    // Tells the cleanup whether the status and the paint lock were taken and have to be undone.
    bool loading = false;
    try {
        dlg->InitDialog(static_cast<int>(info.ImageFiles.size()), kAnalysing, FSkinName);
        dlg->Show();
        FUi.ProcessMessages();
        QStringList files = info.ImageFiles;
        bool scanFoundNothing = false;
        if (info.Mode == mdAddFolder) {
            // The callback runs during the scan: it keeps the front end responsive and returns
            // false to stop once the user cancels.
            const engine::FolderScanResult found =
                engine::ScanFolder(info.Dir, info.Recursive, [this] {
                    FUi.ProcessMessages();
                    return !AddingCancelled();
                });
            // A cancelled scan adds nothing, not even the pictures it had already found.
            files = found.cancelled ? QStringList() : found.pictures;
            // Each folder that could not be read is named among the refused.
            for (const engine::UnreadableFolder& folder : found.unreadable) {
                invalidFiles.append(folder.path);
                invalidTypes.append(kUnreadableFolderType.arg(folder.reason));
            }
            dlg->SetProgressMaxValue(static_cast<int>(files.size()));
            // Unreadable folders are left out because they are listed as refused anyway, and after
            // a cancel the user needs no message.
            scanFoundNothing = files.isEmpty() && found.unreadable.empty() && !found.cancelled &&
                               !AddingCancelled();
        }
        dlg->Hide();
        // A scan that found nothing to add is never silent.
        if (scanFoundNothing)
            Message({ports::MsgId::NoPicturesInFolder, ports::MsgKind::Information, ports::mbOK,
                     ToPlatformSeparators(info.Dir), QString(), info.Recursive});
        if (!files.isEmpty()) {
            dlg->InitDialog(static_cast<int>(files.size()), kLoading, QString());
            dlg->Show();
            loading = true;
            FStatus = msLoad;
            view->LockPaint();
            for (const QString& path : files) {
                // Pictures accepted earlier in this loop are already in the view, so a path given
                // twice in one request is caught here as well.
                if (ImageExists(path, view)) {
                    existFiles.append(path);
                    continue;
                }
                // The failure flag is read back after the load below, so it is cleared for each
                // file; otherwise one bad picture would cause the next good one to be refused.
                view->ClearLoadFailed();
                // The entry is added before its picture is known to be readable, because the
                // thumbnail is loaded by index. A failed load takes the entry out again.
                const int idx = view->AppendImage();
                view->SetImageFileName(idx, path);
                view->LoadThumbnail(idx);
                if (view->LoadFailed()) {
                    view->DeleteImage(idx);
                    invalidFiles.append(path);
                    // Appended together with the path, so that entry i of both lists describes the
                    // same refusal. RefusedType reads what the last load noted, so it has to be
                    // asked before the next file is loaded.
                    invalidTypes.append(RefusedType());
                } else {
                    view->SetImageCaption(
                        idx, platform::ReadableFileName(engine::ExtractFileName(path)));
                }
                // Lets a waiting click on Cancel be handled before IsCancel is asked. Pictures
                // added up to then stay in the list.
                FUi.ProcessMessages();
                dlg->ProgressBarStep(1);
                if (dlg->IsCancel())
                    break;
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Cleared before the dialog is destroyed, since a later IOProgress would otherwise ask a
    // dialog that no longer exists.
    SetLoadProgressDialog(nullptr);
    dlg.reset();
    if (loading) {
        FStatus = msIdle;
        view->UnLockPaint();
    }
    // Comes after the unlock, so the view can paint again behind the modal dialog. Files refused
    // before an exception are still shown, and only then is the exception passed on.
    if (!existFiles.isEmpty() || !invalidFiles.isEmpty())
        ShowRefusedFiles(existFiles, invalidFiles, invalidTypes);
    if (error)
        std::rethrow_exception(error);
}

void TQVImageManager::ShowRefusedFiles(const QStringList& existFiles,
                                       const QStringList& invalidFiles,
                                       const QStringList& invalidTypes) {
    std::unique_ptr<ports::IImageExistDialog> dlg = FUi.CreateImageExistDialog();
    if (!dlg)
        return;
    dlg->Initialize(FSkinName);
    dlg->FillFileList(existFiles, invalidFiles, invalidTypes);
    dlg->ShowModal();
}

void TQVImageManager::RemoveImages(TRemoveImagesMode mode, ports::IThumbnailView* view) {
    if (!view)
        return;
    // Any mode other than mdRemoveAll removes the selected pictures.
    if (mode == mdRemoveAll)
        view->Clear();
    else
        view->DeleteSelectedImages();
}

void TQVImageManager::MoveImage(int srcIdx, int desIdx, ports::IThumbnailView* view) {
    if (view)
        view->MoveImage(srcIdx, desIdx);
}

void TQVImageManager::SortImages(TSortMode sortMode, TSortType sortType,
                                 ports::IThumbnailView* view) {
    if (!view)
        return;
    // The comparisons get nothing but two indices; the view and the direction reach them through
    // these members, which must be set before Sort is called.
    FIem = view;
    FSortMode = sortMode;
    FSortType = sortType;
    // The starting value keeps the pointer valid for a mode that no case lists; such a mode sorts
    // by name.
    int (TQVImageManager::*compare)(int, int) const = &TQVImageManager::CompareByName;
    switch (sortMode) {
    case smByName:
        compare = &TQVImageManager::CompareByName;
        break;
    case smByDateModified:
        compare = &TQVImageManager::CompareByDateModified;
        break;
    case smByType:
        compare = &TQVImageManager::CompareByType;
        break;
    case smBySize:
        compare = &TQVImageManager::CompareBySize;
        break;
    }
    view->Sort([this, compare](int a, int b) { return (this->*compare)(a, b); });
}

// Descending is the exact reverse of ascending, tie-breaks included.
int TQVImageManager::Ordered(int ascendingResult) const {
    // For an ascending result of -1 descending gives 1, and a tie stays 0.
    return FSortType == stDescend ? -ascendingResult : ascendingResult;
}

int TQVImageManager::CompareByName(int first, int second) const {
    if (first == second)
        return 0;
    const QString a = AsciiLower(engine::ExtractFileName(FIem->ImageFileName(first)));
    const QString b = AsciiLower(engine::ExtractFileName(FIem->ImageFileName(second)));
    // Both names are already lowered, so the case-sensitive comparison treats "B.jpg" and "b.jpg"
    // as equal. The folder plays no part, so files of the same name in different folders tie.
    return Ordered(Sign(QString::compare(a, b, Qt::CaseSensitive)));
}

int TQVImageManager::CompareByDateModified(int first, int second) const {
    const QString a = FIem->ImageFileName(first);
    const QString b = FIem->ImageFileName(second);
    if (!platform::PathExists(a) || !platform::PathExists(b))
        return 0;
    const int byTime = CompareToTheSecond(GetFileModifiedTime(a), GetFileModifiedTime(b));
    // CompareByName applies the direction itself. Wrapping it in Ordered as well would reverse it
    // twice and leave the ties ascending in a descending sort.
    return byTime != 0 ? Ordered(byTime) : CompareByName(first, second);
}

int TQVImageManager::CompareBySize(int first, int second) const {
    const QString a = FIem->ImageFileName(first);
    const QString b = FIem->ImageFileName(second);
    if (!platform::PathExists(a) || !platform::PathExists(b))
        return 0;
    const int bySize = Sign(GetFileSizeBytes(a) - GetFileSizeBytes(b));
    // Files of equal size fall back to their names, with the direction again applied inside
    // CompareByName.
    return bySize != 0 ? Ordered(bySize) : CompareByName(first, second);
}

// Letter case counts: ".JPG" sorts before ".bmp" and ".jpg".
int TQVImageManager::CompareByType(int first, int second) const {
    // A name without a dot gives an empty extension, which sorts before all others when ascending.
    const QString a = engine::ExtractFileExt(FIem->ImageFileName(first));
    const QString b = engine::ExtractFileExt(FIem->ImageFileName(second));
    const int byType = Sign(QString::compare(a, b, Qt::CaseSensitive));
    return byType != 0 ? Ordered(byType) : CompareByName(first, second);
}
