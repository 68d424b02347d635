/*
 * Plans the destination path of each picture before anything is written. A candidate is made from
 * folder, prefix, suffix and extension, checked for emptiness and length, then compared with the
 * paths planned so far and with the disk. Clashes go through ConflictMemory and
 * ResolveNameConflict, whose result is added to the plan. Later pictures are tested against that
 * growing list, so the order of the sources decides which one meets a clash.
 */
#include "engine/OutputNaming.h"

#include "engine/NameConflict.h"
#include "engine/PathParts.h"
#include "imaging/FormatExt.h"
#include "util/UnitUtility.h"

#include "util/FileNameCodec.h"
#include "util/Platform.h"

namespace engine {

QString FormatCounter(int n) {
    QString digits = QString::number(n);
    // Padding stops at 99 because larger numbers already have three digits; zero and negative
    // numbers stay as they are.
    if (n >= 1 && n < 100)
        digits = digits.rightJustified(3, QLatin1Char('0'));
    return digits;
}

QString PrefixPart(int preNameIdx, const QString& srcPath, const QString& edtName) {
    switch (preNameIdx) {
    case piOriginalName:
        // The picture's own name without its extension; a name without one
        // (a JPEG called "scan") is kept whole, and a dot in a folder name
        // never counts.
        return ExtractNameOnly(srcPath);
    case piText:
        return edtName;
    default:
        return QString();
    }
}

QString SuffixPart(int preNameIdx, int sufNameIdx, int n, const QDateTime& now) {
    // The text prefix offers only the counter, at index 0.
    if (sufNameIdx == siNone)
        return preNameIdx == piText ? FormatCounter(n) : QString();
    // In these patterns case matters: "MM" is the month and "mm" the minute, while "HH" is the
    // hour on a 24-hour clock.
    const char* pattern = nullptr;
    switch (sufNameIdx) {
    case siCounter:
        return FormatCounter(n);
    case siDate:
        pattern = "yyyy.MM.dd";
        break;
    case siYear:
        pattern = "yyyy";
        break;
    case siMonth:
        pattern = "MM";
        break;
    case siDay:
        pattern = "dd";
        break;
    case siTime:
        pattern = "HH.mm.ss";
        break;
    case siHour:
        pattern = "HH";
        break;
    case siMinute:
        pattern = "mm";
        break;
    case siSecond:
        pattern = "ss";
        break;
    default:
        return QString();
    }
    return now.toString(QLatin1String(pattern));
}

QString JoinName(const QString& prefix, const QString& suffix) {
    // The underscore appears only between two parts that both have text: "scan" and "002" give
    // "scan_002", "scan" alone stays "scan".
    if (prefix.isEmpty())
        return suffix;
    if (suffix.isEmpty())
        return prefix;
    return prefix + QLatin1Char('_') + suffix;
}

QString NameTextProblem(const QString& text) {
    // Empty text passes this check; BuildDesFiles stops later if the whole name comes out empty.
    if (text.contains(QLatin1Char('/')))
        return QStringLiteral("File name can't contain /");
    if (text == QLatin1String(".."))
        return QStringLiteral("File name can't be ..");
    return {};
}

QString NameLengthProblem(const QString& folder, const QString& name, const QString& ext) {
    // Measured in the encoded form because the limits are in bytes: a name with accented letters
    // can take more bytes than it has characters. The extension counts as part of the name.
    const qsizetype nameBytes = platform::EncodeFileName(name + ext).size();
    if (nameBytes > kMaxNameBytes)
        return QStringLiteral("The file name \"%1\" is too long: a file name may have at most "
                              "%2 bytes, this one has %3.")
            .arg(name + ext)
            .arg(kMaxNameBytes)
            .arg(nameBytes);
    // A name within its own limit can still fail here when the folder is deep.
    const QString path = AddPathSeparator(folder) + name + ext;
    const qsizetype pathBytes = platform::EncodeFileName(path).size();
    if (pathBytes > kMaxPathBytes)
        return QStringLiteral("The path \"%1\" is too long: a path may have at most %2 bytes, "
                              "this one has %3.")
            .arg(path)
            .arg(kMaxPathBytes)
            .arg(pathBytes);
    return QString();
}

namespace {

const QString kDiskTip = QStringLiteral("The file already exists");
const QString kBatchTip = QStringLiteral("File already exists in conversion list");

struct Candidate {
    QString folder; // with its separator
    QString name;   // empty when the rule gives no name
};

Candidate CandidateFor(const QString& src, int n, const NamingRequest& req) {
    Candidate c;
    c.folder = AddPathSeparator(req.OriginalFolder ? ExtractFilePath(src) : req.DesFolder);
    // The clock is read once per picture, so a long run can cross into a new second or day. Two
    // pictures handled within one second get the same time suffix, and with a typed prefix they
    // clash.
    c.name = JoinName(PrefixPart(req.PreNameIdx, src, req.EdtName),
                      SuffixPart(req.PreNameIdx, req.SufNameIdx, n, req.Now()));
    return c;
}

QString Extension(const NamingRequest& req) {
    return QLatin1Char('.') + imaging::GetFormatExt(req.Format);
}

std::unique_ptr<ports::ISameNameDialog> MakeDialog(ports::IEngineUi& ui, const QString& skin,
                                                   const QString& tip) {
    auto dlg = ui.CreateSameNameDialog();
    dlg->Initialize(skin, tip, true);
    return dlg;
}

} // namespace

QStringList BuildDesFiles(const QStringList& srcFiles, const NamingRequest& req,
                          ports::IEngineUi& ui, NamingAnswers* answers) {
    // The two dialogs differ in their tip and serve the whole loop. Both feed the one `memory`, so
    // "apply to all" ticked in either also answers the other's clashes.
    auto diskDlg = MakeDialog(ui, req.SkinName, kDiskTip);
    auto batchDlg = MakeDialog(ui, req.SkinName, kBatchTip);
    const QString ext = Extension(req);
    ConflictMemory memory;
    QStringList result;

    for (int i = 0; i < srcFiles.size(); ++i) {
        const Candidate candidate = CandidateFor(srcFiles[i], i + 1, req);
        const QString& folder = candidate.folder;
        QString name = candidate.name;
        if (name.isEmpty()) {
            ui.MessageBox({ports::MsgId::EmptyName, ports::MsgKind::Information, ports::mbYes},
                          req.Caption);
            // Ends the whole plan, not just this picture: the paths settled so far are returned,
            // which makes the list shorter than the sources.
            return result;
        }
        const QString tooLong = NameLengthProblem(folder, name, ext);
        if (!tooLong.isEmpty()) {
            ui.MessageBox({ports::MsgId::NameTooLong, ports::MsgKind::Warning, ports::mbOK,
                           folder + name + ext, tooLong},
                          req.Caption);
            // The marker holds the picture's place, so that entry i of the result still belongs to
            // source i.
            result.append(kSkipMarker);
            continue;
        }

        QString path = folder + name + ext;
        bool overwrite = false;
        // This test comes before the one on disk because its outcome can be a new path, which then
        // has to be checked there as well. One picture can therefore raise two questions.
        if (IsInList(path, result)) {
            const int answer = memory.Answer(*batchDlg, path);
            if (answer == caCancel)
                return {};
            // An overwrite answer doesn't settle the matter: ResolveNameConflict may still return
            // a renamed path or the skip marker. Only an unchanged path counts as agreed to be
            // overwritten.
            const QString asked = path;
            path = ResolveNameConflict(ui, req.Caption, answer, ClashKind::InBatch, folder, name,
                                       ext, result);
            overwrite = answer == caOverwrite && path == asked;
        }
        if (path != kSkipMarker && !path.isEmpty() && platform::PathExists(path)) {
            const int answer = memory.Answer(*diskDlg, path);
            if (answer == caCancel)
                return {};
            const QString asked = path;
            path = ResolveNameConflict(ui, req.Caption, answer, ClashKind::OnDisk, folder, name,
                                       ext, result);
            // Replaces the batch result: overwriting agreed in the list but answered with a rename
            // on disk ends as false.
            overwrite = answer == caOverwrite && path == asked;
        }
        if (answers) {
            if (overwrite)
                answers->overwrite.append(path);
            // Refreshed for each picture that gets this far, so it holds the latest state even if
            // a later picture ends the loop early.
            answers->answerForAll = memory.AnswerForAll();
        }
        // An answer the rule does not handle writes nothing rather than
        // planning an empty path.
        result.append(path.isEmpty() ? kSkipMarker : path);
    }
    return result;
}

QString CandidatePath(const QString& src, int n, const NamingRequest& req) {
    const Candidate c = CandidateFor(src, n, req);
    // No length check, clash test or message happens here, so the path can differ from the one
    // BuildDesFiles settles on.
    return c.name.isEmpty() ? QString() : c.folder + c.name + Extension(req);
}

} // namespace engine
