#include "cli/FolderScan.h"

#include "imaging/ImageIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace cli {

namespace {

// QDir lists an unreadable folder as empty; opening it tells the two apart.
QString ListingFailure(const QString& dir) {
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (handle) {
        ::closedir(handle);
        return QString();
    }
    return QString::fromLocal8Bit(std::strerror(errno));
}

void ScanInto(const QString& dir, bool recursive, QSet<QString>& visited,
              FolderScanResult& result) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QString failure = ListingFailure(dir);
    if (!failure.isEmpty()) {
        result.unreadable << QDir::toNativeSeparators(dir) + ": the folder cannot be read (" +
                                 failure + "); its pictures are not converted";
        return;
    }
    const QDir folder(dir);
    const QDir::Filters all = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : folder.entryList(QDir::Files | all, QDir::Name)) {
        if (imaging::HasImageReader(name))
            result.pictures << folder.filePath(name);
    }
    if (!recursive)
        return;
    for (const QString& name : folder.entryList(QDir::Dirs | all, QDir::Name))
        ScanInto(folder.filePath(name), true, visited, result);
}

} // namespace

FolderScanResult ScanFolder(const QString& dir, bool recursive) {
    QSet<QString> visited;
    FolderScanResult result;
    ScanInto(dir, recursive, visited, result);
    return result;
}

} // namespace cli
