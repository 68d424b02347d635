#pragma once

// The pictures of a folder, for the window's Add Folder and the batch
// command's folder arguments alike.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace engine {

struct UnreadableFolder {
    QString path;
    QString reason; // the system's words, e.g. "Permission denied"
};

struct FolderScanResult {
    QStringList pictures;
    std::vector<UnreadableFolder> unreadable; // in the order met
    bool cancelled = false;
};

// The files of `dir` that a reader is registered for (the test dropped files
// pass), sorted by name; a folder is never one of them, whatever its name.
// With `recursive`, followed by those of each sub-folder in name order, depth
// first; a folder reached twice (through a symbolic link) is scanned once.
// Every folder whose entries cannot be listed is named with its reason.
// `keepGoing` is asked after each folder; false ends the scan as cancelled.
// A `dir` that is no folder gives nothing.
FolderScanResult ScanFolder(const QString& dir, bool recursive,
                            const std::function<bool()>& keepGoing = {});

} // namespace engine
