// Folders on Linux: the program file and the shell's special folders, mapped
// to the XDG locations.

#include "util/Platform.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

QString ExecutablePath() {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return self.exists() ? self.canonicalFilePath() : QString();
}

QString SpecialFolderPath(int folderNumber) {
    switch (folderNumber) {
    case 26: // roaming application data
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case 39: // my pictures
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    default:
        return QString();
    }
}

} // namespace platform
