/*
 * Publishes the Tesseract page reader through an entry point and table type separate from the
 * picture decoders'.
 */
#include "imaging/decoders/CodecPluginApi.h"
#include "imaging/ocr/OcrPluginApi.h"
#include "plugins/ocr/TesseractReader.h"

LUMORA_CODEC_PLUGIN_EXPORT const imaging::detail::OcrPluginApi* lumora_ocr_plugin() {
    static const imaging::detail::OcrPluginApi api{.read = imaging::detail::ReadWithTesseract};
    return &api;
}
