#pragma once

// The naming rule of one PDF per picture: a prefix part (the picture's own
// name or a typed text) joined by "_" to a suffix part (nothing, a counter, or
// a piece of the current date or time), and the plan of destination paths
// that the window and the batch command hand to the engine.

#include "engine/ports.h"
#include "model/UnitDataRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace engine {

enum PrefixIndex : int { piOriginalName = 0, piText = 1 };

enum SuffixIndex : int {
    siNone = 0, // with the text prefix this index is the counter
    siCounter,
    siDate,
    siYear,
    siMonth,
    siDay,
    siTime,
    siHour,
    siMinute,
    siSecond,
};

// The file system's limits: bytes of one name, and of a whole path (the
// terminating zero of PATH_MAX not counted).
constexpr int kMaxNameBytes = 255;
constexpr int kMaxPathBytes = 4095;

// 1 -> "001", 10 -> "010", 100 -> "100", 1000 -> "1000".
QString FormatCounter(int n);

QString PrefixPart(int preNameIdx, const QString& srcPath, const QString& edtName);

// `n` is the picture's position in the source list, from 1.
QString SuffixPart(int preNameIdx, int sufNameIdx, int n, const QDateTime& now);

QString JoinName(const QString& prefix, const QString& suffix);

// The typed name is a file name, never a path: why `text` cannot be one, or
// "" when it can. The window's name box and the batch command's --name both
// ask here.
QString NameTextProblem(const QString& text);

// "" when folder + name + ext fits the file system's limits; otherwise the
// message that says which limit it passes. Names are never cut: a name that
// fits is written whole, one that does not is refused.
QString NameLengthProblem(const QString& folder, const QString& name, const QString& ext);

// The window's naming state, as plain values.
struct NamingRequest {
    QString DesFolder;
    QString EdtName;
    TImageFormat Format = ifPdf;
    int PreNameIdx = piOriginalName;
    int SufNameIdx = siNone;
    bool OriginalFolder = false; // each PDF beside its picture
    QString SkinName;            // for the conflict dialogs
    QString Caption;             // of the message boxes; "" for the default title
    // Read afresh for each picture; tests replace it.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
};

// The path the rule gives picture `n` (from 1) before any clash is settled;
// empty when the name comes out empty.
QString CandidatePath(const QString& src, int n, const NamingRequest& req);

// What the user answered while the names were planned, for the engine.
struct NamingAnswers {
    QStringList overwrite; // paths the user agreed to overwrite
    int answerForAll = 0;  // an answer applied to all clashes, 0 none
};

// One entry per source, in order: a full path or the skip marker. Shorter
// than the sources when a name came out empty, empty when the user chose
// Cancel in a conflict dialog.
QStringList BuildDesFiles(const QStringList& srcFiles, const NamingRequest& req,
                          ports::IEngineUi& ui, NamingAnswers* answers = nullptr);

} // namespace engine
