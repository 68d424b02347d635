#pragma once

// Finding and opening the program's plug-in libraries.

#include <QString>

namespace imaging::detail {

// The running program's folder.
QString ProgramFolder();

// A bare file name is looked for beside the program first, as the platform's
// library search does, before the system's own search path; a path is kept.
QString LocatePluginLibrary(const QString& libraryPath);

// dlopen of the located library; null (with the reason logged) when it fails.
void* OpenPluginLibrary(const QString& libraryPath);

} // namespace imaging::detail
