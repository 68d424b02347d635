/*
 * Turns the answer to a name clash into the path to write, the skip marker or an empty string, and
 * remembers an answer meant for the whole batch. A caller gets the answer from ConflictMemory
 * first and passes it to ResolveNameConflict, which may ask once more when the file can't be
 * overwritten.
 */
#include "engine/NameConflict.h"

#include "engine/OutputNaming.h"
#include "model/UnitDataRecord.h"
#include "util/UnitUtility.h"

namespace engine {

namespace {

// A numbered name longer than the file system allows is said, and nothing
// is written under it.
QString RenamedPath(ports::IEngineUi& ui, const QString& caption, const QString& folder,
                    QString& name, const QString& ext, const QStringList& planned) {
    // The caller's `name` is replaced even when the length check below then refuses it.
    name = FindFreeName(folder, ext, name, 1, planned);
    const QString tooLong = NameLengthProblem(folder, name, ext);
    if (!tooLong.isEmpty()) {
        ui.MessageBox({ports::MsgId::RenamedTooLong, ports::MsgKind::Warning, ports::mbOK,
                       folder + name + ext, tooLong},
                      caption);
        return kSkipMarker;
    }
    return folder + name + ext;
}

} // namespace

QString ResolveNameConflict(ports::IEngineUi& ui, const QString& caption, int answer,
                            ClashKind kind, const QString& folderIn, QString& name,
                            const QString& ext, const QStringList& planned) {
    const QString folder = AddPathSeparator(folderIn);
    switch (answer) {
    case caOverwrite: {
        const QString path = folder + name + ext;
        // A clash inside the batch is accepted without testing the disk; BuildDesFiles looks there
        // afterwards.
        if (kind == ClashKind::InBatch || CanOverwriteFile(path))
            return path;
        const int reply = ui.MessageBox(
            {ports::MsgId::CantOverwrite, ports::MsgKind::Error, ports::mbYes | ports::mbNo, path},
            caption);
        if (reply == ports::mrYes)
            return RenamedPath(ui, caption, folder, name, ext, planned);
        return kSkipMarker;
    }
    case caRename:
        return RenamedPath(ui, caption, folder, name, ext, planned);
    case caSkip:
        return kSkipMarker;
    default:
        // Cancel ends here too, so callers handle it before calling.
        return QString();
    }
}

int ConflictMemory::Answer(ports::ISameNameDialog& dlg, const QString& path) {
    if (applyToAll_)
        return answer_;
    dlg.SetFileName(path);
    answer_ = dlg.ShowModal();
    // Read after the dialog has closed, since the user sets it while it is open.
    applyToAll_ = dlg.GetApplyToALL();
    return answer_;
}

} // namespace engine
