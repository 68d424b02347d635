/*
 * Runs a conversion from a list of picture files to PDF output and reports each failure to the
 * user. ConvertImages hands the page settings to the one working picture, FIevt, then lets
 * CheckSourceFiles deal with missing sources, and only then enters the one-document or
 * separate-documents path. While FIevt loads or writes, its progress callback comes back through
 * IOProgress, which keeps the front end alive and passes a cancel on to FIevt. Trouble with a
 * single picture goes to ItemFailed, while failures to open a source or create a document appear
 * as message boxes.
 */
#include "engine/UnitTImageManager.h"

#include "engine/InputProtection.h"
#include "engine/PathParts.h"
#include "imaging/MemoryReuse.h"
#include "imaging/WorkingPicture.h"
#include "imaging/decoders/FrameLoss.h"
#include "imaging/decoders/ImageIO.h"

#include <QFileInfo>

namespace {

imaging::PdfPageParams PdfParamsFor(const TPdfFormatInfo& fmt, bool oneDocument) {
    imaging::PdfPageParams params;
    params.pageW = fmt.PageW;
    params.pageH = fmt.pageH;
    params.compression = fmt.Compression;
    params.properties = fmt.Properties;
    params.archival = fmt.PdfA;
    params.ocrLanguages = fmt.OcrLanguages;
    params.layout = fmt.Layout;
    // A document of its own holds one picture: one cell, whatever was asked.
    if (!oneDocument) {
        params.layout.perPage = 1;
        params.layout.cols = params.layout.rows = 0;
    }
    return params;
}

} // namespace

const QString TQVImageManager::kUnreadableReason =
    QStringLiteral("the picture cannot be read (damaged or unsupported data)");
const QString TQVImageManager::kTooManyScansReason =
    QStringLiteral("the JPEG has more scans than any encoder writes");
const QString TQVImageManager::kTimedOutReason =
    QStringLiteral("the picture took too long to decode");
const QString TQVImageManager::kTextTooLargeReason =
    QStringLiteral("written without text: the picture is too large for text recognition "
                   "(at most 32767 pixels a side)");
const QString TQVImageManager::kTextFailedReason =
    QStringLiteral("written without text: text recognition failed on it");
const QString TQVImageManager::kNoFrameReason = QStringLiteral("no frame can be read");
const QString TQVImageManager::kWriteFailedReason = QStringLiteral("the PDF could not be written");
const QString TQVImageManager::kOutOfMemoryReason =
    QStringLiteral("not enough memory to load the picture");
const QString TQVImageManager::kChangedReason =
    QStringLiteral("the picture changed on disk during the run");
const QString TQVImageManager::kDisappearedReason =
    QStringLiteral("the picture disappeared during the run");
const QString TQVImageManager::kNoPageReason =
    QStringLiteral("no picture could be added; the document is not written");

TQVImageManager::TQVImageManager(ports::IEngineUi& ui, QString appTitle)
    : FUi(ui), FAppTitle(std::move(appTitle)), FIevt(std::make_unique<imaging::WorkingPicture>()) {
    // The callback keeps a bare `this`. That holds because FIevt belongs to this object and the
    // manager cannot be copied.
    FIevt->Io().onProgress = [this](int percent) { IOProgress(percent); };
}

// Defined here, where WorkingPicture is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TQVImageManager::~TQVImageManager() = default;

bool TQVImageManager::Initialize(const QString& skinName) {
    // A path that is not an existing file leaves the earlier skin name in place.
    if (engine::FileExists(skinName))
        FSkinName = skinName;
    return true;
}

TConvertReturnInfo TQVImageManager::ConvertImages(TConvertInfo& info) {
    TConvertReturnInfo result;
    // The page settings of this run hold from its start, for pictures loaded
    // ahead (with this run's compression) and for a run that adds no page,
    // never those of the run before.
    ApplyFormatParams(info);
    // Compares the compression the writer will really use with the one asked for, and tells the
    // user when they differ. This reads the settings back from FIevt, so it must come after
    // ApplyFormatParams.
    if (info.Format == ifPdf && info.PFormatInfo &&
        imaging::WrittenCompression(FIevt->PdfParams()) != info.PFormatInfo->Compression)
        Message({ports::MsgId::ArchivalLzw, ports::MsgKind::Information, ports::mbOK});
    // The order matters: CheckSourceFiles may remove every source and still return true, so
    // emptiness is tested after it.
    if (CheckSourceFiles(info.SrcFiles, info.DesFiles) && !info.SrcFiles.isEmpty()) {
        if (info.InOneDoc)
            ConvertOneDoc(info, result);
        else
            ConvertSeparateDocs(info, result);
    }
    // A cancelled question and an empty source list also arrive here, so the destination list and
    // the kept buffers are released after those runs too.
    info.DesFiles.reset();
    imaging::ReleaseKeptBuffers();
    return result;
}

bool TQVImageManager::CheckSourceFiles(QStringList& srcFiles,
                                       std::optional<QStringList>& desFiles) {
    bool skipAll = false;
    // Goes from the end so that removeAt does not shift the entries still to be checked. With
    // destinations given nothing is removed: if the second of three sources is missing, the second
    // destination becomes kSkipMarker and the third pair still matches.
    for (qsizetype i = srcFiles.size() - 1; i >= 0; --i) {
        if (engine::FileExists(srcFiles[i]))
            continue;
        // The question is asked for the first missing file found; OK then covers all the others,
        // and Cancel empties both lists.
        if (!skipAll) {
            if (Message({ports::MsgId::MissingBeforeRun, ports::MsgKind::Error,
                         ports::mbOK | ports::mbCancel}) != ports::mrOk) {
                srcFiles.clear();
                if (desFiles)
                    desFiles->clear();
                return false;
            }
            skipAll = true;
        }
        // With a destination list the source stays, so the lists stay paired.
        if (!desFiles)
            srcFiles.removeAt(i);
        else if (i < desFiles->size())
            (*desFiles)[i] = kSkipMarker;
    }
    return true;
}

void TQVImageManager::IOProgress(int /*percent*/) {
    // Messages are handled first, so a click on Cancel that is still waiting is seen by the test
    // right below.
    FUi.ProcessMessages();
    if ((FLoadDlg && FLoadDlg->IsCancel()) || Cancelled())
        FIevt->SetAborting(true);
}

void TQVImageManager::ProcessImage(const TConvertInfo& info) {
    // The resize, rotate, stamp, colour, border and crop steps have no
    // settings in any request, so only the format step acts; the run's
    // writer settings were set once at its start.
    if (info.Format == ifPdf && info.PFormatInfo)
        FIevt->RemoveAlphaChannel();
}

void TQVImageManager::ApplyFormatParams(const TConvertInfo& info) {
    // FIevt outlives a single run, so whatever is set here stays until the next PDF run replaces
    // it.
    if (info.Format != ifPdf)
        return;
    if (!info.PFormatInfo) {
        FIevt->SetPdfParams(imaging::PdfPageParams()); // the writer's defaults, not the last run's
        return;
    }
    FIevt->RemoveAlphaChannel();
    FIevt->SetPdfParams(PdfParamsFor(*info.PFormatInfo, info.InOneDoc));
}

imaging::WriteStatus TQVImageManager::SavePdf(const QString& path, imaging::ExistingFile existing) {
    // Status() reports msConvert while the write runs, which front-end code called from IOProgress
    // can see.
    FStatus = msConvert;
    const imaging::WriteStatus status = FIevt->SaveToPdf(path, existing);
    FStatus = msIdle;
    return status;
}

void TQVImageManager::OpenConvertDialog(int count) {
    // The dialog is kept in a member because Cancelled() and, through it, IOProgress ask it for
    // the user's cancel.
    FConvertDlg = FUi.CreateProgressDialog();
    FConvertDlg->InitDialog(count, QStringLiteral("Converting..."), FSkinName);
    FConvertDlg->Show();
}

bool TQVImageManager::Cancelled() const {
    // With no conversion dialog open, nothing counts as cancelled.
    return FConvertDlg && FConvertDlg->IsCancel();
}

int TQVImageManager::Message(const ports::Message& msg) {
    return FUi.MessageBox(msg, FAppTitle);
}

bool TQVImageManager::LoadedOrReported(imaging::LoadStatus loaded, const QString& src,
                                       const QString& frameText) {
    // Open failures and lack of memory are reported even after a cancel. The other failures are
    // kept quiet then, because IOProgress itself aborts a load once the user cancels, and that is
    // no fault of the picture.
    if (loaded == imaging::LoadStatus::OpenFailed)
        ShowOpenFailed(src);
    else if (loaded == imaging::LoadStatus::OutOfMemory)
        FUi.ItemFailed(src, frameText + kOutOfMemoryReason);
    else if (loaded == imaging::LoadStatus::TooManyScans && !Cancelled())
        FUi.ItemFailed(src, frameText + kTooManyScansReason);
    else if (loaded == imaging::LoadStatus::TimedOut && !Cancelled())
        FUi.ItemFailed(src, frameText + kTimedOutReason);
    else if (loaded != imaging::LoadStatus::Ok && !Cancelled()) {
        // The size limit is no damage: say which size was refused.
        const QString tooLarge = imaging::TooLargeReason();
        FUi.ItemFailed(src, frameText + (tooLarge.isEmpty() ? kUnreadableReason : tooLarge));
    }
    return loaded == imaging::LoadStatus::Ok;
}

void TQVImageManager::ReportLostFrames(const QString& src, int frames) {
    // A source that gave no frame at all is not reported here, and FramesCutShort is not asked
    // about it.
    if (frames > 0 && imaging::FramesCutShort(src))
        FUi.ItemFailed(src, QStringLiteral("the file is damaged or cut short after frame %1; the "
                                           "frames after it could not be read")
                                .arg(frames));
}

bool TQVImageManager::RefusedAsInput(const TConvertInfo& info, const QString& path) {
    if (engine::OutputsThatAreInputs(info.SrcFiles, {path}).isEmpty())
        return false;
    Message({ports::MsgId::OutputIsInput, ports::MsgKind::Error, ports::mbOK, path});
    return true;
}

void TQVImageManager::ReportPictureFailed(const QString& src, const QString& frameText) {
    // Reached when the write failed because of the picture. If the picture's own status is
    // nevertheless Ok, it had been readable before, so the reason given is a change on disk.
    switch (FIevt->PictureStatus()) {
    case imaging::LoadStatus::Ok:
        FUi.ItemFailed(src, frameText + kChangedReason);
        break;
    case imaging::LoadStatus::OutOfMemory:
        FUi.ItemFailed(src, frameText + kOutOfMemoryReason);
        break;
    default:
        FUi.ItemFailed(src, frameText + kUnreadableReason);
        break;
    }
}

void TQVImageManager::ReportTextSkipped(const QString& src, const QString& frameText) {
    // The page itself was written; ItemFailed is used only to name the picture that lacks its
    // text. Without either flag nothing is reported.
    if (FIevt->TextTooLarge())
        FUi.ItemFailed(src, frameText + kTextTooLargeReason);
    else if (FIevt->TextFailed())
        FUi.ItemFailed(src, frameText + kTextFailedReason);
}

void TQVImageManager::ReportDocumentFailed(imaging::WriteStatus status, const QString& des) {
    // A full disk, the size limit and a file that could not be created are shown even after a
    // cancel; other write errors only when the user did not cancel. Call this with a failure only,
    // since Ok would end in the create-failed message.
    if (status == imaging::WriteStatus::NoSpace)
        Message({ports::MsgId::NoSpace, ports::MsgKind::Error, ports::mbOK, des});
    else if (status == imaging::WriteStatus::SizeLimit)
        Message({ports::MsgId::SizeLimit, ports::MsgKind::Error, ports::mbOK, des});
    else if (status == imaging::WriteStatus::CreateFailed || !Cancelled())
        ShowCreateFailed(des);
}

void TQVImageManager::ShowOpenFailed(const QString& src) {
    Message({ports::MsgId::OpenFailed, ports::MsgKind::Error, ports::mbOK, src});
}

void TQVImageManager::ShowCreateFailed(const QString& des) {
    Message({ports::MsgId::CreateFailed, ports::MsgKind::Error, ports::mbOK, des});
}
