/*
 * Exposes JPEG XL decoding as a function pointer in a table built once, on first call.
 */
#include "imaging/decoders/CodecPluginApi.h"
#include "plugins/jxl/JxlDecoder.h"

LUMORA_CODEC_PLUGIN_EXPORT const imaging::detail::CodecPluginApi* lumora_codec_plugin() {
    static const imaging::detail::CodecPluginApi api{.decode = imaging::detail::DecodeJxl};
    return &api;
}
