#pragma once

// Splitting a path into folder, name and extension. Both "\" and "/" count
// as separators, because paths may come from settings written on Windows.

#include <QString>

namespace engine {

// Index of the last separator, or -1.
qsizetype LastSeparator(const QString& path);

// The folder part including its trailing separator ("" when there is none).
QString ExtractFilePath(const QString& path);

// The folder part without its trailing separator.
QString ExtractFileDir(const QString& path);

QString ExtractFileName(const QString& path);

// From the last dot of the file name, dot included; "" when there is none.
QString ExtractFileExt(const QString& path);

// The file name without its extension.
QString ExtractNameOnly(const QString& path);

} // namespace engine

namespace engine {

// True for an existing file (a folder of that name does not count).
bool FileExists(const QString& path);

} // namespace engine
