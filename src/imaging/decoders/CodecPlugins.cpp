#include "imaging/decoders/CodecPlugins.h"

#include "imaging/ImagingLog.h"
#include "imaging/decoders/PluginLibrary.h"

#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace imaging::detail {

namespace {

struct FamilySlot {
    const char* library;
    std::once_flag once;
    const CodecPluginApi* api = nullptr;
};

FamilySlot& SlotOf(CodecFamily family) {
    static FamilySlot families[] = {{"liblumora-heif.so", {}, nullptr},
                                    {"liblumora-jxl.so", {}, nullptr},
                                    {"liblumora-jpeg2000.so", {}, nullptr},
                                    {"liblumora-webp.so", {}, nullptr}};
    return families[static_cast<int>(family)];
}

const CodecPluginApi* Open(const char* library) {
    void* handle = OpenPluginLibrary(QString::fromLatin1(library));
    if (!handle)
        return nullptr;
    using EntryFn = const CodecPluginApi* (*)();
    const auto entry = reinterpret_cast<EntryFn>(dlsym(handle, LUMORA_CODEC_PLUGIN_ENTRY));
    const CodecPluginApi* api = entry ? entry() : nullptr;
    if (!api || api->abi != kCodecPluginAbi || api->pictureSize != sizeof(Picture) ||
        api->ioControlSize != sizeof(IOControl) || !api->decode) {
        qCDebug(lcImaging) << "plug-in not usable:" << library;
        dlclose(handle);
        return nullptr;
    }
    return api;
}

} // namespace

const CodecPluginApi* CodecPluginFor(CodecFamily family) {
    FamilySlot& slot = SlotOf(family);
    std::call_once(slot.once, [&slot] { slot.api = Open(slot.library); });
    return slot.api;
}

} // namespace imaging::detail
