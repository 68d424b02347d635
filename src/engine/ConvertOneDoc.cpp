// Every picture, in list order, as a page of one PDF document.

#include "engine/LoadAhead.h"
#include "engine/NameConflict.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/WorkingPicture.h"
#include "util/UnitUtility.h"

namespace {

const QString kEmptyNameText = QStringLiteral("File name can't be empty");
const QString kExistsTip = QStringLiteral("The file already exists");
const QString kPdfExt = QStringLiteral(".pdf");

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

    if (engine::FileExists(path)) {
        auto dlg = FUi.CreateSameNameDialog();
        dlg->Initialize(FSkinName, kExistsTip, false);
        dlg->SetFileName(path);
        const int answer = dlg->ShowModal();
        if (answer != engine::caRename && answer != engine::caOverwrite)
            return;
        path = engine::ResolveNameConflict(FUi, FAppTitle, answer, engine::ClashKind::OnDisk,
                                           folder, name, kPdfExt, {});
    }
    if (path.isEmpty() || path == kSkipMarker)
        return;

    result.Total = 1;
    OpenConvertDialog(static_cast<int>(info.SrcFiles.size()));
    ConvertDialogRelease release{*this};
    FUi.ProcessMessages();

    // An existing document is not deleted first: the writer replaces it only
    // when the new one is complete, so a failed run keeps the old file.
    const imaging::WriteStatus created = FIevt->CreatePdfFile(path);
    if (created == imaging::WriteStatus::CreateFailed)
        ShowCreateFailed(path);
    if (created != imaging::WriteStatus::Ok) {
        FIevt->ClosePdfFile();
    } else {
        const PagesEnd end = AddPages(info);
        const bool closed = FIevt->ClosePdfFile() == imaging::WriteStatus::Ok;
        if (end == PagesEnd::WriteFailed || !closed) {
            ShowCreateFailed(path);
        } else {
            FUi.FileWritten(path);
            if (end == PagesEnd::Completed)
                result.Converted = 1;
        }
    }
    if (Cancelled())
        result.Total = 0;
}

TQVImageManager::PagesEnd TQVImageManager::AddPages(const TConvertInfo& info) {
    const engine::LoadAheadScope ahead{*FIevt};
    bool skipAll = false;
    for (qsizetype i = 0; i < info.SrcFiles.size(); ++i) {
        const QString& src = info.SrcFiles[i];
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
        FIevt->SetFollowingSources(
            engine::NextExistingSources(info.SrcFiles, i + 1, FIevt->LoadAheadDepth()));
        const imaging::FileKind kind = imaging::DetectFormat(src);
        if (kind == imaging::FileKind::Tiff || kind == imaging::FileKind::Gif) {
            const int frames = imaging::CountFrames(src);
            if (frames == 0)
                FUi.ItemFailed(src, kNoFrameReason);
            FIevt->LoadAheadFrom(src, frames);
            for (int k = 0; k < frames && !Cancelled(); ++k) {
                const QString frameText = QStringLiteral("frame %1 of %2: ").arg(k + 1).arg(frames);
                const imaging::LoadStatus loaded = FIevt->LoadFrame(src, k);
                FIevt->LoadAheadAfter(src, k, frames);
                if (AddOnePage(info, loaded, src, frameText) == PageResult::WriteFailed)
                    return PagesEnd::WriteFailed;
            }
        } else {
            FIevt->LoadAheadFrom(src, 1);
            const imaging::LoadStatus loaded = FIevt->LoadFromFile(src);
            FIevt->LoadAheadAfter(src, 0, 1);
            const PageResult page = AddOnePage(info, loaded, src, QString());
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
                                                        const QString& src,
                                                        const QString& frameText) {
    if (!LoadedOrReported(loaded, src, frameText))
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
