/*
 * Converts the pictures named in the options to PDF, either as pages of one document or as one
 * document each. RunBatch picks the mode; both modes pass each picture to ForEachFrame, which
 * loads its frames one by one into a single WorkingPicture and calls back to have the loaded frame
 * written. A failure is reported on the error stream and the run goes on with the next frame or
 * picture, so the exit code tells whether everything succeeded, not whether anything was written.
 */
#include "cli/BatchConvert.h"

#include "cli/OutputNames.h"
#include "imaging/WorkingPicture.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <functional>

namespace cli {
namespace {

using imaging::FileKind;
using imaging::LoadStatus;
using imaging::WorkingPicture;
using imaging::WriteStatus;

QString LoadFailureText(LoadStatus status) {
    return status == LoadStatus::OpenFailed ? "cannot open file"
                                            : "cannot read the picture (damaged or unsupported)";
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Loads every frame of the picture in turn (one for most formats) and hands
// each loaded, opaque frame to `use`. False when some frame failed to load.
bool ForEachFrame(WorkingPicture& wp, const QString& path, QTextStream& errors,
                  const std::function<bool(int frame, bool multiFrame)>& use) {
    // Checked first so that a wrong path gets its own message and is not taken for a damaged
    // picture.
    if (!QFileInfo(path).isFile()) {
        errors << "lumora2pdf: " << Native(path) << ": no such file\n";
        return false;
    }
    const FileKind kind = imaging::DetectFormat(path);
    // Only TIFF and GIF are asked for their frame count. Other formats count as one frame and go
    // through LoadFromFile.
    const bool multiFrame = kind == FileKind::Tiff || kind == FileKind::Gif;
    const int frames = multiFrame ? imaging::CountFrames(path) : 1;
    if (frames <= 0) {
        errors << "lumora2pdf: " << Native(path) << ": no readable frame\n";
        return false;
    }
    bool allWell = true;
    for (int k = 0; k < frames; ++k) {
        const LoadStatus status = multiFrame ? wp.LoadFrame(path, k) : wp.LoadFromFile(path);
        if (status != LoadStatus::Ok) {
            errors << "lumora2pdf: " << Native(path);
            if (multiFrame)
                errors << " (frame " << k + 1 << " of " << frames << ")";
            errors << ": " << LoadFailureText(status) << "\n";
            allWell = false;
            // A bad frame is skipped, and the ones after it are still tried.
            continue;
        }
        wp.RemoveAlphaChannel();
        // The callback stands on the left of && so that it runs even after an earlier failure; the
        // other way round, one bad frame would keep all later ones from being written. Both
        // conversions order their ForEachFrame call the same way.
        allWell = use(k, multiFrame) && allWell;
    }
    return allWell;
}

int ConvertToOneDocument(const CliOptions& options, QTextStream& errors) {
    WorkingPicture wp;
    wp.SetPdfParams(PageParamsFor(options));
    const QString out = options.outputFile;
    // The document is opened before any picture is loaded, so an output that cannot be created
    // ends the run at once.
    const WriteStatus created = wp.CreatePdfFile(out);
    if (created != WriteStatus::Ok) {
        errors << "lumora2pdf: cannot create " << Native(out) << "\n";
        return kExitSomeFailed;
    }
    bool allWell = true;
    int pages = 0;
    for (const QString& path : options.pictures) {
        allWell = ForEachFrame(wp, path, errors,
                               [&](int frame, bool multiFrame) {
                                   if (wp.AddPdfPage() == WriteStatus::Ok) {
                                       // Counts pages really added, since a frame can load and
                                       // still fail to be added.
                                       ++pages;
                                       return true;
                                   }
                                   errors << "lumora2pdf: " << Native(path);
                                   if (multiFrame)
                                       errors << " (frame " << frame + 1 << ")";
                                   errors << ": could not be added to " << Native(out) << "\n";
                                   return false;
                               }) &&
                  allWell;
    }
    // With no page added, the document begun above is discarded and not closed as an empty PDF.
    if (pages == 0) {
        wp.DiscardPdfFile();
        errors << "lumora2pdf: no picture could be converted; " << Native(out)
               << " was not written\n";
        return kExitSomeFailed;
    }
    if (wp.ClosePdfFile() != WriteStatus::Ok) {
        errors << "lumora2pdf: could not write " << Native(out) << "\n";
        return kExitSomeFailed;
    }
    // Some pages may be missing here: with two of three pictures added the PDF is kept, but the
    // result is kExitSomeFailed.
    return allWell ? kExitOk : kExitSomeFailed;
}

int ConvertToSeparateDocuments(const CliOptions& options, QTextStream& errors) {
    const QString folder = options.outputFolder;
    // mkpath() also creates missing parent folders and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        errors << "lumora2pdf: cannot create folder " << Native(folder) << "\n";
        return kExitSomeFailed;
    }
    WorkingPicture wp;
    wp.SetPdfParams(PageParamsFor(options));
    QSet<QString> written; // never replace a file this run has written
    bool allWell = true;
    for (const QString& path : options.pictures) {
        const QString dest = QDir(folder).filePath(OutputBaseName(path) + ".pdf");
        allWell =
            ForEachFrame(wp, path, errors,
                         [&](int frame, bool multiFrame) {
                             // Frames of one picture need names of their own; a single-frame
                             // picture takes the plain name.
                             const QString out = multiFrame ? FrameOutputPath(dest, frame) : dest;
                             const QString key = QFileInfo(out).absoluteFilePath();
                             // Two pictures can lead to the same output name, for instance a.jpg
                             // and a.png from different formats. The first one written keeps the
                             // file, and the second is reported as failed.
                             if (written.contains(key)) {
                                 errors
                                     << "lumora2pdf: " << Native(path) << ": " << Native(out)
                                     << " was already written for another picture; not replaced\n";
                                 return false;
                             }
                             const WriteStatus status = wp.SaveToPdf(out);
                             if (status == WriteStatus::Ok) {
                                 // Recorded only after a successful save, so a failed attempt does
                                 // not block a later picture with the same output name.
                                 written.insert(key);
                                 return true;
                             }
                             errors << "lumora2pdf: " << Native(path) << ": "
                                    << (status == WriteStatus::CreateFailed ? "cannot create "
                                                                            : "could not write ")
                                    << Native(out) << "\n";
                             return false;
                         }) &&
            allWell;
    }
    return allWell ? kExitOk : kExitSomeFailed;
}

} // namespace

int RunBatch(const CliOptions& options, QTextStream& errors) {
    // An output file selects the single document; without one, each picture gets its own.
    const int code = options.outputFile.isEmpty() ? ConvertToSeparateDocuments(options, errors)
                                                  : ConvertToOneDocument(options, errors);
    // The stream buffers its text, so the messages are pushed out before the caller gets the exit
    // code.
    errors.flush();
    return code;
}

} // namespace cli
