/*
 * Collects the pictures of a folder by a depth-first walk that fills one shared result. The set of
 * visited canonical paths lives for one ScanFolder call, so links that loop back end the walk,
 * while separate calls know nothing of each other.
 */
#include "cli/FolderScan.h"

#include "imaging/decoders/ImageIO.h"
#include "util/Platform.h"

#include <QDir>
#include <QSet>

#include <cstring>

namespace cli {

namespace {

void ScanInto(const QString& dir, bool recursive, QSet<QString>& visited,
              FolderScanResult& result) {
    const QString canonical = platform::CanonicalPath(dir);
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    // Marked before descending, so a link in a sub-folder pointing back here finds the path
    // already present.
    visited.insert(canonical);
    int failure = 0;
    const QStringList names = platform::FolderEntryNames(dir, &failure);
    if (failure != 0) {
        result.unreadable << QDir::toNativeSeparators(dir) + ": the folder cannot be read (" +
                                 QString::fromLocal8Bit(std::strerror(failure)) +
                                 "); its pictures are not converted";
        return;
    }
    const QString folder = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    QStringList subFolders;
    for (const QString& name : names) {
        const QString path = folder + name;
        // Folders are sorted out first, so one named "x.png" is never taken as a picture; for
        // files the name alone decides.
        if (platform::IsFolderPath(path))
            subFolders << path;
        else if (imaging::HasImageReader(name))
            result.pictures << path;
    }
    if (!recursive)
        return;
    for (const QString& sub : subFolders)
        ScanInto(sub, true, visited, result);
}

} // namespace

FolderScanResult ScanFolder(const QString& dir, bool recursive) {
    QSet<QString> visited;
    FolderScanResult result;
    ScanInto(dir, recursive, visited, result);
    return result;
}

} // namespace cli
