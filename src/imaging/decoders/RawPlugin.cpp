/*
 * Decodes camera raw files through a plugin library that is loaded at run time. A library is
 * either installed at once or offered and loaded at the first query or decode; both ways end in
 * Install, which publishes a complete function table. One mutex guards the table pointer and the
 * pending offer, while calls into the plugin run outside it.
 */
#include "imaging/decoders/RawPlugin.h"

#include "imaging/DecodeSupport.h"
#include "imaging/decoders/PluginLibrary.h"
#include "imaging/decoders/RawPluginAbi.h"

#include "util/FileNameCodec.h"

#include <cstring>
#include <mutex>
#include <utility>

namespace imaging {

namespace {

// The pointer types come from the ABI header's declarations, so a changed signature there shows up
// when this is compiled.
struct RawPluginApi {
    void* handle = nullptr;
    decltype(&dcraw_abi_version) abiVersion = nullptr;
    decltype(&dcraw_extensions) extensions = nullptr;
    decltype(&dcraw_identify) identify = nullptr;
    decltype(&dcraw_decode) decode = nullptr;
    decltype(&dcraw_free_image) freeImage = nullptr;
    QStringList registered;
};

std::mutex g_mutex;
RawPluginApi* g_plugin = nullptr; // set once, kept for the whole run
QString g_offered;                // loaded at the first need; tried once

// Brings entries to one form, lower case with a leading dot, without repeats: "CR2; .nef;cr2"
// gives ".cr2" and ".nef". Null text gives an empty list.
QStringList ParseExtensions(const char* text) {
    QStringList list;
    if (!text)
        return list;
    for (const QString& part : QString::fromUtf8(text).split(';', Qt::SkipEmptyParts)) {
        QString ext = part.trimmed().toLower();
        if (!ext.startsWith('.'))
            ext.prepend('.');
        if (ext.size() > 1 && !list.contains(ext))
            list << ext;
    }
    return list;
}

RawPluginApi* Install(const QString& libraryPath);

RawPluginApi* Current() {
    std::lock_guard lock(g_mutex);
    // The offer is emptied before the attempt, so a library that does not load is not tried again
    // at each call. The returned pointer stays valid without the lock, as the table is never
    // replaced or freed.
    if (!g_plugin && !g_offered.isEmpty())
        Install(std::exchange(g_offered, QString()));
    return g_plugin;
}

int ForwardProgress(void* context, int percent) {
    auto* io = static_cast<IOControl*>(context);
    io->Progress(percent);
    return io->Aborted() ? 1 : 0;
}

} // namespace

namespace {

// Under g_mutex.
RawPluginApi* Install(const QString& libraryPath) {
    // The first library installed stays: a later path is ignored and the existing table returned.
    if (g_plugin)
        return g_plugin;
    void* handle = detail::OpenPluginLibrary(libraryPath);
    if (!handle)
        return nullptr;
    auto api = std::make_unique<RawPluginApi>();
    api->handle = handle;
    const bool complete =
        detail::ResolvePluginSymbol(handle, "dcraw_abi_version", api->abiVersion) &&
        detail::ResolvePluginSymbol(handle, "dcraw_extensions", api->extensions) &&
        detail::ResolvePluginSymbol(handle, "dcraw_identify", api->identify) &&
        detail::ResolvePluginSymbol(handle, "dcraw_decode", api->decode) &&
        detail::ResolvePluginSymbol(handle, "dcraw_free_image", api->freeImage);
    // The version is asked for only when all symbols were found, as the pointer may be unset
    // otherwise, and before any other plugin function is called.
    if (!complete || api->abiVersion() != DCRAWLIB_ABI_VERSION) {
        detail::ClosePluginLibrary(handle);
        return nullptr;
    }
    api->registered = ParseExtensions(api->extensions());
    g_plugin = api.release();
    return g_plugin;
}

} // namespace

// Drops a pending offer, and also gives true when an earlier library is already in place.
bool InstallRawPlugin(const QString& libraryPath) {
    std::lock_guard lock(g_mutex);
    g_offered.clear();
    return Install(libraryPath) != nullptr;
}

void OfferRawPlugin(const QString& libraryPath) {
    std::lock_guard lock(g_mutex);
    if (!g_plugin)
        g_offered = libraryPath;
}

bool RawPluginInstalled() {
    return Current() != nullptr;
}

namespace detail {

QStringList RawExtensions() {
    const RawPluginApi* api = Current();
    return api ? api->registered : QStringList{};
}

bool IsRawExtension(const QString& ext) {
    const RawPluginApi* api = Current();
    // The match is exact, so `ext` needs the registered form: ".cr2" is found, "cr2" and ".CR2"
    // are not.
    return api && !ext.isEmpty() && api->registered.contains(ext);
}

bool RawIdentify(const QString& path) {
    const RawPluginApi* api = Current();
    if (!api)
        return false;
    return api->identify(platform::EncodeFileName(path).constData()) == 1;
}

LoadStatus DecodeRaw(const QString& path, const RawOptions& options, IOControl& io, Picture& out) {
    out = Picture{};
    const RawPluginApi* api = Current();
    if (!api)
        return LoadStatus::Failed;
    DcrawOptions opts{options.useCameraWB ? 1 : 0, options.quickInterpolate ? 1 : 0, kMaxPixels};
    DcrawImage image{};
    // The encoded name is a temporary that lives until this call returns, so the plugin can use
    // the pointer during the call only.
    const int status = api->decode(platform::EncodeFileName(path).constData(), &opts,
                                   ForwardProgress, &io, &image);
    if (status == DCRAW_OPEN_FAILED)
        return LoadStatus::OpenFailed;
    LoadStatus result = LoadStatus::Failed;
    if (status == DCRAW_OK && image.pixels &&
        AllocatePicture(out, image.width, image.height, PixelFormat::RGB8)) {
        // The length is that of our picture, so the plugin's rows must be RGB8 and laid out just
        // as AllocatePicture lays them out.
        std::memcpy(out.pixels.data(), image.pixels, out.pixels.size());
        result = LoadStatus::Ok;
    }
    // Given back through the plugin, which made the buffer, and also when decoding or our own
    // allocation failed.
    if (image.pixels)
        api->freeImage(&image);
    // A cancel can arrive after the plugin's last progress call, so a finished picture is dropped
    // here too.
    if (result == LoadStatus::Ok && io.Aborted())
        result = LoadStatus::Failed;
    if (result != LoadStatus::Ok)
        out = Picture{};
    return result;
}

} // namespace detail

} // namespace imaging
