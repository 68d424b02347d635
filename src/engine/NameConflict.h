#pragma once

// Settling an output path that clashes with a path planned earlier in the
// same batch or with a file already on disk. The window and the engine share
// this rule; they differ only in the caption of the question box.

#include "engine/ports.h"

#include <QString>
#include <QStringList>

namespace engine {

// Answers of the name-conflict dialog, as modal results.
enum ConflictAnswer : int {
    caOverwrite = ports::mrOk,
    caCancel = ports::mrCancel,
    caRename = ports::mrRename,
    caSkip = ports::mrSkip,
};

enum class ClashKind {
    InBatch, // an earlier picture of the batch plans the same path
    OnDisk,  // a file of that path exists
};

// The final path, the skip marker, or "" for an answer it does not handle.
// A Rename replaces `name` with the free name it found. `caption` titles the
// "Can't overwrite file" question ("" gives the front end's default title).
QString ResolveNameConflict(ports::IEngineUi& ui, const QString& caption, int answer,
                            ClashKind kind, const QString& folder, QString& name,
                            const QString& ext, const QStringList& planned);

// One remembered answer and one "Apply to all" flag serve every clash of a
// batch, whichever dialog settled it.
class ConflictMemory {
public:
    // Asks `dlg` about `path` unless an earlier answer was applied to all.
    int Answer(ports::ISameNameDialog& dlg, const QString& path);
    bool ApplyToAll() const { return applyToAll_; }
    // The answer applied to all later clashes; mrNone when there is none.
    int AnswerForAll() const { return applyToAll_ ? answer_ : ports::mrNone; }
    // Goes on from an answer applied to all earlier (mrNone: none).
    void ApplyToAllFrom(int answer) {
        applyToAll_ = answer != ports::mrNone;
        answer_ = answer;
    }

private:
    bool applyToAll_ = false;
    int answer_ = ports::mrNone;
};

} // namespace engine
