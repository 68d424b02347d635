#pragma once

// A TIFF page whose one strip of CCITT Group 4 data PDF's /CCITTFaxDecode
// reads as it is: the page goes into the PDF with that strip copied, and
// nothing is decoded for it.

#include "imaging/IOControl.h"
#include "imaging/Picture.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace imaging {

struct TiffG4Source {
    QString path; // to decode the pixels when the page cannot take the strip
    int page = 0;
    // The page is MinIsBlack: the runs the code calls white are shown black.
    bool blackIs1 = false;
    // The strip's bytes, first bit of each byte first (a FillOrder 2 strip
    // reversed), read once at load: the bytes checked are the bytes written.
    std::vector<uint8_t> strip;
};

// Fills `out` with page `page`'s size, resolution, orientation and profile,
// format Bilevel and its source (no pixels) when the page is one strip of
// G4 data, 1 bit per pixel, MinIsWhite or MinIsBlack, that libtiff decodes
// without a single error or warning (no uncompressed mode). False for
// anything else; such a page is then loaded as usual.
bool LoadTiffG4Source(const QString& path, int page, IOControl& io, Picture& out);

} // namespace imaging
