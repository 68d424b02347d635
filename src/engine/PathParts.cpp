/*
 * Splits paths at their last separator and tests for regular files; the splitters all build on
 * LastSeparator and its -1 for "none".
 */
#include "engine/PathParts.h"

namespace engine {

qsizetype LastSeparator(const QString& path) {
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

QString ExtractFilePath(const QString& path) {
    // Without a separator, -1 + 1 takes zero characters.
    return path.left(LastSeparator(path) + 1);
}

QString ExtractFileDir(const QString& path) {
    const qsizetype sep = LastSeparator(path);
    // The test is needed because left(-1) would return the whole path.
    return sep < 0 ? QString() : path.left(sep);
}

QString ExtractFileName(const QString& path) {
    return path.mid(LastSeparator(path) + 1);
}

QString ExtractFileExt(const QString& path) {
    const QString name = ExtractFileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives ".gz"; ".profile" is all extension.
    return dot < 0 ? QString() : name.mid(dot);
}

QString ExtractNameOnly(const QString& path) {
    const QString name = ExtractFileName(path);
    return name.left(name.size() - ExtractFileExt(path).size());
}

} // namespace engine

#include "util/Platform.h"

namespace engine {

bool FileExists(const QString& path) {
    return platform::IsRegularFile(path);
}

} // namespace engine
