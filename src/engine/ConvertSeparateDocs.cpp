// One PDF per picture, written to the paths planned before the run.

#include "engine/LoadAhead.h"
#include "engine/NameConflict.h"
#include "engine/PathParts.h"
#include "engine/UnitTImageManager.h"
#include "imaging/WorkingPicture.h"
#include "imaging/decoders/ImageIO.h"
#include "util/UnitUtility.h"

#include "util/Platform.h"

namespace {

const QString kExistsTip = QStringLiteral("The file already exists");

// Frames after the first one written go beside it: scan.pdf, scan(1).pdf,
// scan(2).pdf.
QString NumberedFramePath(const QString& des, int frame) {
    // A bare file name has no directory part, and adding the slash regardless would turn a
    // relative name into one under the root.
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
    // The two lists are matched by index, so the scan ends with the shorter one. The skip marker
    // is tested first, which spares a disk lookup for sources that will not be loaded.
    for (qsizetype j = from; j < des.size() && j < sources.size() && next.size() < count; ++j)
        if (des[j] != kSkipMarker && engine::FileExists(sources[j]))
            next << sources[j];
    return next;
}

QString FrameText(int frame, int frames) {
    // Frames are counted from 0 in the code and from 1 for the user: frame 0 of 3 reads "frame 1
    // of 3: ".
    return QStringLiteral("frame %1 of %2: ").arg(frame + 1).arg(frames);
}

} // namespace

// Here path is the file actually written and des the one planned for the source; they differ for
// numbered frames. Failures to create the document, lack of space and the size limit are reported
// under des, other write failures under path, and the latter stay silent after a cancel.
bool TQVImageManager::SavedOrReported(const QString& path, imaging::ExistingFile existing,
                                      const QString& des, const QString& src,
                                      const QString& frameText) {
    const imaging::WriteStatus written = SavePdf(path, existing);
    if (written == imaging::WriteStatus::Ok) {
        FUi.FileWritten(FIevt->WrittenPath());
        ReportTextSkipped(src, frameText);
    } else if (written == imaging::WriteStatus::PictureFailed)
        ReportPictureFailed(src, frameText);
    else if (written == imaging::WriteStatus::CreateFailed ||
             written == imaging::WriteStatus::NoSpace || written == imaging::WriteStatus::SizeLimit)
        ReportDocumentFailed(written, des);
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
    // Lives outside the loop so that the same memory serves the frames of every source, starting
    // from the answer for all that came with info.
    engine::ConflictMemory frameClashes;
    frameClashes.ApplyToAllFrom(info.ConflictAnswerForAll);
    bool skipAll = false;
    for (qsizetype i = 0; i < des.size() && i < info.SrcFiles.size(); ++i) {
        // Nothing more is written once the user has stopped the run.
        if (Cancelled())
            break;
        if (des[i] == kSkipMarker)
            continue;
        const QString& src = info.SrcFiles[i];
        if (!engine::FileExists(src)) {
            FUi.ItemFailed(src, kDisappearedReason);
            // The user is asked about a missing source once; after a Yes, later ones are still
            // reported but skipped without a question. Any other answer ends the run, and the
            // counts below are still filled in.
            if (skipAll)
                continue;
            if (Message({ports::MsgId::MissingDuringRun, ports::MsgKind::Warning,
                         ports::mbYes | ports::mbNo}) != ports::mrYes)
                break;
            skipAll = true;
            continue;
        }
        FIevt->SetFollowingSources(
            NextConvertedSources(info.SrcFiles, des, i + 1, FIevt->LoadAheadDepth()));
        // Only a path listed in OverwriteFiles may replace a file; for the rest, Keep is passed on
        // to the writer.
        const imaging::ExistingFile existing = info.OverwriteFiles.contains(des[i])
                                                   ? imaging::ExistingFile::Replace
                                                   : imaging::ExistingFile::Keep;
        if (existing == imaging::ExistingFile::Replace && RefusedAsInput(info, des[i]))
            continue;
        const imaging::FileKind kind = imaging::DetectFormat(src);
        bool written = false;
        if (kind == imaging::FileKind::Tiff || kind == imaging::FileKind::Gif) {
            const FramesEnd frames = ConvertMultiFrame(info, src, des[i], existing, frameClashes);
            // This leaves before the count, so a source cancelled at a later frame is not counted
            // even if its earlier frames were written.
            if (frames == FramesEnd::RunCancelled)
                break;
            written = frames == FramesEnd::Written;
            // The progress step is taken whatever happened to the frames.
        } else {
            written =
                ConvertSingle(info, src, des[i], existing, kind == imaging::FileKind::CameraRaw);
            // Unlike a multi-frame source, a single picture that gives no file takes no progress
            // step.
            if (!written)
                continue;
        }
        FConvertDlg->ProgressBarStep(1);
        // A picture whose step meets a cancel is written but not counted.
        if (FConvertDlg->IsCancel())
            break;
        // A source of which nothing was written is not counted.
        if (written)
            ++result.Converted;
        FUi.ProcessMessages();
    }
    // The count is of sources, not files: a TIFF whose three frames became three PDFs adds 1.
    result.PicturesConverted = result.Converted;
    result.PicturesTotal = result.Total;
}

// The name a frame after the first one written is saved under: a file of
// that name is settled with the user as any other clash. Empty: the frame is
// skipped; nullopt: the user cancelled the run.
std::optional<std::pair<QString, imaging::ExistingFile>>
TQVImageManager::FrameDestination(const QString& numbered, engine::ConflictMemory& clashes) {
    using Result = std::pair<QString, imaging::ExistingFile>;
    // A symbolic link counts as a clash even when FileExists does not find it, so the user is
    // asked before anything is written under that name.
    if (!engine::FileExists(numbered) && !platform::IsSymbolicLink(numbered))
        return Result{numbered, imaging::ExistingFile::Keep};
    auto dlg = FUi.CreateSameNameDialog();
    dlg->Initialize(FSkinName, kExistsTip, true);
    const int answer = clashes.Answer(*dlg, numbered);
    if (answer == engine::caCancel)
        return std::nullopt;
    const QString folder = engine::ExtractFilePath(numbered);
    const QString ext = engine::ExtractFileExt(numbered);
    QString name = engine::ExtractNameOnly(numbered);
    const QString path = engine::ResolveNameConflict(
        FUi, FAppTitle, answer, engine::ClashKind::OnDisk, folder, name, ext, {});
    if (path.isEmpty() || path == kSkipMarker)
        return Result{QString(), imaging::ExistingFile::Keep};
    // Replace is given only for the very path the user was asked about. If settling the clash led
    // to another path, Keep applies, since nobody agreed to overwrite a file there.
    return Result{path, answer == engine::caOverwrite && path == numbered
                            ? imaging::ExistingFile::Replace
                            : imaging::ExistingFile::Keep};
}

TQVImageManager::FramesEnd TQVImageManager::ConvertMultiFrame(const TConvertInfo& info,
                                                              const QString& src,
                                                              const QString& des,
                                                              imaging::ExistingFile existing,
                                                              engine::ConflictMemory& clashes) {
    const int frames = imaging::CountFrames(src);
    // With no frames the loop below does not run and the result is NothingWritten.
    if (frames == 0)
        FUi.ItemFailed(src, kNoFrameReason);
    ReportLostFrames(src, frames);
    FIevt->LoadAheadFrom(src, frames);
    bool written = false;
    for (int k = 0; k < frames && !Cancelled(); ++k) {
        const imaging::LoadStatus loaded = FIevt->LoadFrame(src, k);
        // Called before the load result is checked, so an unreadable frame does not leave this
        // step out.
        FIevt->LoadAheadAfter(src, k, frames);
        if (!LoadedOrReported(loaded, src, FrameText(k, frames)))
            continue;
        ProcessImage(info);
        QString path = des;
        imaging::ExistingFile mode = existing;
        // The first frame that is saved takes the planned path, whatever its index. The others are
        // numbered by their own index: if frame 0 of three cannot be read, frame 1 becomes
        // scan.pdf and frame 2 becomes scan(2).pdf.
        if (written) {
            const auto frame = FrameDestination(NumberedFramePath(des, k), clashes);
            if (!frame)
                return FramesEnd::RunCancelled;
            // A skipped or refused frame gives up only its own file; the remaining frames are
            // still tried.
            if (frame->first.isEmpty() || (frame->second == imaging::ExistingFile::Replace &&
                                           RefusedAsInput(info, frame->first)))
                continue;
            path = frame->first;
            mode = frame->second;
        }
        if (SavedOrReported(path, mode, des, src, FrameText(k, frames)))
            written = true;
    }
    return written ? FramesEnd::Written : FramesEnd::NothingWritten;
}

bool TQVImageManager::ConvertSingle(const TConvertInfo& info, const QString& src,
                                    const QString& des, imaging::ExistingFile existing,
                                    bool cameraRaw) {
    // Set ahead of both LoadAheadFrom and LoadFromFile, so the options are in place before this
    // picture is requested.
    if (cameraRaw)
        FIevt->SetRawOptions(imaging::RawOptions{true, false});
    FIevt->LoadAheadFrom(src, 1);
    const imaging::LoadStatus loaded = FIevt->LoadFromFile(src);
    FIevt->LoadAheadAfter(src, 0, 1);
    if (!LoadedOrReported(loaded, src, QString()))
        return false;
    ProcessImage(info);
    // A single picture has no numbered variant, so the written path and the planned one are the
    // same.
    return SavedOrReported(des, existing, des, src, QString());
}
