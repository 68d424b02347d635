#pragma once

// Tesseract and its image library (with their own JPEG 2000, WebP and TIFF
// stacks) kept in a plug-in library, liblumora-ocr.so beside the program, so
// that only a run that reads text maps them. Like the codec plug-ins it is
// built with the program and uses the imaging helpers of the program.

#include "imaging/IOControl.h"
#include "imaging/PageText.h"
#include "imaging/Picture.h"
#include "imaging/ocr/TextRecognition.h"

#include <QString>

namespace imaging::detail {

// Reads the words of a picture that has pixels and a size Tesseract takes;
// `out` already holds the shown size and the languages.
using OcrReadFn = OcrStatus (*)(const Picture& picture, const QString& languages, IOControl& io,
                                PageText* out);

// Raised with any change to this table or to the types it passes.
constexpr int kOcrPluginAbi = 1;

struct OcrPluginApi {
    int abi = kOcrPluginAbi;
    size_t pictureSize = sizeof(Picture);
    size_t ioControlSize = sizeof(IOControl);
    size_t pageTextSize = sizeof(PageText);
    OcrReadFn read = nullptr;
};

} // namespace imaging::detail

#define LUMORA_OCR_PLUGIN_ENTRY "lumora_ocr_plugin"
