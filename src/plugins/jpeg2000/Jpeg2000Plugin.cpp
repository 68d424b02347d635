/*
 * Hands the caller the JPEG 2000 decoder through a static table that outlives the call.
 */
#include "imaging/decoders/CodecPluginApi.h"
#include "plugins/jpeg2000/Jpeg2000Decoder.h"

LUMORA_CODEC_PLUGIN_EXPORT const imaging::detail::CodecPluginApi* lumora_codec_plugin() {
    static const imaging::detail::CodecPluginApi api{.decode = imaging::detail::DecodeJpeg2000};
    return &api;
}
