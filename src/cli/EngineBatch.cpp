#include "cli/EngineBatch.h"

#include "cli/FolderScan.h"
#include "engine/OutputNaming.h"
#include "engine/UnitTImageManager.h"
#include "imaging/Orientation.h"
#include "util/UnitUtility.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Files as given, folders replaced by the pictures found in them.
QStringList GatherPictures(const CliOptions& options, TerminalUi& ui) {
    QStringList pictures;
    for (const QString& arg : options.pictures) {
        const QFileInfo info(arg);
        if (!info.isDir()) {
            pictures << info.absoluteFilePath();
            continue;
        }
        const QStringList found = ScanFolder(info.absoluteFilePath(), options.recursive);
        if (found.isEmpty())
            ui.Error(Native(arg) + ": no pictures in this folder");
        pictures << found;
    }
    return pictures;
}

int ReportMissing(const QStringList& pictures, TerminalUi& ui) {
    int missing = 0;
    for (const QString& p : pictures) {
        if (!QFileInfo(p).isFile()) {
            ui.Error(Native(p) + ": no such file; skipped");
            ++missing;
        }
    }
    return missing;
}

// The document name of -o without a ".pdf" the engine adds again, cut so
// that folder and name stay within the naming limit.
QString DocumentName(const QString& fileName, const QString& folder) {
    QString name = fileName;
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    return engine::LimitName(name, static_cast<int>(folder.size()));
}

// Creates the destination folder as the window does when asked to.
bool PrepareFolder(const QString& folder, TerminalUi& ui) {
    if (!ForceFolder(folder)) {
        ui.Error(Native(folder) + ": the folder cannot be created");
        return false;
    }
    if (CheckDestFolder(folder) != dfUsable) {
        ui.Error(Native(folder) + ": access is denied; no file can be created there");
        return false;
    }
    return true;
}

void ReportShortPlan(const QStringList& src, const QStringList& des, TerminalUi& ui) {
    if (des.isEmpty() || des.size() >= src.size())
        return;
    ui.Error(Native(src[des.size()]) +
             ": the output name would be empty (the name has no extension and no suffix "
             "was chosen); it and the pictures after it are not converted");
}

} // namespace

int RunEngineBatch(const CliOptions& options, TerminalStreams streams, bool progressBar) {
    imaging::SetAutoOrient(options.autoOrient);
    TerminalUi ui(streams, options.ifExists, options.quiet, progressBar);
    const QStringList pictures = GatherPictures(options, ui);
    if (pictures.isEmpty()) {
        ui.Error("no pictures to convert");
        return kBatchSomeFailed;
    }
    const int missing = ReportMissing(pictures, ui);

    TPdfFormatInfo format = FormatInfoFor(options);
    TConvertInfo info;
    info.Format = ifPdf;
    info.SrcFiles = pictures;
    info.ImageCount = static_cast<int>(pictures.size());
    info.PFormatInfo = &format;
    info.PreNameIdx = options.preNameIdx;
    info.sufNameIdx = options.sufNameIdx;
    info.InOneDoc = !options.outputFile.isEmpty();

    if (info.InOneDoc) {
        const QFileInfo out(options.outputFile);
        info.DesFolder = AddPathSeparator(out.absolutePath());
        info.EdtName = DocumentName(out.fileName(), info.DesFolder);
        if (info.EdtName.isEmpty()) {
            ui.Error(Native(options.outputFile) + ": the document needs a name");
            return kBatchUsage;
        }
    } else {
        if (!options.sameFolder) {
            info.DesFolder = QFileInfo(options.outputFolder).absoluteFilePath();
            if (!PrepareFolder(info.DesFolder, ui))
                return kBatchSomeFailed;
        }
        engine::NamingRequest naming;
        naming.DesFolder = info.DesFolder;
        naming.EdtName = options.name;
        naming.PreNameIdx = options.preNameIdx;
        naming.SufNameIdx = options.sufNameIdx;
        naming.OriginalFolder = options.sameFolder;
        const QStringList des = engine::BuildDesFiles(pictures, naming, ui);
        ReportShortPlan(pictures, des, ui);
        info.DesFiles = des;
    }

    TQVImageManager manager(ui);
    const TConvertReturnInfo result = manager.ConvertImages(info);

    if (ui.Written() == 0 && ui.Cancelled()) {
        ui.Error("cancelled; nothing was written");
        return kBatchCancelled;
    }
    if (!options.quiet) {
        streams.err << result.Converted << "/" << result.Total << " image(s) are converted.\n";
        streams.err.flush();
    }
    const int expected = info.InOneDoc ? 1 : static_cast<int>(pictures.size());
    const bool allWritten = result.Converted == expected && result.Total == expected &&
                            missing == 0 && ui.Failures() == 0 && ui.Skipped() == 0 &&
                            !ui.Cancelled();
    return allWritten ? kBatchAllWritten : kBatchSomeFailed;
}

} // namespace cli
