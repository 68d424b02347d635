#pragma once

// The few operations whose answer depends on the operating system. Each
// platform provides PlatformFiles.cpp and PlatformFolders.cpp; the portable
// helpers in UnitUtility.cpp build on these only.

#include <QString>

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

// The file exists, is regular and can be replaced by this user right now.
bool CanReplaceFile(const QString& path);

// Full path of the running program file, or empty.
QString ExecutablePath();

// Where a shell special-folder number lives here, or empty when unknown.
QString SpecialFolderPath(int folderNumber);

} // namespace platform
