/*
 * Turns parsed batch options into one engine run and an exit code. RunEngineBatch expands folders
 * into a flat picture list, reports entries that are not regular files, plans either one document
 * path or a destination per picture, and hands the plan to ConvertImages. One TerminalUi serves
 * the messages, the naming step and the engine, so its counters decide the exit code together with
 * the engine's result. The tests for outputs that would hit inputs come before the engine starts.
 * The options must already have passed CheckOutputOptions, which settles the suffix and the kind
 * of destination.
 */
#include "cli/EngineBatch.h"

#include "engine/ConvertSummary.h"
#include "engine/FolderScan.h"
#include "engine/InputProtection.h"
#include "engine/OutputNaming.h"
#include "engine/UnitTImageManager.h"
#include "imaging/Orientation.h"
#include "util/Platform.h"
#include "util/UnitUtility.h"

#include <QDir>

#include <algorithm>

namespace cli {

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Files as given, folders replaced by the pictures found in them. Every
// folder that gives nothing, or cannot be read, is named and counted in
// `failures`.
QStringList GatherPictures(const CliOptions& options, TerminalUi& ui, int& failures) {
    // Arguments that are not folders pass through untested, since ReportMissing judges them later.
    // Argument order is kept and duplicates are not removed.
    QStringList pictures;
    for (const QString& arg : options.pictures) {
        const QString path = platform::AbsolutePath(arg);
        if (!platform::IsFolderPath(path)) {
            pictures << path;
            continue;
        }
        const engine::FolderScanResult found = engine::ScanFolder(path, options.recursive);
        for (const engine::UnreadableFolder& folder : found.unreadable)
            ui.Error(Native(folder.path) + ": the folder cannot be read (" + folder.reason +
                     "); its pictures are not converted");
        failures += static_cast<int>(found.unreadable.size());
        // A folder that could not be read was counted just above; without the second test, one
        // that also gave no pictures would count twice.
        if (found.pictures.isEmpty() && found.unreadable.empty()) {
            ui.Error(Native(arg) + (options.recursive
                                        ? ": no pictures in this folder or its sub-folders"
                                        : ": no pictures in this folder"));
            ++failures;
        }
        pictures << found.pictures;
    }
    return pictures;
}

// Names each picture that is not there or is no regular file (a folder, a
// FIFO, a device); the engine then leaves them out.
int ReportMissing(const QStringList& pictures, TerminalUi& ui) {
    // The list itself stays unchanged, so a missing picture keeps its place in the counter
    // numbering and still counts toward the number expected at the end.
    int missing = 0;
    for (const QString& p : pictures) {
        if (platform::IsRegularFile(p))
            continue;
        ++missing;
        if (platform::PathExists(p))
            ui.Error(Native(p) + ": not a regular file; skipped");
        else if (platform::IsSymbolicLink(p))
            ui.Error(Native(p) + ": a link to nothing; skipped");
        else
            ui.Error(Native(p) + ": no such file; skipped");
    }
    return missing;
}

// The document name of -o without a ".pdf" the engine adds again.
QString DocumentName(const QString& fileName) {
    QString name = fileName;
    // One ending is removed, in either letter case: "Scan.PDF" gives "Scan", "a.pdf.pdf" gives
    // "a.pdf", and ".pdf" gives an empty name, which the caller rejects.
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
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
    // An empty plan after a Cancel answer is no naming failure.
    if (des.size() >= src.size() || ui.Cancelled())
        return;
    // The plan stops at the first picture without a name, so its length is that picture's index:
    // with 5 pictures and 3 names, src[3], the fourth, is reported. The return above keeps the
    // index in range.
    ui.Error(Native(src[des.size()]) +
             ": the output name would be empty (the name has no extension and no suffix "
             "was chosen); it and the pictures after it are not converted");
}

// Every output name the run may write before a clash is settled: whatever
// --if-exists answers, none of them may be one of the pictures.
bool OutputsSpareInputs(const QStringList& pictures, const QStringList& outputs, TerminalUi& ui) {
    const QStringList hits = engine::OutputsThatAreInputs(pictures, outputs);
    for (const QString& hit : hits)
        ui.Error(Native(hit) + ": is one of the pictures to convert and is not overwritten; "
                               "nothing was written");
    return hits.isEmpty();
}

// The line after the run: never a count of nothing.
void ReportOutcome(const TConvertReturnInfo& result, const TerminalUi& ui, QTextStream& err) {
    // Cancellation is tested first because a run stopped halfway can also have a total above zero.
    if (ui.Cancelled())
        err << "cancelled; " << ui.Written() << " file(s) written.\n";
    else if (result.Total > 0)
        err << engine::ConvertedSummary(result) << "\n";
    else
        err << "nothing was converted.\n";
    err.flush();
}

} // namespace

int RunEngineBatch(const CliOptions& options, TerminalStreams streams, bool progressBar) {
    imaging::SetAutoOrient(options.autoOrient);
    TerminalUi ui(streams, options.ifExists, options.quiet, progressBar);
    int folderFailures = 0;
    const QStringList pictures = GatherPictures(options, ui, folderFailures);
    if (pictures.isEmpty()) {
        ui.Error("no pictures to convert");
        return kBatchSomeFailed;
    }
    const int missing = ReportMissing(pictures, ui) + folderFailures;

    TPdfFormatInfo format = FormatInfoFor(options);
    TConvertInfo info;
    info.Format = ifPdf;
    info.SrcFiles = pictures;
    info.ImageCount = static_cast<int>(pictures.size());
    // The engine gets a pointer to this local, so `format` has to stay alive until ConvertImages
    // returns.
    info.PFormatInfo = &format;
    info.PreNameIdx = options.preNameIdx;
    info.sufNameIdx = options.sufNameIdx;
    info.InOneDoc = !options.outputFile.isEmpty();

    if (info.InOneDoc) {
        // Only "/" separates here: a backslash is part of a name on this system.
        const QString& out = options.outputFile;
        if (out == QLatin1String("-")) {
            ui.Error("-: a PDF is not written to the standard output; name the file to write");
            return kBatchUsage;
        }
        // A device, pipe or socket is no document ("-o /dev/null" would
        // otherwise write /dev/null.pdf).
        if (platform::PathExists(out) && !platform::IsRegularFile(out) &&
            !platform::IsFolderPath(out)) {
            ui.Error(Native(out) + ": is not a regular file; a PDF cannot be written there");
            return kBatchUsage;
        }
        const qsizetype slash = out.lastIndexOf(QLatin1Char('/'));
        // "a/b.pdf" has its slash at 1 and gives folder "a"; "/b.pdf" has it at 0, where the
        // minimum of 1 keeps "/" instead of an empty folder. Without a slash the current folder is
        // used.
        const QString folder =
            slash < 0 ? QStringLiteral(".") : out.left(std::max<qsizetype>(slash, 1));
        info.DesFolder = AddPathSeparator(platform::AbsolutePath(folder));
        // With no slash the index is -1, so mid(0) takes the whole text. "-o scans" names
        // scans.pdf, which is why an existing folder called scans gets past the test above;
        // "scans/" leaves an empty name and is refused below.
        info.EdtName = DocumentName(out.mid(slash + 1));
        if (info.EdtName.isEmpty()) {
            ui.Error(Native(options.outputFile) + ": the document needs a name");
            return kBatchUsage;
        }
        const QString tooLong =
            engine::NameLengthProblem(info.DesFolder, info.EdtName, QStringLiteral(".pdf"));
        if (!tooLong.isEmpty()) {
            ui.Error(tooLong);
            return kBatchUsage;
        }
        if (!OutputsSpareInputs(pictures, {info.DesFolder + info.EdtName + ".pdf"}, ui))
            return kBatchUsage;
    } else {
        // With --same-folder, DesFolder stays empty and OriginalFolder tells the naming code to
        // use each picture's own folder, so there is no folder to prepare.
        if (!options.sameFolder) {
            info.DesFolder = platform::AbsolutePath(options.outputFolder);
            if (!PrepareFolder(info.DesFolder, ui))
                return kBatchSomeFailed;
        }
        engine::NamingRequest naming;
        naming.DesFolder = info.DesFolder;
        naming.EdtName = options.name;
        naming.PreNameIdx = options.preNameIdx;
        naming.SufNameIdx = options.sufNameIdx;
        naming.OriginalFolder = options.sameFolder;
        QStringList candidates;
        // Counters start at 1, so pictures[2] is planned as number 3. This test precedes
        // BuildDesFiles so that no name clash is put to the user for a run that is then refused.
        for (qsizetype i = 0; i < pictures.size(); ++i)
            candidates << engine::CandidatePath(pictures[i], static_cast<int>(i + 1), naming);
        if (!OutputsSpareInputs(pictures, candidates, ui))
            return kBatchUsage;
        engine::NamingAnswers answers;
        const QStringList des = engine::BuildDesFiles(pictures, naming, ui, &answers);
        ReportShortPlan(pictures, des, ui);
        info.DesFiles = des;
        // Answers given while planning travel with the plan, so the engine knows which files may
        // be overwritten and which answer holds for the rest.
        info.OverwriteFiles = answers.overwrite;
        info.ConflictAnswerForAll = answers.answerForAll;
    }

    TQVImageManager manager(ui);
    const TConvertReturnInfo result = manager.ConvertImages(info);

    // This message appears even with --quiet. A cancel after some file was written falls through
    // and ends as kBatchSomeFailed.
    if (ui.Written() == 0 && ui.Cancelled()) {
        ui.Error("cancelled; nothing was written");
        return kBatchCancelled;
    }
    if (!options.quiet)
        ReportOutcome(result, ui, streams.err);
    // -o yields one document however many pictures go in. With -d and five pictures, one of them
    // missing, 5 are expected, so writing the other four still returns kBatchSomeFailed.
    const int expected = info.InOneDoc ? 1 : static_cast<int>(pictures.size());
    const bool allWritten = result.Converted == expected && result.Total == expected &&
                            missing == 0 && ui.Failures() == 0 && ui.Skipped() == 0 &&
                            !ui.Cancelled();
    return allWritten ? kBatchAllWritten : kBatchSomeFailed;
}

} // namespace cli
