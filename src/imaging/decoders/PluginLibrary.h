#pragma once

// Finding and opening the program's plug-in libraries.

#include <QString>

#include <functional>

namespace imaging::detail {

// The running program's folder.
QString ProgramFolder();

// A bare file name is looked for beside the program first, as the platform's
// library search does, before the system's own search path; a path is kept.
QString LocatePluginLibrary(const QString& libraryPath);

// dlopen of the located library; null (with the reason logged) when it fails.
void* OpenPluginLibrary(const QString& libraryPath);
void ClosePluginLibrary(void* handle);

// A function the opened library exports; false when it has none.
void* PluginSymbol(void* handle, const char* name);
template <typename Fn> bool ResolvePluginSymbol(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(PluginSymbol(handle, name));
    return fn != nullptr;
}

// The interface a plug-in's entry function gives, kept for the whole run;
// null, the library closed again and the reason logged, when the library is
// missing, has no such entry or `usable` refuses what it gives (a plug-in of
// another build).
const void* OpenPluginInterface(const QString& libraryPath, const char* entry,
                                const std::function<bool(const void*)>& usable);
template <typename Api>
const Api* OpenPluginInterface(const QString& libraryPath, const char* entry,
                               bool (*usable)(const Api&)) {
    return static_cast<const Api*>(
        OpenPluginInterface(libraryPath, entry, [usable](const void* api) {
            return usable(*static_cast<const Api*>(api));
        }));
}

} // namespace imaging::detail
