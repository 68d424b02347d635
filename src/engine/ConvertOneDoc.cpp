// Every picture, in list order, as a page of one PDF document.

#include "engine/LoadAhead.h"
#include "engine/NameConflict.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/WorkingPicture.h"
#include "imaging/decoders/ImageIO.h"
#include "util/UnitUtility.h"

namespace {

const QString kExistsTip = QStringLiteral("The file already exists");
const QString kPdfExt = QStringLiteral(".pdf");

} // namespace

void TQVImageManager::ConvertOneDoc(TConvertInfo& info, TConvertReturnInfo& result) {
    result = {};
    if (info.EdtName.isEmpty()) {
        Message({ports::MsgId::EmptyDocumentName, ports::MsgKind::Warning, ports::mbOK});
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
    bool overwrite = false;

    if (engine::FileExists(path)) {
        auto dlg = FUi.CreateSameNameDialog();
        dlg->Initialize(FSkinName, kExistsTip, false);
        dlg->SetFileName(path);
        const int answer = dlg->ShowModal();
        if (answer != engine::caRename && answer != engine::caOverwrite)
            return;
        const QString asked = path;
        path = engine::ResolveNameConflict(FUi, FAppTitle, answer, engine::ClashKind::OnDisk,
                                           folder, name, kPdfExt, {});
        overwrite = answer == engine::caOverwrite && path == asked;
    }
    if (path.isEmpty() || path == kSkipMarker)
        return;
    if (overwrite && RefusedAsInput(info, path))
        return;

    result.Total = 1;
    result.PicturesTotal = info.ImageCount;
    OpenConvertDialog(static_cast<int>(info.SrcFiles.size()));
    ConvertDialogRelease release{*this};
    FUi.ProcessMessages();

    // An existing document is not deleted first: the writer replaces it only
    // when the new one is complete, so a failed run keeps the old file.
    const imaging::WriteStatus created = FIevt->CreatePdfFile(
        path, overwrite ? imaging::ExistingFile::Replace : imaging::ExistingFile::Keep);
    if (created != imaging::WriteStatus::Ok) {
        ReportDocumentFailed(created, path);
    } else {
        const PagesEnd end = AddPages(info);
        if (end.failure != imaging::WriteStatus::Ok) {
            FIevt->DiscardPdfFile();
            ReportDocumentFailed(end.failure, path);
        } else if (overwrite && (end.stopped || Cancelled())) {
            // A run stopped before its end does not replace a whole document
            // with part of one.
            FIevt->DiscardPdfFile();
        } else if (FIevt->PdfPageCount() == 0) {
            FIevt->DiscardPdfFile();
            if (!Cancelled())
                FUi.ItemFailed(path, kNoPageReason);
        } else {
            const imaging::WriteStatus closed = FIevt->ClosePdfFile();
            if (closed != imaging::WriteStatus::Ok) {
                ReportDocumentFailed(closed, path);
            } else {
                FUi.FileWritten(FIevt->WrittenPath());
                result.PicturesConverted = end.pictures;
                if (!end.stopped)
                    result.Converted = 1;
            }
        }
    }
    if (Cancelled())
        result.Total = 0;
}

TQVImageManager::PagesEnd TQVImageManager::AddPages(const TConvertInfo& info) {
    const engine::LoadAheadScope ahead{*FIevt};
    bool skipAll = false;
    int pictures = 0;
    for (qsizetype i = 0; i < info.SrcFiles.size(); ++i) {
        const QString& src = info.SrcFiles[i];
        // No page is added once the user has stopped the run.
        if (Cancelled())
            break;
        if (!engine::FileExists(src)) {
            FUi.ItemFailed(src, kDisappearedReason);
            if (skipAll)
                continue;
            if (Message({ports::MsgId::MissingDuringRun, ports::MsgKind::Warning,
                         ports::mbYes | ports::mbNo}) != ports::mrYes)
                return {true, imaging::WriteStatus::Ok, pictures};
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
            ReportLostFrames(src, frames);
            FIevt->LoadAheadFrom(src, frames);
            bool placed = false;
            for (int k = 0; k < frames && !Cancelled(); ++k) {
                const QString frameText = QStringLiteral("frame %1 of %2: ").arg(k + 1).arg(frames);
                const imaging::LoadStatus loaded = FIevt->LoadFrame(src, k);
                FIevt->LoadAheadAfter(src, k, frames);
                const PageOutcome page = AddOnePage(info, loaded, src, frameText);
                if (page.failure != imaging::WriteStatus::Ok)
                    return {false, page.failure, pictures};
                placed = placed || page.added;
            }
            if (placed)
                ++pictures;
        } else {
            FIevt->LoadAheadFrom(src, 1);
            const imaging::LoadStatus loaded = FIevt->LoadFromFile(src);
            FIevt->LoadAheadAfter(src, 0, 1);
            const PageOutcome page = AddOnePage(info, loaded, src, QString());
            if (page.failure != imaging::WriteStatus::Ok)
                return {false, page.failure, pictures};
            if (!page.added)
                continue; // no progress step for a picture that gives no page
            ++pictures;
        }
        FConvertDlg->ProgressBarStep(1);
        if (FConvertDlg->IsCancel())
            break;
        FUi.ProcessMessages();
    }
    return {false, imaging::WriteStatus::Ok, pictures};
}

// A picture that cannot be read or written is named and gives no page, and
// the next one goes on; only a failure of the document itself is returned.
TQVImageManager::PageOutcome TQVImageManager::AddOnePage(const TConvertInfo& info,
                                                         imaging::LoadStatus loaded,
                                                         const QString& src,
                                                         const QString& frameText) {
    if (!LoadedOrReported(loaded, src, frameText))
        return {};
    ProcessImage(info);
    FStatus = msConvert;
    const imaging::WriteStatus added = FIevt->AddPdfPage();
    FStatus = msIdle;
    if (added == imaging::WriteStatus::Ok) {
        ReportTextSkipped(src, frameText);
        return {true, added};
    }
    if (added == imaging::WriteStatus::PictureFailed)
        ReportPictureFailed(src, frameText);
    // A page cut short by a cancel still ends the run normally.
    if (added == imaging::WriteStatus::PictureFailed || Cancelled())
        return {};
    return {false, added};
}
