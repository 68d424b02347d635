#pragma once

// The pictures of folders given on the command line.

#include <QString>
#include <QStringList>

namespace cli {

// The files of `dir` whose extension the folder scan of the image list
// accepts, sorted by name; with `recursive`, followed by those of each
// sub-folder in name order, depth first. A folder reached twice (through a
// symbolic link) is scanned once.
QStringList ScanFolder(const QString& dir, bool recursive);

} // namespace cli
