#pragma once

// The page image: one image XObject with its data, in the chosen compression.

#include "imaging/IOControl.h"
#include "imaging/PdfObjectWriter.h"
#include "imaging/PdfWriter.h"
#include "imaging/Picture.h"

namespace imaging {

// Writes the picture's image object and sets `object` to its number. A JPEG
// source goes in unchanged when DCT is chosen; 1-bit pictures stay 1-bit
// (LZW in place of DCT, which does not apply to them), as do pictures too
// wide or tall for JPEG; alpha is composited
// onto white. Failed when the picture has no pixels to write.
WriteStatus WriteImageObject(PdfObjectWriter& out, const Picture& picture,
                             PdfCompression compression, IOControl& io, int* object);

} // namespace imaging
