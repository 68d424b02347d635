/*
 * Turns a plug-in's file name into a loaded library and then into callable functions: the name is
 * resolved to a path, opened with dlopen, and its symbols are looked up by name.
 */
#include "imaging/decoders/PluginLibrary.h"

#include "imaging/ImagingLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace imaging::detail {

QString ProgramFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot give the folder, so the kernel's link to the running
    // executable is resolved instead.
    return QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath();
}

QString LocatePluginLibrary(const QString& libraryPath) {
    if (libraryPath.contains('/'))
        return libraryPath;
    const QString beside = QDir(ProgramFolder()).filePath(libraryPath);
    // A name without a slash makes dlopen search the system's library path.
    return QFileInfo::exists(beside) ? beside : libraryPath;
}

void* OpenPluginLibrary(const QString& libraryPath) {
    const QByteArray file = QFile::encodeName(LocatePluginLibrary(libraryPath));
    // RTLD_NOW makes a missing dependency symbol fail here, not at a later call; RTLD_LOCAL keeps
    // the plug-in's symbols from resolving those of libraries loaded afterwards.
    void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        qCDebug(lcImaging) << "plug-in not loaded:" << dlerror();
    return handle;
}

void ClosePluginLibrary(void* handle) {
    if (handle)
        dlclose(handle);
}

void* PluginSymbol(void* handle, const char* name) {
    return dlsym(handle, name);
}

const void* OpenPluginInterface(const QString& libraryPath, const char* entry,
                                const std::function<bool(const void*)>& usable) {
    void* handle = OpenPluginLibrary(libraryPath);
    if (!handle)
        return nullptr;
    using EntryFn = const void* (*)();
    EntryFn entryFn = nullptr;
    const void* api = ResolvePluginSymbol(handle, entry, entryFn) ? entryFn() : nullptr;
    // The null test comes first, so `usable` always gets a real pointer.
    if (!api || !usable(api)) {
        qCDebug(lcImaging) << "plug-in not usable:" << libraryPath;
        dlclose(handle);
        return nullptr;
    }
    // The handle is not closed on success, since unloading could leave `api` dangling.
    return api;
}

} // namespace imaging::detail
