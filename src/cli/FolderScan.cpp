#include "cli/FolderScan.h"

#include "util/UnitUtility.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace cli {

namespace {

void ScanInto(const QString& dir, bool recursive, QSet<QString>& visited, QStringList& result) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QDir folder(dir);
    const QDir::Filters all = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : folder.entryList(QDir::Files | all, QDir::Name)) {
        if (IsSupportedImageExt(name))
            result << folder.filePath(name);
    }
    if (!recursive)
        return;
    for (const QString& name : folder.entryList(QDir::Dirs | all, QDir::Name))
        ScanInto(folder.filePath(name), true, visited, result);
}

} // namespace

QStringList ScanFolder(const QString& dir, bool recursive) {
    QSet<QString> visited;
    QStringList result;
    ScanInto(dir, recursive, visited, result);
    return result;
}

} // namespace cli
