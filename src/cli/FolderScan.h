#pragma once

// The pictures of folders given on the command line.

#include <QString>
#include <QStringList>

namespace cli {

struct FolderScanResult {
    QStringList pictures;
    // Folders whose entries could not be listed, each with the system's
    // reason: "path: reason".
    QStringList unreadable;
};

// The files of `dir` that a reader is registered for (the test dropped files
// pass), sorted by name; with `recursive`, followed by those of each
// sub-folder in name order, depth first. A folder reached twice (through a
// symbolic link) is scanned once.
FolderScanResult ScanFolder(const QString& dir, bool recursive);

} // namespace cli
