#include "engine/UnitTImageManager.h"

#include "engine/PathParts.h"
#include "imaging/MemoryReuse.h"
#include "imaging/WorkingPicture.h"

#include <QFileInfo>

namespace {

const QString kCheckMissingText = QStringLiteral("Source file does't exist.Skip all?");

} // namespace

const QString TQVImageManager::kUnreadableReason =
    QStringLiteral("the picture cannot be read (damaged or unsupported data)");
const QString TQVImageManager::kTooManyScansReason =
    QStringLiteral("the JPEG has more scans than any encoder writes");
const QString TQVImageManager::kTimedOutReason =
    QStringLiteral("the picture took too long to decode");
const QString TQVImageManager::kNoFrameReason = QStringLiteral("no frame can be read");
const QString TQVImageManager::kLoopMissingText =
    QStringLiteral("Source file does not exist. Skip all?");
const QString TQVImageManager::kWriteFailedReason = QStringLiteral("the PDF could not be written");

TQVImageManager::TQVImageManager(ports::IEngineUi& ui, QString appTitle)
    : FUi(ui), FAppTitle(std::move(appTitle)), FIevt(std::make_unique<imaging::WorkingPicture>()) {
    FIevt->Io().onProgress = [this](int percent) { IOProgress(percent); };
}

TQVImageManager::~TQVImageManager() = default;

bool TQVImageManager::Initialize(const QString& skinName) {
    if (engine::FileExists(skinName))
        FSkinName = skinName;
    return true;
}

TConvertReturnInfo TQVImageManager::ConvertImages(TConvertInfo& info) {
    TConvertReturnInfo result;
    if (CheckSourceFiles(info.SrcFiles, info.DesFiles) && !info.SrcFiles.isEmpty()) {
        if (info.InOneDoc)
            ConvertOneDoc(info, result);
        else
            ConvertSeparateDocs(info, result);
    }
    info.DesFiles.reset();
    imaging::ReleaseKeptBuffers();
    return result;
}

bool TQVImageManager::CheckSourceFiles(QStringList& srcFiles,
                                       std::optional<QStringList>& desFiles) {
    bool skipAll = false;
    for (qsizetype i = srcFiles.size() - 1; i >= 0; --i) {
        if (engine::FileExists(srcFiles[i]))
            continue;
        if (!skipAll) {
            if (Message(ports::MsgKind::Error, kCheckMissingText, ports::mbOK | ports::mbCancel) !=
                ports::mrOk) {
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
    FUi.ProcessMessages();
    if ((FLoadDlg && FLoadDlg->IsCancel()) || Cancelled())
        FIevt->SetAborting(true);
}

void TQVImageManager::ProcessImage(const TConvertInfo& info) {
    // The resize, rotate, stamp, colour, border and crop steps have no
    // settings in any request, so only the format step acts.
    ApplyFormatParams(info);
}

void TQVImageManager::ApplyFormatParams(const TConvertInfo& info) {
    if (info.Format != ifPdf || !info.PFormatInfo)
        return;
    const TPdfFormatInfo& fmt = *info.PFormatInfo;
    FIevt->RemoveAlphaChannel();
    imaging::PdfPageParams params;
    params.pageW = fmt.PageW;
    params.pageH = fmt.pageH;
    switch (fmt.Compression) {
    case 1:
        params.compression = imaging::PdfCompression::Dct;
        break;
    case 2:
        params.compression = imaging::PdfCompression::Lzw;
        break;
    default:
        params.compression = imaging::PdfCompression::None;
        break;
    }
    params.title = fmt.Title;
    params.author = fmt.Author;
    params.subject = fmt.Subject;
    params.keywords = fmt.KeyWords;
    params.creator = fmt.Creator;
    params.producer = fmt.Producer;
    FIevt->SetPdfParams(params);
}

imaging::WriteStatus TQVImageManager::SavePdf(const QString& path) {
    FStatus = msConvert;
    const imaging::WriteStatus status = FIevt->SaveToPdf(path);
    FStatus = msIdle;
    return status;
}

void TQVImageManager::OpenConvertDialog(int count) {
    FConvertDlg = FUi.CreateProgressDialog();
    FConvertDlg->InitDialog(count, QStringLiteral("Converting..."), FSkinName);
    FConvertDlg->Show();
}

bool TQVImageManager::Cancelled() const {
    return FConvertDlg && FConvertDlg->IsCancel();
}

int TQVImageManager::Message(ports::MsgKind kind, const QString& text, unsigned buttons) {
    return FUi.MessageBox(kind, text, buttons, FAppTitle);
}

bool TQVImageManager::LoadedOrReported(imaging::LoadStatus loaded, const QString& src,
                                       const QString& frameText) {
    if (loaded == imaging::LoadStatus::OpenFailed)
        ShowOpenFailed(src);
    else if (loaded == imaging::LoadStatus::TooManyScans && !Cancelled())
        FUi.ItemFailed(src, frameText + kTooManyScansReason);
    else if (loaded == imaging::LoadStatus::TimedOut && !Cancelled())
        FUi.ItemFailed(src, frameText + kTimedOutReason);
    else if (loaded != imaging::LoadStatus::Ok && !Cancelled())
        FUi.ItemFailed(src, frameText + kUnreadableReason);
    return loaded == imaging::LoadStatus::Ok;
}

void TQVImageManager::ShowOpenFailed(const QString& src) {
    Message(ports::MsgKind::Error, QStringLiteral("Can not open file:") + src, ports::mbOK);
}

void TQVImageManager::ShowCreateFailed(const QString& des) {
    Message(ports::MsgKind::Error, QStringLiteral("Can not create file:") + des, ports::mbOK);
}
