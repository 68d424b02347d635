// Every picture, in list order, as a page of one PDF document.

#include "engine/NameConflict.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/WorkingPicture.h"
#include "util/UnitUtility.h"

#include <QFile>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace {

const QString kEmptyNameText = QStringLiteral("File name can't be empty");
const QString kLoopMissingText = QStringLiteral("Source file does not exist. Skip all?");
const QString kExistsTip = QStringLiteral("The file already exists");
const QString kPdfExt = QStringLiteral(".pdf");

struct DialogRelease {
    std::unique_ptr<ports::IProgressDialog>& dlg;
    ~DialogRelease() { dlg.reset(); }
};

// A document that replaces an existing file is written beside it under a
// temporary name and moved over it only once it is complete, so a failed
// run never leaves the user without the old file.
class ReplaceTarget {
public:
    explicit ReplaceTarget(const QString& target) : target_(target) {
        QTemporaryFile reserve(engine::ExtractFilePath(target) + QStringLiteral(".") +
                               engine::ExtractNameOnly(target) + QStringLiteral(".XXXXXX.part"));
        reserve.setAutoRemove(false);
        if (reserve.open())
            temp_ = reserve.fileName();
    }
    ~ReplaceTarget() {
        if (!temp_.isEmpty())
            QFile::remove(temp_);
    }
    // Empty when no temporary file could be made.
    const QString& WritePath() const { return temp_; }

    bool Commit() {
        QFile::setPermissions(temp_, QFile::permissions(target_));
        std::error_code ec;
        std::filesystem::rename(temp_.toStdString(), target_.toStdString(), ec);
        if (ec)
            return false;
        temp_.clear();
        return true;
    }

private:
    QString target_;
    QString temp_;
};

} // namespace

void TQVImageManager::ConvertOneDoc(TConvertInfo& info, TConvertReturnInfo& result) {
    result = {};
    if (info.EdtName.isEmpty()) {
        Message(ports::MsgKind::Warning, kEmptyNameText, ports::mbOK);
        return;
    }
    // The multipage TIFF and GIF outputs are never asked for.
    if (info.Format == ifPdf)
        ConvertOneDocPdf(info, result);
}

void TQVImageManager::ConvertOneDocPdf(TConvertInfo& info, TConvertReturnInfo& result) {
    const QString folder = AddPathSeparator(info.DesFolder);
    QString name = info.EdtName;
    QString path = folder + name + kPdfExt;
    bool replacing = false;

    if (engine::FileExists(path)) {
        auto dlg = FUi.CreateSameNameDialog();
        dlg->Initialize(FSkinName, kExistsTip, false);
        dlg->SetFileName(path);
        const int answer = dlg->ShowModal();
        if (answer != engine::caRename && answer != engine::caOverwrite)
            return;
        path = engine::ResolveNameConflict(FUi, FAppTitle, answer, engine::ClashKind::OnDisk,
                                           folder, name, kPdfExt, {});
        replacing = answer == engine::caOverwrite;
    }
    if (path.isEmpty() || path == kSkipMarker)
        return;

    result.Total = 1;
    OpenConvertDialog(static_cast<int>(info.SrcFiles.size()));
    DialogRelease release{FConvertDlg};
    FUi.ProcessMessages();

    std::optional<ReplaceTarget> replace;
    QString writePath = path;
    if (replacing && engine::FileExists(path)) {
        replace.emplace(path);
        writePath = replace->WritePath();
    }

    const imaging::WriteStatus created =
        writePath.isEmpty() ? imaging::WriteStatus::CreateFailed : FIevt->CreatePdfFile(writePath);
    if (created == imaging::WriteStatus::CreateFailed)
        ShowCreateFailed(path);
    if (created != imaging::WriteStatus::Ok) {
        FIevt->ClosePdfFile();
    } else {
        const PagesEnd end = AddPages(info);
        const bool closed = FIevt->ClosePdfFile() == imaging::WriteStatus::Ok;
        if (end == PagesEnd::WriteFailed || (replace && !(closed && replace->Commit())))
            ShowCreateFailed(path); // a replaced document is still in place
        else if (end == PagesEnd::Completed)
            result.Converted = 1;
    }
    if (Cancelled())
        result.Total = 0;
}

TQVImageManager::PagesEnd TQVImageManager::AddPages(const TConvertInfo& info) {
    bool skipAll = false;
    for (const QString& src : info.SrcFiles) {
        // No page is added once the user has stopped the run.
        if (Cancelled())
            break;
        if (!engine::FileExists(src)) {
            if (skipAll)
                continue;
            if (Message(ports::MsgKind::Warning, kLoopMissingText, ports::mbYes | ports::mbNo) !=
                ports::mrYes)
                return PagesEnd::Stopped;
            skipAll = true;
            continue;
        }
        const imaging::FileKind kind = imaging::DetectFormat(src);
        if (kind == imaging::FileKind::Tiff || kind == imaging::FileKind::Gif) {
            const int frames = imaging::CountFrames(src);
            for (int k = 0; k < frames && !Cancelled(); ++k) {
                if (AddOnePage(info, FIevt->LoadFrame(src, k), src) == PageResult::WriteFailed)
                    return PagesEnd::WriteFailed;
            }
        } else {
            const PageResult page = AddOnePage(info, FIevt->LoadFromFile(src), src);
            if (page == PageResult::WriteFailed)
                return PagesEnd::WriteFailed;
            if (page == PageResult::NoPicture)
                continue; // no progress step for a picture that gives no page
        }
        FConvertDlg->ProgressBarStep(1);
        if (FConvertDlg->IsCancel())
            break;
        FUi.ProcessMessages();
    }
    return PagesEnd::Completed;
}

TQVImageManager::PageResult TQVImageManager::AddOnePage(const TConvertInfo& info,
                                                        imaging::LoadStatus loaded,
                                                        const QString& src) {
    if (loaded == imaging::LoadStatus::OpenFailed)
        ShowOpenFailed(src);
    if (loaded != imaging::LoadStatus::Ok)
        return PageResult::NoPicture;
    ProcessImage(info);
    FStatus = msConvert;
    const imaging::WriteStatus added = FIevt->AddPdfPage();
    FStatus = msIdle;
    // A page cut short by a cancel still ends the run normally.
    if (added != imaging::WriteStatus::Ok && !Cancelled())
        return PageResult::WriteFailed;
    return PageResult::Added;
}
