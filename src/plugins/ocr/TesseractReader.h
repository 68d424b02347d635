#pragma once

#include "imaging/IOControl.h"
#include "imaging/PageText.h"
#include "imaging/Picture.h"
#include "imaging/ocr/TextRecognition.h"

#include <QString>

namespace imaging::detail {

// The reading itself, behind ReadPageText: the picture has pixels and a size
// Tesseract takes, `out` holds its shown size.
OcrStatus ReadWithTesseract(const Picture& picture, const QString& languages, IOControl& io,
                            PageText* out);

} // namespace imaging::detail
