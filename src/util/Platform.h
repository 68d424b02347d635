#pragma once

// The few operations whose answer depends on the operating system. Each
// platform provides PlatformFiles.cpp and PlatformFolders.cpp; the portable
// helpers in UnitUtility.cpp build on these only.

#include <QDateTime>
#include <QString>
#include <QStringList>

class QFile;

namespace platform {

// The separator the file system writes.
QChar NativeSeparator();

// Length of the leading part of a path that folder creation never creates
// (the root of an absolute path; for a relative path, its first name and the
// separator after it). The path uses native separators.
qsizetype RootLength(const QString& path);

// True when any directory entry of that name exists, a dangling symbolic link
// included.
bool EntryExists(const QString& path);

// Status of what a path names, links followed. Paths are carried names (see
// FileNameCodec.h), so these answer for names that Qt's own QFileInfo cannot
// even spell.
bool PathExists(const QString& path);
bool IsRegularFile(const QString& path);
bool IsFolderPath(const QString& path);
bool IsSymbolicLink(const QString& path);
// Size in bytes of a regular file, or -1.
qint64 RegularFileSize(const QString& path);
// Last modification, invalid when the path names nothing.
QDateTime ModifiedTime(const QString& path);
// The path with every link and "." or ".." resolved, or empty.
QString CanonicalPath(const QString& path);

// The path made absolute against the working folder, "." and ".." removed
// by name as QDir::cleanPath does. No file is looked at.
QString AbsolutePath(const QString& path);

// Opens `file` for reading from `path` (through a descriptor, so any name works).
bool OpenForReading(QFile& file, const QString& path);

// The names in a folder (no "." or ".."), in code-unit order. Empty and
// `errorNumber` set when the folder cannot be read.
QStringList FolderEntryNames(const QString& dir, int* errorNumber);

// Makes one folder level; false when it cannot be made (or is there already).
bool MakeFolder(const QString& path);

// Creates the file anew (never through an existing entry) and removes it
// again: whether this user can create files there.
bool CanCreateNewFile(const QString& path);

// Creates the file, or empties the one there.
bool CreateEmptyFileAt(const QString& path);

// The file exists, is regular and can be replaced by this user right now.
bool CanReplaceFile(const QString& path);

// Full path of the running program file, or empty.
QString ExecutablePath();

// Where a shell special-folder number lives here, or empty when unknown.
QString SpecialFolderPath(int folderNumber);

} // namespace platform
