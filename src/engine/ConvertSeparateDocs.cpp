// One PDF per picture, written to the paths planned before the run.

#include "engine/LoadAhead.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/WorkingPicture.h"

namespace {

// Frames after the first go beside the first when its file exists:
// scan.pdf, scan(1).pdf, scan(2).pdf.
QString FrameOutputPath(const QString& des, int frame) {
    if (!engine::FileExists(des))
        return des;
    const QString dir = engine::ExtractFileDir(des);
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + engine::ExtractNameOnly(des) +
           QLatin1Char('(') + QString::number(frame) + QLatin1Char(')') +
           engine::ExtractFileExt(des);
}

// Up to `count` of the next sources that will be loaded: not skipped, and
// present now.
QStringList NextConvertedSources(const QStringList& sources, const QStringList& des, qsizetype from,
                                 int count) {
    QStringList next;
    for (qsizetype j = from; j < des.size() && j < sources.size() && next.size() < count; ++j)
        if (des[j] != kSkipMarker && engine::FileExists(sources[j]))
            next << sources[j];
    return next;
}

QString FrameText(int frame, int frames) {
    return QStringLiteral("frame %1 of %2: ").arg(frame + 1).arg(frames);
}

} // namespace

bool TQVImageManager::SavedOrReported(const QString& path, const QString& des) {
    const imaging::WriteStatus written = SavePdf(path);
    if (written == imaging::WriteStatus::Ok)
        FUi.FileWritten(path);
    else if (written == imaging::WriteStatus::CreateFailed)
        ShowCreateFailed(des);
    else if (!Cancelled())
        FUi.ItemFailed(path, kWriteFailedReason);
    return written == imaging::WriteStatus::Ok;
}

void TQVImageManager::ConvertSeparateDocs(TConvertInfo& info, TConvertReturnInfo& result) {
    if (!info.DesFiles || info.DesFiles->isEmpty())
        return;
    const QStringList& des = *info.DesFiles;
    result.Total = info.ImageCount;
    OpenConvertDialog(static_cast<int>(des.size()));
    ConvertDialogRelease release{*this};
    FUi.ProcessMessages();

    const engine::LoadAheadScope ahead{*FIevt};
    bool skipAll = false;
    for (qsizetype i = 0; i < des.size() && i < info.SrcFiles.size(); ++i) {
        // Nothing more is written once the user has stopped the run.
        if (Cancelled())
            break;
        if (des[i] == kSkipMarker)
            continue;
        const QString& src = info.SrcFiles[i];
        if (!engine::FileExists(src)) {
            if (skipAll)
                continue;
            if (Message(ports::MsgKind::Warning, kLoopMissingText, ports::mbYes | ports::mbNo) !=
                ports::mrYes)
                break;
            skipAll = true;
            continue;
        }
        FIevt->SetFollowingSources(
            NextConvertedSources(info.SrcFiles, des, i + 1, FIevt->LoadAheadDepth()));
        const imaging::FileKind kind = imaging::DetectFormat(src);
        const bool stepped =
            (kind == imaging::FileKind::Tiff || kind == imaging::FileKind::Gif)
                ? ConvertMultiFrame(info, src, des[i])
                : ConvertSingle(info, src, des[i], kind == imaging::FileKind::CameraRaw);
        if (!stepped)
            continue;
        FConvertDlg->ProgressBarStep(1);
        // A picture whose step meets a cancel is written but not counted.
        if (FConvertDlg->IsCancel())
            break;
        ++result.Converted;
        FUi.ProcessMessages();
    }
}

bool TQVImageManager::ConvertMultiFrame(const TConvertInfo& info, const QString& src,
                                        const QString& des) {
    const int frames = imaging::CountFrames(src);
    if (frames == 0)
        FUi.ItemFailed(src, kNoFrameReason);
    FIevt->LoadAheadFrom(src, frames);
    for (int k = 0; k < frames && !Cancelled(); ++k) {
        const imaging::LoadStatus loaded = FIevt->LoadFrame(src, k);
        FIevt->LoadAheadAfter(src, k, frames);
        if (!LoadedOrReported(loaded, src, FrameText(k, frames)))
            continue;
        ProcessImage(info);
        SavedOrReported(FrameOutputPath(des, k), des);
    }
    // The source counts once, whatever happened to its frames.
    return true;
}

bool TQVImageManager::ConvertSingle(const TConvertInfo& info, const QString& src,
                                    const QString& des, bool cameraRaw) {
    if (cameraRaw)
        FIevt->SetRawOptions(imaging::RawOptions{true, false});
    FIevt->LoadAheadFrom(src, 1);
    const imaging::LoadStatus loaded = FIevt->LoadFromFile(src);
    FIevt->LoadAheadAfter(src, 0, 1);
    if (!LoadedOrReported(loaded, src, QString()))
        return false;
    ProcessImage(info);
    return SavedOrReported(des, des);
}
