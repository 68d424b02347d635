#include "cli/OutputNames.h"

#include "util/UnitUtility.h"

#include <QFileInfo>

namespace cli {

QString OutputBaseName(const QString& picturePath) {
    // Only the file name is given to the rule, so a dot in a folder name
    // cannot take part.
    const QString fileName = QFileInfo(picturePath).fileName();
    const QString base = GetBaseName(fileName);
    return base.isEmpty() ? fileName : base;
}

QString FrameOutputPath(const QString& dest, int frame) {
    if (!QFileInfo::exists(dest))
        return dest;
    const QFileInfo info(dest);
    const QString suffix = info.suffix();
    return info.path() + "/" + info.completeBaseName() + "(" + QString::number(frame) + ")" +
           (suffix.isEmpty() ? QString() : "." + suffix);
}

} // namespace cli
