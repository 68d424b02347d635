#pragma once

// The page image: one image XObject with its data, in the chosen compression.

#include "imaging/IOControl.h"
#include "imaging/PdfParams.h"
#include "imaging/Picture.h"
#include "imaging/pdf/PdfObjectWriter.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace imaging {

// Writes the picture's image object and sets `object` to its number. A JPEG
// source goes in unchanged when DCT is chosen; 1-bit pictures stay 1-bit
// (LZW in place of DCT, which does not apply to them), as do pictures too
// wide or tall for JPEG; alpha is composited
// onto white. Failed when the picture has no pixels to write. In an archival
// file Flate takes LZW's place where LZW stands in for DCT. `color`, when
// given, receives the image's device colour family.
enum class ImageColor { Rgb, Gray, Cmyk };

// How pixels are coded besides the compression: the JPEG quality (0: the
// encoder's own) and whether 1-bit images take CCITT G4 where DCT or Flate
// is chosen (LZW and none keep 1-bit images as they always were).
struct CodingOptions {
    int quality = 0;
    bool ccitt = false;
    bool operator==(const CodingOptions&) const = default;
};
CodingOptions CodingOptionsOf(const PdfPageParams& params);

WriteStatus WriteImageObject(PdfObjectWriter& out, const Picture& picture,
                             PdfCompression compression, IOControl& io, int* object,
                             bool archival = false, ImageColor* color = nullptr,
                             const CodingOptions& options = {});

// A picture's image coded from its pixels, held until it is written. A
// picture that carries one for the compression asked for is written from it
// with exactly the bytes WriteImageObject would code, so coding may happen
// on another thread, ahead of the page.
struct EncodedImage {
    PdfCompression compression = PdfCompression::None;
    bool archival = false;
    CodingOptions options;
    PageReduction reduce; // what the pixels were brought to before coding
    int pageW = 0, pageH = 0;
    TPageLayout layout;
    ImageColor color = ImageColor::Rgb;
    QByteArray head;           // the image dictionary up to its colour space
    QByteArray colorSpace;     // the device space; a profile, if any, replaces it when written
    bool lengthObject = false; // the length goes in an object of its own
    std::vector<uint8_t> data;
};

// Whether 1-bit pages are coded with CCITT G4 under these settings.
bool CodesBilevelWithG4(PdfCompression compression, bool archival, const CodingOptions& options);

// True when the picture goes into the file as it is (a JPEG under DCT, a PNG
// under Flate, a TIFF page's G4 strip where 1-bit pages take G4): there is
// nothing to code ahead.
bool GoesInUnchanged(const Picture& picture, PdfCompression compression, bool archival = false,
                     const CodingOptions& options = {});

// Codes the picture's pixels; false when they are missing, memory runs out
// or `io` is aborted. Reports no progress worth showing.
bool EncodeImage(const Picture& picture, PdfCompression compression, bool archival, IOControl& io,
                 EncodedImage* coded, const CodingOptions& options = {});

} // namespace imaging
