/*
 * Opens a codec family's plug-in library on first request and keeps the outcome in that family's
 * slot for later callers on any thread.
 */
#include "imaging/decoders/CodecPlugins.h"

#include "imaging/decoders/PluginLibrary.h"

#include <QString>

#include <mutex>

namespace imaging::detail {

namespace {

struct FamilySlot {
    const char* library;
    std::once_flag once;
    const CodecPluginApi* api = nullptr;
};

FamilySlot& SlotOf(CodecFamily family) {
    // Indexed by enumerator value, so rows must keep CodecFamily's order: Jpeg2000 is 2, the third
    // row.
    static FamilySlot families[] = {{"liblumora-heif.so", {}, nullptr},
                                    {"liblumora-jxl.so", {}, nullptr},
                                    {"liblumora-jpeg2000.so", {}, nullptr},
                                    {"liblumora-webp.so", {}, nullptr}};
    return families[static_cast<int>(family)];
}

bool Usable(const CodecPluginApi& api) {
    // A null decode is refused; a null mayRunLongWithoutStop passes, as it has a meaning.
    return api.abi == kCodecPluginAbi && api.pictureSize == sizeof(Picture) &&
           api.ioControlSize == sizeof(IOControl) && api.decode;
}

} // namespace

const CodecPluginApi* CodecPluginFor(CodecFamily family) {
    FamilySlot& slot = SlotOf(family);
    // A null result also uses up the flag, so a missing plug-in is not looked for again.
    std::call_once(slot.once, [&slot] {
        slot.api = OpenPluginInterface(QString::fromLatin1(slot.library), LUMORA_CODEC_PLUGIN_ENTRY,
                                       &Usable);
    });
    return slot.api;
}

} // namespace imaging::detail
